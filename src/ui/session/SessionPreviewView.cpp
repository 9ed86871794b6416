/*
 * Sets up a frame view as a bare picture: mouse events pass through it, it never takes focus, and
 * it shows the controller's frame sink.
 */
#include "ui/session/SessionPreviewView.hpp"

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

SessionPreviewView::SessionPreviewView(const SessionController& controller, QWidget* parent) : FrameView(parent) {
    setObjectName(QStringLiteral("sessionPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(qs(aidra::tr("Aperçu du poste distant")));
    attach(controller.frameSink(), true);
}

}  // namespace aidra::ui
