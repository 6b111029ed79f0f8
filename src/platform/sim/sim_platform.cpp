#include "platform/sim/sim_platform.hpp"

#include <algorithm>
#include <cstring>

#include "platform/keys.hpp"

namespace zelto::platform::sim {

namespace {

std::string_view kind_name(CaptureKind kind) { return kind == CaptureKind::first ? "first" : "fallback"; }

int kind_index(CaptureKind kind) { return kind == CaptureKind::first ? 0 : 1; }

std::string box_text(const Box& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
}

// The default screen: every pixel tells where it is and which grab painted it,
// so copies and offsets show in tests.
void default_paint(const Box& region, std::uint8_t* out, std::size_t stride, int serial) {
    for (int y = 0; y < region.height(); ++y) {
        std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < region.width(); ++x) {
            row[3 * x + 0] = static_cast<std::uint8_t>(region.left + x);
            row[3 * x + 1] = static_cast<std::uint8_t>(region.top + y);
            row[3 * x + 2] = static_cast<std::uint8_t>(serial);
        }
    }
}

}  // namespace

MonitorInfo make_monitor(std::string device, Box area, bool primary, double scale, int taskbar) {
    MonitorInfo m;
    m.device = std::move(device);
    m.area = area;
    m.work = {area.left, area.top, area.right, area.bottom - taskbar};
    m.primary = primary;
    m.scale = scale;
    return m;
}

// One open capture; it outlives nothing: the desktop must outlive it.
class SimPlatform::SimSession final : public CaptureSession {
public:
    SimSession(SimPlatform& desktop, CaptureKind kind, MonitorInfo monitor)
        : desktop_(desktop), kind_(kind), monitor_(std::move(monitor)) {}
    ~SimSession() override { close(); }

    std::string name() const override { return desktop_.backend_name(kind_); }
    std::string opened_note() const override {
        std::lock_guard guard(desktop_.lock_);
        return desktop_.open_note_[kind_index(kind_)];
    }
    bool grab_into(const Box& region, std::uint8_t* out, std::size_t stride) override {
        if (closed_) throw OsError("sim capture kapali");
        if (!(region.left >= monitor_.area.left && region.top >= monitor_.area.top &&
              region.right <= monitor_.area.right && region.bottom <= monitor_.area.bottom))
            throw OsError("sim capture: bolge monitorun disinda");
        return desktop_.grab(kind_, region, out, stride);
    }
    void close() override {
        if (closed_) return;
        closed_ = true;
        desktop_.closed(kind_);
    }

private:
    SimPlatform& desktop_;
    CaptureKind kind_;
    MonitorInfo monitor_;
    bool closed_ = false;
};

SimPlatform::SimPlatform() : painter_(default_paint) {}

SimPlatform::~SimPlatform() = default;

// ------------------------------------------------------------ scripting

void SimPlatform::add_monitor(MonitorInfo m) {
    std::lock_guard guard(lock_);
    monitors_.push_back(std::move(m));
}

void SimPlatform::set_monitors(std::vector<MonitorInfo> ms) {
    std::lock_guard guard(lock_);
    monitors_ = std::move(ms);
}

WindowId SimPlatform::add_window(SimWindow w) {
    std::lock_guard guard(lock_);
    if (w.id == 0) w.id = next_id_++;
    next_id_ = std::max(next_id_, w.id + 1);
    const WindowId id = w.id;
    windows_.insert(windows_.begin(), std::move(w));
    return id;
}

WindowId SimPlatform::add_game_window(Box client, std::string title, std::string class_name) {
    SimWindow w;
    w.title = std::move(title);
    w.class_name = std::move(class_name);
    w.frame = {client.left - w.insets.left, client.top - w.insets.top, client.right + w.insets.right,
               client.bottom + w.insets.bottom};
    return add_window(std::move(w));
}

SimWindow SimPlatform::window(WindowId id) const {
    std::lock_guard guard(lock_);
    const SimWindow* w = find(id);
    if (!w) throw OsError("sim: pencere yok");
    return *w;
}

void SimPlatform::update_window(WindowId id, const std::function<void(SimWindow&)>& change) {
    std::lock_guard guard(lock_);
    change(need(id));
}

void SimPlatform::remove_window(WindowId id) {
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [&](const SimWindow& w) { return w.id == id; });
    if (foreground_ == id) foreground_ = 0;
}

void SimPlatform::raise_window(WindowId id) {
    std::lock_guard guard(lock_);
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const SimWindow& w) { return w.id == id; });
    if (it != windows_.end()) std::rotate(windows_.begin(), it, it + 1);
}

