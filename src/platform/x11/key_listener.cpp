#include "platform/x11/key_listener.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "platform/keys.hpp"
#include "platform/x11/input.hpp"

namespace zelto::platform::x11 {

X11KeyListener::~X11KeyListener() {
    std::lock_guard life(life_);
    {
        std::lock_guard guard(mutex_);
        handlers_.clear();
    }
    stop();
}

std::vector<int> X11KeyListener::scan_codes(std::string_view key_name) { return {known_key(key_name).scan}; }

unsigned X11KeyListener::keycode(std::string_view key_name) {
    const Key key = known_key(key_name);
    unsigned code = keycode_of(key.scan, key.extended);
    if (code == 0) throw InvalidValueError("Bilinmeyen tus adi: '" + std::string(key_name) + "'");
    return code;
}

KeyListener::Handle X11KeyListener::add(std::string_view key_name, std::function<void()> on_press) {
    unsigned code = keycode(key_name);
    std::lock_guard life(life_);
    if (!thread_.joinable()) start();
    std::lock_guard guard(mutex_);
    Handle h = next_++;
    handlers_.emplace(h, Entry{code, std::move(on_press)});
    return h;
}

void X11KeyListener::remove(Handle handle) {
    bool last = false;
    {
        // Taking the lock waits for a handler that is running right now, so
        // once we return, the removed one is never called again.
        std::lock_guard guard(mutex_);
        handlers_.erase(handle);
        last = handlers_.empty();
    }
    // A handler that removes the last one cannot end its own thread: the
    // thread runs on until the listener ends.
    if (!last || listener_thread_ == std::this_thread::get_id()) return;
    std::lock_guard life(life_);
    {
        std::lock_guard guard(mutex_);
        if (!handlers_.empty()) return;  // added again meanwhile
    }
    stop();
}

void X11KeyListener::start() {
    auto c = std::make_unique<Connection>();
    Display* d = c->display();
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
        throw OsError("XInput eklentisi yok: tus dinlenemiyor");
    // Raw events reach every client that asks from version 2.1 on.
    int major = 2, minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success || (major == 2 && minor < 1))
        throw OsError("XInput 2.1 gerekli: tus dinlenemiyor");
    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {0};
    XISetMask(mask_bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof mask_bits, mask_bits};
    {
        Connection::Trap trap(*c);
        XISelectEvents(d, c->root(), &mask, 1);
        if (trap.failed()) throw OsError("XISelectEvents basarisiz: " + trap.message());
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) throw OsError("pipe basarisiz");
    c_ = std::move(c);
    stopping_ = false;
    thread_ = std::thread([this, opcode] { run(opcode); });
}

void X11KeyListener::dispatch(unsigned code) {
    std::lock_guard guard(mutex_);
    std::vector<Handle> wanted;
    for (auto& [handle, entry] : handlers_)
        if (entry.keycode == code) wanted.push_back(handle);
    // A handler may remove itself or another one (the lock is recursive):
    // each is looked up again right before it runs.
    for (Handle h : wanted) {
        auto it = handlers_.find(h);
        if (it == handlers_.end()) continue;
        auto on_press = it->second.on_press;
        try {
            on_press();
        } catch (...) {
            // A failing handler must not end the listener for the others.
        }
    }
}

void X11KeyListener::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    char byte = 1;
    (void)!write(wake_[1], &byte, 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    wake_[0] = wake_[1] = -1;
    c_.reset();
}

void X11KeyListener::run(int opcode) {
    listener_thread_ = std::this_thread::get_id();
    Display* d = c_->display();
    while (!stopping_) {
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (XPending(d) == 0 && poll(fds, 2, -1) < 0) continue;
        if (stopping_) break;
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            XGenericEventCookie* cookie = &ev.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(d, cookie)) continue;
            if (cookie->evtype == XI_RawKeyPress) {
                auto* raw = static_cast<XIRawEvent*>(cookie->data);
                dispatch(static_cast<unsigned>(raw->detail));
            }
            XFreeEventData(d, cookie);
        }
    }
}

}  // namespace zelto::platform::x11
