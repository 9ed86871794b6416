#pragma once
// The bar at the bottom of a session window: the phase badge, the company, the client,
// the verified identity, and while live the keyboard chip and the statistics line. Its
// height never changes with what it shows.
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "console/session/SessionController.hpp"
#include "ui/common/SymbolLabel.hpp"

namespace aidra::ui {

class SessionStatusBar : public QWidget {
    Q_OBJECT
public:
    // releaseKeyboard: the captured keyboard chip's action.
    SessionStatusBar(const SessionController& controller, std::function<void()> releaseKeyboard,
                     QWidget* parent = nullptr);

    void render(const SessionController& controller);

    QLabel* phaseLabel() const { return phase_; }
    // The phase colour's dot.
    QWidget* phaseDot() const { return dot_; }
    QLabel* organizationLabel() const { return organization_; }
    QLabel* clientLabel() const { return client_; }
    SymbolLabel* verifiedLabel() const { return verified_; }
    QToolButton* capturedChip() const { return captured_; }
    SymbolLabel* freeChip() const { return free_; }
    QLabel* statsLabel() const { return stats_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintChip();
    void keepSteadyHeight();

    QWidget* dot_;
    QLabel* phase_;
    QLabel* organization_ = nullptr;
    QLabel* client_ = nullptr;
    SymbolLabel* verified_;
    QToolButton* captured_;
    SymbolLabel* free_;
    QLabel* stats_;
};

}  // namespace aidra::ui