void SimPlatform::set_active(WindowId id) {
    std::lock_guard guard(lock_);
    foreground_ = id;
}

void SimPlatform::refuse_foreground(bool refuse) {
    std::lock_guard guard(lock_);
    refuse_foreground_ = refuse;
}

void SimPlatform::move_cursor(Point p) {
    std::lock_guard guard(lock_);
    cursor_ = p;
}

Point SimPlatform::cursor_position() const {
    std::lock_guard guard(lock_);
    return cursor_;
}

void SimPlatform::set_scan_code(std::uint16_t vk, std::uint16_t scan) {
    std::lock_guard guard(lock_);
    scan_codes_[vk] = scan;
}

void SimPlatform::short_send(std::size_t count, long error) {
    std::lock_guard guard(lock_);
    short_send_ = std::make_pair(count, error);
}

void SimPlatform::set_painter(Painter painter) {
    std::lock_guard guard(lock_);
    painter_ = painter ? std::move(painter) : Painter(default_paint);
}

void SimPlatform::no_frame(CaptureKind kind, int times) {
    std::lock_guard guard(lock_);
    no_frame_[kind_index(kind)] = times;
}

void SimPlatform::set_open_note(CaptureKind kind, std::string note) {
    std::lock_guard guard(lock_);
    open_note_[kind_index(kind)] = std::move(note);
}

int SimPlatform::open_captures() const {
    std::lock_guard guard(lock_);
    return open_captures_;
}

int SimPlatform::grabs() const {
    std::lock_guard guard(lock_);
    return grabs_;
}

int SimPlatform::thread_scopes() const {
    std::lock_guard guard(lock_);
    return thread_scopes_;
}

void SimPlatform::press_key(std::string_view key_name) {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard guard(lock_);
        const auto key = find_key(key_name);
        for (const auto& [handle, entry] : key_handlers_)
            if (key && find_key(entry.first) == key) handlers.push_back(entry.second);
    }
    for (auto& h : handlers) h();
}

std::size_t SimPlatform::key_handlers() const {
    std::lock_guard guard(lock_);
    return key_handlers_.size();
}

// ------------------------------------------------------------ what happened

std::vector<std::string> SimPlatform::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::size_t SimPlatform::count(std::string_view call) const {
    std::lock_guard guard(lock_);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) {
        return c == call || (c.size() > call.size() && c.compare(0, call.size(), call) == 0 &&
                             c[call.size()] == ' ');
    }));
}

void SimPlatform::clear_calls() {
    std::lock_guard guard(lock_);
    calls_.clear();
    sent_.clear();
    cursor_path_.clear();
}

std::vector<SentInput> SimPlatform::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

std::vector<std::uint16_t> SimPlatform::held_keys() const {
    std::lock_guard guard(lock_);
    return held_keys_;
}

std::vector<MouseButton> SimPlatform::held_buttons() const {
    std::lock_guard guard(lock_);
    return held_buttons_;
}

std::vector<Point> SimPlatform::cursor_path() const {
    std::lock_guard guard(lock_);
    return cursor_path_;
}

std::vector<SimMessageBox> SimPlatform::message_boxes() const {
    std::lock_guard guard(lock_);
    return boxes_;
}

std::string SimPlatform::app_id() const {
    std::lock_guard guard(lock_);
    return app_id_;
}

void SimPlatform::fail(std::string_view call, std::string message, int times) {
    std::lock_guard guard(lock_);
    failures_[std::string(call)] = Failure{std::move(message), times};
}

void SimPlatform::clear_failures() {
    std::lock_guard guard(lock_);
    failures_.clear();
}

void SimPlatform::on(std::string_view call, std::function<void()> hook) {
    std::lock_guard guard(lock_);
    hooks_[std::string(call)].push_back(std::move(hook));
}

void SimPlatform::clear_hooks() {
    std::lock_guard guard(lock_);
    hooks_.clear();
}

// ------------------------------------------------------------ internals

std::optional<std::string> SimPlatform::record(std::string call, std::string args) {
    std::lock_guard guard(lock_);
    calls_.push_back(args.empty() ? call : call + " " + args);
    auto it = failures_.find(call);
    if (it == failures_.end() || it->second.times == 0) return std::nullopt;
    std::string message = it->second.message;
    if (it->second.times > 0) --it->second.times;
    return message;
}

void SimPlatform::run_hooks(const std::string& call) {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard guard(lock_);
        auto it = hooks_.find(call);
        if (it != hooks_.end()) hooks = it->second;
    }
    for (auto& h : hooks) h();
}

