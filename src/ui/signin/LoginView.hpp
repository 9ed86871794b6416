#pragma once
// The sign-in view: the service's web sign-in in the default browser, confirmed there
// with the pairing code this view shows; "keep me signed in", the messages of the last
// attempt, the choice of service and the first keychain warning. Every operation
// belongs to the model; the view keeps only its service form, which starts afresh each
// time the view is made (the main window makes one each time it shows the sign-in).
//
// It re-renders from the whole model once per event-loop turn after a change. Return
// starts the sign-in, except in the address field, where it applies the address.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/model/ConsoleModel.hpp"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace aidra::ui {

class EnvironmentBadge;
class RenderScheduler;
class SymbolLabel;

class LoginView : public QWidget {
    Q_OBJECT
public:
    enum class ServerChoice { production, uat, custom };
    // "Production", "UAT", "Autre adresse…"; fromRawValue accepts exactly these.
    static std::string_view rawValue(ServerChoice choice);
    static std::optional<ServerChoice> fromRawValue(std::string_view text);
    // The control's label: translated, except "UAT".
    static QString label(ServerChoice choice);

    explicit LoginView(std::shared_ptr<ConsoleModel> model, QWidget* parent = nullptr);
    ~LoginView() override;

    // True while a sign-in request runs or the browser's confirmation is awaited.
    bool isBusy() const;

    ServerChoice serverChoice() const { return serverChoice_; }
    const QString& customServer() const { return customServer_; }
    const std::optional<QString>& serverError() const { return serverError_; }
    bool showServer() const { return showServer_; }

    // What a choice of the control, the field's Return or "Utiliser" does.
    void chooseServer(ServerChoice choice);
    void applyServerChoice();
    void setShowServer(bool show);
    // Re-reads the endpoint in use into the service form.
    void syncServerChoice();
    // Renders now when a render is due.
    void flushRender();

    // The parts, for tests.
    QWidget* signInPanel() const { return signInPanel_; }
    QWidget* codePanel() const { return codePanel_; }
    QLabel* codeLabel() const { return codeLabel_; }
    QPushButton* signInButton() const { return signInButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QCheckBox* rememberMeSwitch() const { return rememberMe_; }
    QProgressBar* busyIndicator() const { return busy_; }
    SymbolLabel* errorLabel() const { return error_; }
    SymbolLabel* noticeLabel() const { return notice_; }
    QToolButton* serviceToggle() const { return serviceToggle_; }
    QWidget* serviceContent() const { return serviceContent_; }
    QAbstractButton* choiceButton(ServerChoice choice) const;
    QWidget* customRow() const { return customRow_; }
    QLineEdit* addressField() const { return address_; }
    QPushButton* useButton() const { return use_; }
    QLabel* serverErrorLabel() const { return serverErrorLabel_; }
    QLabel* endpointLabel() const { return endpointLabel_; }
    SymbolLabel* keychainWarningLabel() const { return keychainWarning_; }
    EnvironmentBadge* environmentBadge() const { return badge_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildCodePanel();
    QWidget* buildSignInPanel();
    QWidget* buildServiceSection();
    void render();
    void renderServiceForm();
    void returnPressed();
    void startSignIn();

    std::shared_ptr<ConsoleModel> model_;
    ConsoleModel::ObserverID observer_ = 0;
    RenderScheduler* scheduler_ = nullptr;

    ServerChoice serverChoice_ = ServerChoice::production;
    QString customServer_;
    std::optional<QString> serverError_;
    bool showServer_ = false;
    std::optional<ServerEndpoint> badgeEndpoint_;

    QWidget* card_ = nullptr;
    QVBoxLayout* headerTexts_ = nullptr;
    QWidget* header_ = nullptr;
    EnvironmentBadge* badge_ = nullptr;
    QWidget* signInPanel_ = nullptr;
    QWidget* codePanel_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    QPushButton* signInButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QCheckBox* rememberMe_ = nullptr;
    QProgressBar* busy_ = nullptr;
    SymbolLabel* error_ = nullptr;
    SymbolLabel* notice_ = nullptr;
    QToolButton* serviceToggle_ = nullptr;
    QWidget* serviceContent_ = nullptr;
    QButtonGroup* choices_ = nullptr;
    QWidget* customRow_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* use_ = nullptr;
    QLabel* serverErrorLabel_ = nullptr;
    QLabel* endpointLabel_ = nullptr;
    SymbolLabel* keychainWarning_ = nullptr;
};

}  // namespace aidra::ui
