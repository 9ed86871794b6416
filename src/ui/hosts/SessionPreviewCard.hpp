#pragma once
// One card of the running-sessions strip: a small picture of the remote screen, the
// session's title and a word on its phase. A click (or Space) runs `open` once and
// changes nothing else. The picture is the session's live preview once the session is
// live and its first image was shown; until then, and whenever there is no preview, a
// placeholder says where the session stands.
#include <QAbstractButton>
#include <QLabel>
#include <QStackedLayout>

#include <functional>
#include <string>

#include "ui/hosts/HostsViewEnvironment.hpp"

namespace aidra::ui {

class SessionPreviewCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int width = 260;
    static constexpr int pictureHeight = 146;

    SessionPreviewCard(std::string sessionID, std::function<void()> open, QWidget* parent = nullptr);

    const std::string& sessionID() const { return id_; }
    void setState(const SessionCardState& state);
    const SessionCardState& state() const { return state_; }
    // The live preview; the card owns it from now on. None: the placeholder stays.
    void setPreview(QWidget* preview);
    QWidget* preview() const { return preview_; }
    // True while the picture shows the live preview.
    bool showsPreview() const;

    QLabel* titleLabel() const { return title_; }
    QLabel* phaseLabel() const { return phase_; }
    // The placeholder's line ("Connexion en cours", "Première image en route…", ...).
    QLabel* placeholderLabel() const { return placeholderText_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    std::string id_;
    std::function<void()> open_;
    SessionCardState state_;
    QWidget* picture_;
    QStackedLayout* pictureStack_;
    QWidget* placeholder_;
    QLabel* placeholderText_;
    QWidget* preview_ = nullptr;
    QLabel* title_;
    QLabel* phase_;
};

}  // namespace aidra::ui