void SimPlatform::enter(std::string call, std::string args) {
    auto failure = record(call, std::move(args));
    run_hooks(call);
    if (failure) throw OsError(*failure);
}

SimWindow* SimPlatform::find(WindowId id) {
    for (auto& w : windows_)
        if (w.id == id) return &w;
    return nullptr;
}

const SimWindow* SimPlatform::find(WindowId id) const {
    for (const auto& w : windows_)
        if (w.id == id) return &w;
    return nullptr;
}

SimWindow& SimPlatform::need(WindowId id) {
    SimWindow* w = find(id);
    if (!w) throw OsError("Gecersiz pencere tanitici.", 1400);
    return *w;
}

WindowId SimPlatform::root_locked(WindowId id) const {
    const SimWindow* w = find(id);
    while (w && w->parent != 0) {
        const SimWindow* up = find(w->parent);
        if (!up) break;
        w = up;
    }
    return w ? w->id : 0;
}

WindowId SimPlatform::window_at_locked(Point p) const {
    // The front-most shown top-level window there, or its front-most child there.
    const SimWindow* top = nullptr;
    for (const auto& w : windows_)
        if (w.parent == 0 && w.visible && w.state != ShowState::minimized && w.frame.contains(p)) {
            top = &w;
            break;
        }
    if (!top) return 0;
    for (const auto& w : windows_)
        if (w.parent != 0 && w.visible && w.frame.contains(p) && root_locked(w.id) == top->id) return w.id;
    return top->id;
}

bool SimPlatform::grab(CaptureKind kind, const Box& region, std::uint8_t* out, std::size_t stride) {
    enter("capture.grab." + std::string(kind_name(kind)), box_text(region));
    Painter painter;
    int serial = 0;
    {
        std::lock_guard guard(lock_);
        int& none = no_frame_[kind_index(kind)];
        if (none != 0) {
            if (none > 0) --none;
            return false;
        }
        serial = ++grabs_;
        painter = painter_;
    }
    painter(region, out, stride, serial);
    return true;
}

void SimPlatform::closed(CaptureKind kind) {
    record("capture.close." + std::string(kind_name(kind)));
    std::lock_guard guard(lock_);
    --open_captures_;
}

// ------------------------------------------------------------ windows

std::vector<WindowId> SimPlatform::top_level() {
    enter("top_level");
    std::lock_guard guard(lock_);
    std::vector<WindowId> ids;
    for (const auto& w : windows_)
        if (w.parent == 0) ids.push_back(w.id);
    return ids;
}

bool SimPlatform::is_visible(WindowId w) {
    enter("is_visible", std::to_string(w));
    std::lock_guard guard(lock_);
    const SimWindow* win = find(w);
    return win && win->visible;
}

std::string SimPlatform::title(WindowId w) {
    enter("title", std::to_string(w));
    std::lock_guard guard(lock_);
    const SimWindow* win = find(w);
    return win ? win->title : std::string();
}

std::string SimPlatform::class_name(WindowId w) {
    enter("class_name", std::to_string(w));
    std::lock_guard guard(lock_);
    const SimWindow* win = find(w);
    return win ? win->class_name : std::string();
}

Box SimPlatform::client_rect(WindowId w) {
    enter("client_rect", std::to_string(w));
    std::lock_guard guard(lock_);
    const SimWindow& win = need(w);
    if (win.state == ShowState::minimized) {
        const Box c = win.client();
        return {c.left, c.top, c.left, c.top};
    }
    return win.client();
}

Box SimPlatform::frame_rect(WindowId w) {
    enter("frame_rect", std::to_string(w));
    std::lock_guard guard(lock_);
    return need(w).frame;
}

void SimPlatform::set_frame_rect(WindowId w, int x, int y, int width, int height) {
    enter("set_frame_rect", std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(width) + " " + std::to_string(height));
    std::function<Box(const Box&)> accept;
    {
        std::lock_guard guard(lock_);
        accept = need(w).accept;
    }
    Box wanted{x, y, x + width, y + height};
    if (accept) wanted = accept(wanted);
    std::lock_guard guard(lock_);
    need(w).frame = wanted;
}

bool SimPlatform::is_minimized(WindowId w) {
    enter("is_minimized", std::to_string(w));
    std::lock_guard guard(lock_);
    const SimWindow* win = find(w);
    return win && win->state == ShowState::minimized;
}

ShowState SimPlatform::show_state(WindowId w) {
    enter("show_state", std::to_string(w));
    std::lock_guard guard(lock_);
    return need(w).state;
}

