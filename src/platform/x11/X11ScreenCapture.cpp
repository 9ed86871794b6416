#include "platform/x11/X11ScreenCapture.hpp"

#include <algorithm>
#include <mutex>

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include "core/capture/CaptureError.hpp"
#include "core/capture/DeliveryGate.hpp"
#include "media/image/BgraImage.hpp"
#include "platform/x11/X11DamageWatch.hpp"
#include "platform/x11/X11DisplayEnumerator.hpp"
#include "platform/x11/X11Error.hpp"
#include "platform/x11/X11FrameGrabber.hpp"
#include "platform/x11/XConnection.hpp"

namespace aidra {

namespace {

// The pointer as last drawn: where its image lies and which image it was.
struct CursorState {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::uint32_t serial = 0;
    friend bool operator==(const CursorState&, const CursorState&) = default;
};

}  // namespace

// One running stream: the X link, the images, and what tells that the screen changed.
// Used only on the capture's executor, apart from the gate and the timer handle.
struct X11ScreenCapture::Stream {
    XConnection connection;
    XRegion region;
    std::unique_ptr<X11FrameGrabber> grabber;
    std::optional<FramePool> scaled;  // output images when the output size differs
    bool showsCursor = false;
    std::uint8_t damageEvent = 0;
    xcb_damage_damage_t damage = 0;
    bool damaged = true;  // drawing reported that no read requested since covers
    std::optional<CursorState> drawnCursor;
    Duration interval{};
    TimePoint nextTick{};
    std::optional<TimePoint> lastFrameAt;  // the last frame's due time
    DeliveryGate gate;
    std::shared_ptr<Timer> timer;  // under Core::mutex
    std::unique_ptr<X11DamageWatch> watch;  // last: its thread stops before the rest goes

    explicit Stream(const std::string& displayName) : connection(displayName) {}
};

struct X11ScreenCapture::Core : std::enable_shared_from_this<Core> {
    enum class Phase { idle, starting, running };

    DisplayInfo display;
    CaptureOptions options;
    X11CaptureSettings settings;
    ExecutorRef executor;
    SampleHandler onSample;
    FailureHandler onFailure;
    FrameSize output;

    std::mutex mutex;
    Phase phase = Phase::idle;
    std::uint64_t generation = 0;
    std::shared_ptr<Stream> stream;

    std::shared_ptr<Stream> open();
    void tick(const std::shared_ptr<Stream>& s);
    void wake(const std::shared_ptr<Stream>& s);
    std::optional<CapturedFrame> capture(Stream& s);
    void schedule(const std::shared_ptr<Stream>& s, TimePoint at);
    void fail(const std::shared_ptr<Stream>& s, const std::string& text);
};

namespace {

std::exception_ptr startError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const X11Error& e) {
        // The screen cannot be opened: on X11 that is the missing permission to read it.
        if (e.kind() == X11Error::Kind::cannotConnect) return std::make_exception_ptr(CaptureError::screenRecordingDenied());
        return std::make_exception_ptr(CaptureError::streamFailed(e.description()));
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

std::shared_ptr<X11ScreenCapture::Stream> X11ScreenCapture::Core::open() {
    auto s = std::make_shared<Stream>(settings.displayName);
    XConnection& c = s->connection;
    if (!c.canReadScreen()) throw CaptureError::screenRecordingDenied();

    const std::vector<DisplayInfo> listed = settings.displays ? settings.displays->displays() : X11DisplayEnumerator::list(c);
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const DisplayInfo& d) { return d.cgDisplayID == display.cgDisplayID; });
    if (found == listed.end()) throw CaptureError::unknownDisplay(display.id);
    s->region = XRegion{static_cast<std::int32_t>(found->originX), static_cast<std::int32_t>(found->originY),
                        static_cast<std::int32_t>(found->pixelWidth), static_cast<std::int32_t>(found->pixelHeight)};

    const auto depth = static_cast<std::size_t>(std::clamp<std::int64_t>(options.queueDepth, 1, 16));
    s->grabber = std::make_unique<X11FrameGrabber>(c, s->region, depth, settings.useSharedMemory);
    if (output.width != s->region.width || output.height != s->region.height)
        s->scaled.emplace(static_cast<std::int32_t>(output.width), static_cast<std::int32_t>(output.height), depth);

