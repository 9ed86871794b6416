#pragma once
// What a session controller drives: the viewer session engine, one session from its grant
// to its ending. The engine implements it (viewerEngine); tests script it and drive the
// observers themselves.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/viewer/ViewerObservers.hpp"
#include "core/session/CollaborationMessage.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/session/PointerEvent.hpp"
#include "core/session/QualityMode.hpp"

namespace aidra {

class ViewerSession;

// Every operation returns at once; the observers run on the interface's thread, the media
// sinks on the engine's own (see ViewerSession).
class ViewerEngine {
public:
    virtual ~ViewerEngine() = default;

    virtual void setHandlers(ViewerHandlers handlers) = 0;
    virtual void setMediaSinks(ViewerMediaSinks sinks) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void sendPointer(PointerEvent event) = 0;
    virtual void sendKey(KeyEvent event) = 0;
    virtual void focusLost() = 0;
    // Throws ClipboardRefusal for an empty text or one that is too long.
    virtual void sendClipboard(std::string text, bool paste) = 0;
    virtual void selectDisplay(std::int64_t index) = 0;
    virtual void setQuality(QualityMode mode) = 0;
    virtual void setBackground(bool background) = 0;
    virtual void requestKeyframe() = 0;
    // The completion runs once, on the interface's thread, while the engine exists.
    virtual void sendCollaboration(CollaborationMessage message, std::function<void(bool)> completion) = 0;
};

// The engine over a viewer session, which it owns.
std::shared_ptr<ViewerEngine> viewerEngine(std::shared_ptr<ViewerSession> session);

}  // namespace aidra