void SimPlatform::restore(WindowId w) {
    enter("restore", std::to_string(w));
    std::lock_guard guard(lock_);
    need(w).state = ShowState::normal;
}

WindowId SimPlatform::window_at(Point p) {
    enter("window_at", std::to_string(p.x) + " " + std::to_string(p.y));
    std::lock_guard guard(lock_);
    return window_at_locked(p);
}

WindowId SimPlatform::root_of(WindowId w) {
    enter("root_of", std::to_string(w));
    std::lock_guard guard(lock_);
    return root_locked(w);
}

WindowId SimPlatform::foreground() {
    enter("foreground");
    std::lock_guard guard(lock_);
    return foreground_;
}

bool SimPlatform::set_foreground(WindowId w) {
    auto failure = record("set_foreground", std::to_string(w));
    {
        std::lock_guard guard(lock_);
        if (!failure && !refuse_foreground_ && find(w)) {
            foreground_ = w;
            raise_window(w);
        } else {
            failure = failure ? failure : std::string("refused");
        }
    }
    run_hooks("set_foreground");
    return !failure;
}

std::optional<std::int64_t> SimPlatform::process_of(WindowId w) {
    enter("process_of", std::to_string(w));
    std::lock_guard guard(lock_);
    const SimWindow* win = find(w);
    if (!win) return std::nullopt;
    return win->pid;
}

// ------------------------------------------------------------ monitors

std::vector<MonitorInfo> SimPlatform::list() {
    enter("monitors.list");
    std::lock_guard guard(lock_);
    return monitors_;
}

std::optional<std::string> SimPlatform::monitor_of(WindowId w) {
    enter("monitors.monitor_of", std::to_string(w));
    std::lock_guard guard(lock_);
    if (monitors_.empty()) return std::nullopt;
    const Box f = need(w).frame;
    // The monitor sharing the largest area with the window, else the nearest.
    const MonitorInfo* best = nullptr;
    long long best_area = 0;
    long long best_distance = -1;
    for (const auto& m : monitors_) {
        const long long iw = std::min(f.right, m.area.right) - std::max(f.left, m.area.left);
        const long long ih = std::min(f.bottom, m.area.bottom) - std::max(f.top, m.area.top);
        const long long area = (iw > 0 && ih > 0) ? iw * ih : 0;
        const long long dx = std::max({0, m.area.left - f.right, f.left - m.area.right});
        const long long dy = std::max({0, m.area.top - f.bottom, f.top - m.area.bottom});
        const long long distance = dx * dx + dy * dy;
        if (!best || area > best_area || (area == 0 && best_area == 0 && distance < best_distance)) {
            best = &m;
            best_area = area;
            best_distance = distance;
        }
    }
    return best->device;
}

// ------------------------------------------------------------ capture

std::unique_ptr<CaptureSession> SimPlatform::open(CaptureKind kind, const MonitorInfo& monitor) {
    enter("capture.open." + std::string(kind_name(kind)), monitor.device);
    std::lock_guard guard(lock_);
    ++open_captures_;
    return std::make_unique<SimSession>(*this, kind, monitor);
}

std::string SimPlatform::backend_name(CaptureKind kind) const {
    return kind == CaptureKind::first ? "sim-first" : "sim-fallback";
}

std::unique_ptr<ThreadScope> SimPlatform::enter_thread() {
    enter("capture.enter_thread");
    struct Scope final : ThreadScope {
        explicit Scope(SimPlatform& p) : p_(p) {
            std::lock_guard guard(p_.lock_);
            ++p_.thread_scopes_;
        }
        ~Scope() override {
            std::lock_guard guard(p_.lock_);
            --p_.thread_scopes_;
        }
        SimPlatform& p_;
    };
    return std::make_unique<Scope>(*this);
}

// ------------------------------------------------------------ input

std::optional<Point> SimPlatform::cursor() {
    auto failure = record("cursor");
    run_hooks("cursor");
    if (failure) return std::nullopt;
    std::lock_guard guard(lock_);
    return cursor_;
}

bool SimPlatform::set_cursor(Point p) {
    auto failure = record("set_cursor", std::to_string(p.x) + " " + std::to_string(p.y));
    if (!failure) {
        std::lock_guard guard(lock_);
        cursor_ = p;
        cursor_path_.push_back(p);
    }
    run_hooks("set_cursor");
    return !failure;
}