    if (c.startDamage()) {
        s->damageEvent = c.firstEvent(&xcb_damage_id) + XCB_DAMAGE_NOTIFY;
        s->damage = xcb_generate_id(c.get());
        xcb_damage_create(c.get(), s->damage, c.root(), XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
    }
    s->showsCursor = options.showsCursor && c.startXFixes();
    s->interval = std::max<Duration>(options.frameInterval(), std::chrono::duration_cast<Duration>(
                                                                   std::chrono::nanoseconds(1'000'000'000 / maxTickRate)));
    c.sync();
    if (settings.wakesOnDamage) {
        s->watch = X11DamageWatch::open(settings.displayName, s->region,
                                        [weakCore = weak_from_this(), weakStream = std::weak_ptr<Stream>(s), ex = executor] {
                                            ex->post([weakCore, weakStream] {
                                                auto core = weakCore.lock();
                                                auto stream = weakStream.lock();
                                                if (core && stream) core->wake(stream);
                                            });
                                        });
    }
    return s;
}

std::optional<CapturedFrame> X11ScreenCapture::Core::capture(Stream& s) {
    XConnection& c = s.connection;
    if (c.hasError()) throw X11Error::connectionLost();
    const XRegion& region = s.region;

    auto takeEvents = [&] {
        while (XReply<xcb_generic_event_t> ev{xcb_poll_for_event(c.get())}) {
            if (s.damage && (ev->response_type & 0x7f) == s.damageEvent) {
                const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(ev.get());
                if (region.intersects(d->area.x, d->area.y, d->area.width, d->area.height)) s.damaged = true;
            }
        }
    };
    takeEvents();
    // Events come before the reply to a later request: after one round trip, every change
    // the server made before this tick has been reported. The pointer's image is that round
    // trip when it is drawn; else it is needed only while no change has been seen yet. A
    // change seen already sends the read at once, in the same round trip as the pointer.
    std::optional<X11FrameGrabber::Request> read;
    auto askForImage = [&] {
        if (s.damage) xcb_damage_subtract(c.get(), s.damage, XCB_NONE, XCB_NONE);
        read = s.grabber->request();
        // Drawing reported from here on may be later than the read: it is the next tick's,
        // even when its report arrives during this one.
        if (read) s.damaged = false;
    };
    std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorAsked;
    if (s.showsCursor) cursorAsked = xcb_xfixes_get_cursor_image(c.get());
    if (s.damaged && s.damage) askForImage();

    XReply<xcb_xfixes_get_cursor_image_reply_t> cursor;
    if (cursorAsked) {
        cursor.reset(xcb_xfixes_get_cursor_image_reply(c.get(), *cursorAsked, nullptr));
        if (!cursor) throw c.hasError() ? X11Error::connectionLost() : X11Error::requestFailed("GetCursorImage", 0);
        takeEvents();
    } else if (s.damage && !read) {
        c.sync();
        takeEvents();
    }
    if (!s.damage) s.damaged = true;  // nothing tells us, so every tick reads the screen

    CursorState cursorNow;
    bool cursorMoved = false;
    if (cursor) {
        cursorNow = {cursor->x - cursor->xhot, cursor->y - cursor->yhot, cursor->width, cursor->height,
                     cursor->cursor_serial};
        const bool visibleNow = region.intersects(cursorNow.x, cursorNow.y, cursorNow.width, cursorNow.height);
        const bool visibleBefore = s.drawnCursor && region.intersects(s.drawnCursor->x, s.drawnCursor->y,
                                                                      s.drawnCursor->width, s.drawnCursor->height);
        cursorMoved = (visibleNow || visibleBefore) && s.drawnCursor != cursorNow;
    }
    if (!read && !s.damaged && !cursorMoved) return std::nullopt;
    if (!read) askForImage();
    if (!read) return std::nullopt;  // every image is still held downstream: try again next tick
    std::optional<CapturedFrame> frame = s.grabber->complete(std::move(*read));

    if (cursor) {
        const auto* argb = reinterpret_cast<const std::uint8_t*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get()));
        bgra::blendPremultiplied(ConstBgraImage(argb, cursor->width, cursor->height, cursor->width * 4),
                                 BgraImage{X11FrameGrabber::writable(*frame), frame->width, frame->height, frame->stride},
                                 cursorNow.x - region.x, cursorNow.y - region.y);
    }
    if (s.scaled) {
        auto out = s.scaled->acquire();
        if (!out) {
            s.damaged = true;  // read again next tick
            return std::nullopt;
        }
        bgra::scale(ConstBgraImage(*frame), BgraImage{out->pixels.get(), s.scaled->width(), s.scaled->height(), s.scaled->stride()});
        frame->pixels = std::move(out->pixels);  // the screen image goes back to its pool here
        frame->width = s.scaled->width();
        frame->height = s.scaled->height();
        frame->stride = s.scaled->stride();
    }
    // The tick's due time, not the time it ran: a late tick followed by one on time would
    // otherwise look closer than one interval, and the host's rate limit would drop the
    // second frame, and with it the change it shows until the screen changes again.
    frame->pts = s.nextTick.time_since_epoch();
    frame->duration = s.interval;
    s.lastFrameAt = s.nextTick;
    s.drawnCursor = cursorNow;
    return frame;
}

void X11ScreenCapture::Core::schedule(const std::shared_ptr<Stream>& s, TimePoint at) {
    std::weak_ptr<Core> weakCore = weak_from_this();
    std::weak_ptr<Stream> weakStream = s;
    std::lock_guard lk(mutex);
    if (stream != s) return;
    s->nextTick = at;
    s->timer = executor->postAt(at, [weakCore, weakStream] {
        auto core = weakCore.lock();
        auto stream = weakStream.lock();
        if (core && stream) core->tick(stream);
    });
}

void X11ScreenCapture::Core::tick(const std::shared_ptr<Stream>& s) {
    std::optional<std::string> failure;
    const bool open = s->gate.run([&] {
        std::optional<CapturedFrame> frame;
        try {
            frame = capture(*s);
        } catch (const X11Error& e) {
            failure = e.description();
            return;
        } catch (const std::bad_alloc&) {
            failure = "mémoire insuffisante";
            return;
        }
        if (frame) onSample(*frame);
    });
    if (!open) return;
    if (failure) {
        fail(s, *failure);
        return;
    }
    const TimePoint now = executor->now();
    // A tick that ran late is not made up for: the next comes one interval after now.
    schedule(s, std::max(s->nextTick + s->interval, now));
}

void X11ScreenCapture::Core::wake(const std::shared_ptr<Stream>& s) {
    s->watch->rearm();
    const TimePoint now = executor->now();
    // As soon as the frame rate allows: never closer to the last frame than one interval.
    const TimePoint earliest = s->lastFrameAt ? std::max(*s->lastFrameAt + s->interval, now) : now;
    {
        std::lock_guard lk(mutex);
        if (stream != s || earliest >= s->nextTick) return;  // the next tick comes soon enough
        if (s->timer) s->timer->cancel();
    }
    schedule(s, earliest);
}

void X11ScreenCapture::Core::fail(const std::shared_ptr<Stream>& s, const std::string& text) {
    {
        std::lock_guard lk(mutex);
        if (stream != s) return;  // stopped meanwhile
        stream.reset();
        phase = Phase::idle;
        ++generation;
    }
    s->gate.close();
    if (onFailure) onFailure(std::make_exception_ptr(CaptureError::streamFailed(text)));
}

X11ScreenCapture::X11ScreenCapture(DisplayInfo display, CaptureOptions options, X11CaptureSettings settings,
                                   ExecutorRef executor, SampleHandler onSample, FailureHandler onFailure)
    : core_(std::make_shared<Core>()) {
    core_->output = captureOutputSize(display, options);
    core_->display = std::move(display);
    core_->options = options;
    core_->settings = std::move(settings);
    core_->executor = std::move(executor);
    core_->onSample = std::move(onSample);
    core_->onFailure = std::move(onFailure);
}

X11ScreenCapture::~X11ScreenCapture() { stop(); }

FrameSize X11ScreenCapture::outputSize() const { return core_->output; }

bool X11ScreenCapture::usesSharedMemory() const {
    std::lock_guard lk(core_->mutex);
    return core_->stream && core_->stream->grabber->usesSharedMemory();
}

void X11ScreenCapture::start(StartCompletion done) {
    std::uint64_t generation;
    {
        std::lock_guard lk(core_->mutex);
        if (core_->phase != Core::Phase::idle) {
            done(std::make_exception_ptr(CaptureError::alreadyStarted()));
            return;
        }
        core_->phase = Core::Phase::starting;
        generation = ++core_->generation;
    }
    core_->executor->post([weak = std::weak_ptr<Core>(core_), generation, done = std::move(done)] {
        auto core = weak.lock();
        if (!core) {
            done(std::make_exception_ptr(CaptureError::stoppedWhileStarting()));
            return;
        }
        std::shared_ptr<Stream> s;
        std::exception_ptr error;
        try {
            s = core->open();
        } catch (...) {
            error = startError(std::current_exception());
        }
        {
            std::unique_lock lk(core->mutex);
            if (core->generation != generation) {
                // Stopped while starting: the stream closes here and never delivers.
                lk.unlock();
                s.reset();
                done(std::make_exception_ptr(CaptureError::stoppedWhileStarting()));
                return;
            }
            if (error) {
                core->phase = Core::Phase::idle;
                lk.unlock();
                done(error);
                return;
            }
            core->phase = Core::Phase::running;
            core->stream = s;
        }
        core->schedule(s, core->executor->now());
        done(nullptr);
    });
}

void X11ScreenCapture::stop() {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard lk(core_->mutex);
        ++core_->generation;
        core_->phase = Core::Phase::idle;
        s = std::move(core_->stream);
        if (s && s->timer) s->timer->cancel();
    }
    if (s) s->gate.close();
}

void X11ScreenCapture::refresh() {
    core_->executor->post([weak = std::weak_ptr<Core>(core_)] {
        auto core = weak.lock();
        if (!core) return;
        std::shared_ptr<Stream> s;
        {
            std::lock_guard lk(core->mutex);
            s = core->stream;
        }
        if (s) s->damaged = true;  // the stream's own fields change on this executor only
    });
}

CaptureFactory X11ScreenCapture::factory(X11CaptureSettings settings, std::function<ExecutorRef()> makeExecutor) {
    return [settings = std::move(settings), makeExecutor = std::move(makeExecutor)](
               const DisplayInfo& display, const CaptureOptions& options, SampleHandler onSample,
               FailureHandler onFailure) -> std::shared_ptr<MediaCapture> {
        return std::make_shared<X11ScreenCapture>(display, options, settings, makeExecutor(), std::move(onSample),
                                                  std::move(onFailure));
    };
}

}  // namespace aidra
