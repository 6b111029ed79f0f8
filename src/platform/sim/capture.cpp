/*
 * Hands out capture sessions whose pixels come from the desktop's painter, and keeps the shared
 * counts of what is open. A session checks each region against its own monitor, asks the no-frame
 * counter of its kind whether to give a picture, then lets the painter fill the caller's buffer.
 * Opening and grabbing go through the desktop's enter(), so hooks and scripted failures act before
 * any count changes. Each session holds a reference to that desktop until it is destroyed.
 */
#include "platform/sim/capture.hpp"

namespace zelto::platform::sim {

namespace {

std::string box_text(const Box& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
}

Call per_kind(CaptureKind kind, Call first, Call fallback) { return kind == CaptureKind::first ? first : fallback; }

class SimSession final : public CaptureSession {
public:
    SimSession(DesktopState& state, CaptureKind kind, MonitorInfo monitor, std::string name)
        : s_(state), kind_(kind), monitor_(std::move(monitor)), name_(std::move(name)) {}
    ~SimSession() override { close(); }

    std::string name() const override { return name_; }
    std::string opened_note() const override {
        std::lock_guard guard(s_.lock);
        return s_.open_note[kind_index(kind_)];
    }
    bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) override {
        if (closed_) throw OsError("sim capture kapali");
        // Edges may coincide: on a monitor ending at 1920 a region with right 1920 passes and 1921
        // throws. The check comes before enter(), so a rejected region is not recorded.
        if (!(region.left >= monitor_.area.left && region.top >= monitor_.area.top &&
              region.right <= monitor_.area.right && region.bottom <= monitor_.area.bottom))
            throw OsError("sim capture: bolge monitorun disinda");
        s_.enter(per_kind(kind_, Call::capture_grab_first, Call::capture_grab_fallback), box_text(region));
        Painter painter;
        int serial = 0;
        {
            std::lock_guard guard(s_.lock);
            int& none = s_.no_frame[kind_index(kind_)];
            // A positive count is used up one grab at a time and a negative one never ends: 2
            // gives two grabs without a frame, then pictures. Such a grab leaves the serial as it
            // was.
            if (none != 0) {
                if (none > 0) --none;
                return false;
            }
            serial = ++s_.grabs;
            // The painter is copied so that it can run after the lock is released.
            painter = s_.painter;
        }
        painter(region, out, stride, serial);
        return true;
    }
    void close() override {
        // The destructor closes too, so this keeps an explicit close() from lowering the count
        // twice.
        if (closed_) return;
        closed_ = true;
        // This uses record(), not enter(), because the destructor comes through here and must not
        // throw. A failure scripted for closing is therefore ignored, and hooks on it do not run.
        s_.record(per_kind(kind_, Call::capture_close_first, Call::capture_close_fallback));
        std::lock_guard guard(s_.lock);
        --s_.open_captures;
    }

private:
    DesktopState& s_;
    CaptureKind kind_;
    MonitorInfo monitor_;
    std::string name_;
    bool closed_ = false;
};

class SimThreadScope final : public ThreadScope {
public:
    explicit SimThreadScope(DesktopState& state) : s_(state) {
        std::lock_guard guard(s_.lock);
        ++s_.thread_scopes;
    }
    ~SimThreadScope() override {
        std::lock_guard guard(s_.lock);
        --s_.thread_scopes;
    }

private:
    DesktopState& s_;
};

}  // namespace

std::unique_ptr<CaptureSession> SimCapture::open(CaptureKind kind, const MonitorInfo& monitor) {
    // A scripted failure throws here, before the session is counted, so a failed open leaves
    // open_captures unchanged.
    s_.enter(per_kind(kind, Call::capture_open_first, Call::capture_open_fallback), monitor.device);
    std::lock_guard guard(s_.lock);
    ++s_.open_captures;
    return std::make_unique<SimSession>(s_, kind, monitor, backend_name(kind));
}

std::string SimCapture::backend_name(CaptureKind kind) const {
    return kind == CaptureKind::first ? "sim-first" : "sim-fallback";
}

std::unique_ptr<ThreadScope> SimCapture::enter_thread() {
    s_.enter(Call::capture_enter_thread);
    return std::make_unique<SimThreadScope>(s_);
}

}  // namespace zelto::platform::sim
