/*
 * Gives a test its side of the simulated desktop: setting the scene, scripting failures and hooks,
 * and reading back what happened. These methods work on the same state as the capability classes
 * and take its lock, but are not recorded as calls themselves. Readers return copies, so a result
 * stays as it was while the desktop moves on.
 */
#include "platform/sim/sim_platform.hpp"

#include <algorithm>

namespace zelto::platform::sim {

SimPlatform::SimPlatform() = default;

SimPlatform::~SimPlatform() = default;

// ------------------------------------------------------------ scripting

void SimPlatform::add_monitor(MonitorInfo m) {
    std::lock_guard guard(state_.lock);
    state_.monitors.push_back(std::move(m));
}

void SimPlatform::set_monitors(std::vector<MonitorInfo> ms) {
    std::lock_guard guard(state_.lock);
    state_.monitors = std::move(ms);
}

WindowId SimPlatform::add_window(SimWindow w) {
    std::lock_guard guard(state_.lock);
    if (w.id == 0) w.id = state_.next_id++;
    // Keeps the next free id above every id in use: adding 0x20000 by hand makes the next one
    // 0x20001, and a lower id changes nothing.
    state_.next_id = std::max(state_.next_id, w.id + 1);
    const WindowId id = w.id;
    // The list runs front to back, so a new window covers the older ones. It does not become the
    // active window.
    state_.windows.insert(state_.windows.begin(), std::move(w));
    return id;
}

WindowId SimPlatform::add_game_window(Box client, std::string title, std::string class_name) {
    SimWindow w;
    w.title = std::move(title);
    w.class_name = std::move(class_name);
    // The frame is the client box grown by the insets, the reverse of SimWindow::client(). With
    // the default insets, a client of 100, 100, 900, 700 gets the frame 92, 69, 908, 708.
    w.frame = {client.left - w.insets.left, client.top - w.insets.top, client.right + w.insets.right,
               client.bottom + w.insets.bottom};
    return add_window(std::move(w));
}

SimWindow SimPlatform::window(WindowId id) const {
    std::lock_guard guard(state_.lock);
    const SimWindow* w = state_.find(id);
    if (!w) throw OsError("sim: pencere yok");
    return *w;
}

void SimPlatform::update_window(WindowId id, const std::function<void(SimWindow&)>& change) {
    std::lock_guard guard(state_.lock);
    // The change runs under the lock on the window itself. It may call back into the desktop on
    // this thread, since the lock is recursive, but must not add, remove or raise windows, because
    // that would move the one it refers to.
    change(state_.need(id));
}

void SimPlatform::remove_window(WindowId id) {
    std::lock_guard guard(state_.lock);
    std::erase_if(state_.windows, [&](const SimWindow& w) { return w.id == id; });
    // Clears the active window so that it does not name one that is gone. Child windows stay in
    // the list, and root_of() then treats them as roots.
    if (state_.foreground == id) state_.foreground = 0;
}

void SimPlatform::raise_window(WindowId id) {
    std::lock_guard guard(state_.lock);
    // Changes the stacking order only; the active window stays the same. An unknown id is ignored.
    state_.raise(id);
}

void SimPlatform::set_active(WindowId id) {
    std::lock_guard guard(state_.lock);
    // Sets the active window directly: the refusal flag is not consulted, the id is not checked
    // and the stacking order is kept.
    state_.foreground = id;
}

void SimPlatform::refuse_foreground(bool refuse) {
    std::lock_guard guard(state_.lock);
    state_.refuse_foreground = refuse;
}

void SimPlatform::move_cursor(Point p) {
    std::lock_guard guard(state_.lock);
    // Unlike SimInput::set_cursor(), this adds nothing to the cursor path, so the path holds only
    // moves made through the input interface.
    state_.cursor = p;
}

Point SimPlatform::cursor_position() const {
    std::lock_guard guard(state_.lock);
    return state_.cursor;
}

void SimPlatform::set_scan_code(std::uint16_t vk, std::uint16_t scan) {
    std::lock_guard guard(state_.lock);
    state_.scan_codes[vk] = scan;
}

void SimPlatform::short_send(std::size_t count, long error) {
    std::lock_guard guard(state_.lock);
    // Waits for the next send() that has no scripted failure. A second script before then replaces
    // the first.
    state_.short_send = std::make_pair(count, error);
}

void SimPlatform::set_painter(Painter painter) {
    std::lock_guard guard(state_.lock);
    // An empty function would throw when a grab calls it, so passing one brings back the default
    // screen.
    state_.painter = painter ? std::move(painter) : Painter(default_paint);
}

void SimPlatform::no_frame(CaptureKind kind, int times) {
    std::lock_guard guard(state_.lock);
    // Counts grabs for this kind only: 0 gives frames again, and a negative number withholds them
    // until this is set anew.
    state_.no_frame[kind_index(kind)] = times;
}

void SimPlatform::set_open_note(CaptureKind kind, std::string note) {
    std::lock_guard guard(state_.lock);
    state_.open_note[kind_index(kind)] = std::move(note);
}

int SimPlatform::open_captures() const {
    std::lock_guard guard(state_.lock);
    return state_.open_captures;
}

int SimPlatform::grabs() const {
    std::lock_guard guard(state_.lock);
    return state_.grabs;
}

int SimPlatform::thread_scopes() const {
    std::lock_guard guard(state_.lock);
    return state_.thread_scopes;
}

// No lock is taken here, as holding it would keep it locked while the handlers run.
void SimPlatform::press_key(std::string_view key_name) { keys_.press(key_name); }

std::size_t SimPlatform::key_handlers() const {
    std::lock_guard guard(state_.lock);
    return state_.key_handlers.size();
}

// ------------------------------------------------------------ what happened

std::vector<std::string> SimPlatform::calls() const {
    std::lock_guard guard(state_.lock);
    std::vector<std::string> out;
    out.reserve(state_.calls.size());
    for (const auto& c : state_.calls) {
        std::string line(call_name(c.call));
        // Arguments follow the name after a space, as in "set_cursor 10 20". A call without any is
        // the bare name.
        if (!c.args.empty()) line += " " + c.args;
        out.push_back(std::move(line));
    }
    return out;
}

std::size_t SimPlatform::count(CallName call) const {
    std::lock_guard guard(state_.lock);
    return static_cast<std::size_t>(
        std::count_if(state_.calls.begin(), state_.calls.end(), [&](const auto& c) { return c.call == call.call(); }));
}

void SimPlatform::clear_calls() {
    // Empties the log, the sent records and the cursor path. Held keys and buttons, message boxes,
    // shown files and the grab count stay, as do scripted failures and hooks.
    std::lock_guard guard(state_.lock);
    state_.calls.clear();
    state_.sent.clear();
    state_.cursor_path.clear();
}

std::vector<SentInput> SimPlatform::sent() const {
    std::lock_guard guard(state_.lock);
    return state_.sent;
}

std::vector<std::uint16_t> SimPlatform::held_keys() const {
    std::lock_guard guard(state_.lock);
    return state_.held_keys;
}

std::vector<MouseButton> SimPlatform::held_buttons() const {
    std::lock_guard guard(state_.lock);
    return state_.held_buttons;
}

std::vector<Point> SimPlatform::cursor_path() const {
    std::lock_guard guard(state_.lock);
    return state_.cursor_path;
}

std::vector<std::filesystem::path> SimPlatform::shown_files() const {
    std::lock_guard guard(state_.lock);
    return state_.shown_files;
}

std::vector<SimMessageBox> SimPlatform::message_boxes() const {
    std::lock_guard guard(state_.lock);
    return state_.boxes;
}

std::string SimPlatform::app_id() const {
    std::lock_guard guard(state_.lock);
    return state_.app_id;
}

void SimPlatform::fail(CallName call, std::string message, int times) {
    std::lock_guard guard(state_.lock);
    // One failure is kept per call, and a new script replaces the old with its remaining count. A
    // times of 2 fails the next two calls, -1 fails every call and 0 fails none.
    state_.failures[call.call()] = DesktopState::Failure{std::move(message), times};
}

void SimPlatform::clear_failures() {
    std::lock_guard guard(state_.lock);
    state_.failures.clear();
}

void SimPlatform::on(CallName call, std::function<void()> hook) {
    std::lock_guard guard(state_.lock);
    // Hooks add up, unlike failures, and run in the order they were added.
    state_.hooks[call.call()].push_back(std::move(hook));
}

void SimPlatform::clear_hooks() {
    // Scripted failures are kept apart and stay. Hooks already being run work from a copy and
    // still finish.
    std::lock_guard guard(state_.lock);
    state_.hooks.clear();
}

}  // namespace zelto::platform::sim