SendResult SimPlatform::send(std::span<const InputEvent> events) {
    auto failure = record("send", std::to_string(events.size()));
    SendResult result;
    {
        std::lock_guard guard(lock_);
        std::size_t limit = events.size();
        if (failure) {
            limit = 0;
            result.error = 5;
        } else if (short_send_) {
            limit = std::min(limit, short_send_->first);
            result.error = short_send_->second;
            short_send_.reset();
        }
        for (std::size_t i = 0; i < limit; ++i) {
            const InputEvent& e = events[i];
            sent_.push_back(SentInput{e, cursor_, foreground_, root_locked(window_at_locked(cursor_))});
            if (e.type == InputEvent::Type::key) {
                auto it = std::find(held_keys_.begin(), held_keys_.end(), e.vk);
                if (e.up && it != held_keys_.end()) held_keys_.erase(it);
                if (!e.up && it == held_keys_.end()) held_keys_.push_back(e.vk);
            } else {
                auto it = std::find(held_buttons_.begin(), held_buttons_.end(), e.button);
                if (e.up && it != held_buttons_.end()) held_buttons_.erase(it);
                if (!e.up && it == held_buttons_.end()) held_buttons_.push_back(e.button);
            }
        }
        result.sent = limit;
        if (limit == events.size()) result.error = 0;
    }
    run_hooks("send");
    return result;
}

std::uint16_t SimPlatform::scan_code(std::uint16_t vk) {
    enter("scan_code", std::to_string(vk));
    std::lock_guard guard(lock_);
    auto it = scan_codes_.find(vk);
    if (it != scan_codes_.end()) return it->second;
    const auto key = key_of_vk(vk);
    return key ? key->scan : 0;
}

// ------------------------------------------------------------ key listener

std::vector<int> SimPlatform::scan_codes(std::string_view key_name) {
    enter("keys.scan_codes", std::string(key_name));
    const auto key = find_key(key_name);
    if (!key) throw InvalidValueError("Key '" + std::string(key_name) + "' is not mapped to any known key.");
    return {key->scan};
}

KeyListener::Handle SimPlatform::add(std::string_view key_name, std::function<void()> on_press) {
    enter("keys.add", std::string(key_name));
    if (!find_key(key_name))
        throw InvalidValueError("Key '" + std::string(key_name) + "' is not mapped to any known key.");
    std::lock_guard guard(lock_);
    const Handle h = next_handle_++;
    key_handlers_[h] = {std::string(key_name), std::move(on_press)};
    return h;
}

void SimPlatform::remove(Handle handle) {
    enter("keys.remove", std::to_string(handle));
    std::lock_guard guard(lock_);
    key_handlers_.erase(handle);
}

// ------------------------------------------------------------ process

bool SimPlatform::is_admin() {
    if (record("is_admin")) return false;
    std::lock_guard guard(lock_);
    return facts_.admin;
}

void SimPlatform::set_dpi_awareness() {
    if (record("set_dpi_awareness")) return;
    std::lock_guard guard(lock_);
    if (!facts_.awareness_locked) facts_.awareness = "per-monitor-v2";
}

std::string SimPlatform::dpi_awareness() {
    if (record("dpi_awareness")) return "bilinmiyor";
    std::lock_guard guard(lock_);
    return facts_.awareness;
}

std::optional<int> SimPlatform::ui_language() {
    if (record("ui_language")) return std::nullopt;
    std::lock_guard guard(lock_);
    return facts_.ui_language;
}

void SimPlatform::message_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    enter("message_box", caption);
    std::lock_guard guard(lock_);
    boxes_.push_back({text, caption, icon});
}

bool SimPlatform::set_app_id(const std::string& id) {
    if (record("set_app_id", id)) return false;
    std::lock_guard guard(lock_);
    app_id_ = id;
    return true;
}

void SimPlatform::error_beep() { enter("error_beep"); }

std::int64_t SimPlatform::process_id() {
    std::lock_guard guard(lock_);
    return facts_.pid;
}

std::string SimPlatform::processor_name() {
    enter("processor_name");
    std::lock_guard guard(lock_);
    return facts_.processor;
}

unsigned SimPlatform::logical_processors() {
    std::lock_guard guard(lock_);
    return facts_.processors;
}

MemoryStatus SimPlatform::memory() {
    enter("memory");
    std::lock_guard guard(lock_);
    return facts_.memory;
}

OsVersion SimPlatform::os_version() {
    enter("os_version");
    std::lock_guard guard(lock_);
    return facts_.os;
}

std::filesystem::path SimPlatform::desktop_folder() {
    enter("desktop_folder");
    std::lock_guard guard(lock_);
    return facts_.desktop;
}

}  // namespace zelto::platform::sim
