// A stand-in for the game window on the x11 test desktop.
//
// It paints the test pattern into its client area and reports on stdout, one
// line each, what it receives:
//   ready <window id>            mapped and painted
//   press <button> <x> <y>       mouse button down at a client point
//   release <button> <x> <y>
//   keydown <keycode>            X key code (evdev scan code + 8)
//   keyup <keycode>
//   size <width> <height>        the client area changed size
// It takes commands on stdin, one a line: "iconify", "maximize", "above"
// (stay on top of other windows, as an overlay does), "quit".
//
// Options: --title TEXT, --class NAME, --size WxH; --probe 1 makes it end as
// soon as it is ready (exit 0), or fail after half a second (exit 1): the test
// desktop's check that its window manager has begun managing windows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_pattern.hpp"

namespace {

// The defaults describe the window a test gets when it passes no option: the game's title and
// class with a 1024 x 640 client area.
struct Options {
    std::string title = "Rise of Kingdoms";
    std::string wm_class = "UnityWndClass";
    int width = 1024;
    int height = 640;
    bool probe = false;
};

// Reads the arguments as option and value pairs, so a last argument without a partner is not
// looked at. An unknown option, or a size such as "800" that yields one number instead of two,
// ends the program with exit code 2.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--title") {
            o.title = value;
        } else if (key == "--class") {
            o.wm_class = value;
        } else if (key == "--probe") {
            o.probe = value == "1";
        } else if (key == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2) {
                std::fprintf(stderr, "test_window: bad size '%s'\n", value.c_str());
                std::exit(2);
            }
        } else {
            std::fprintf(stderr, "test_window: unknown option '%s'\n", key.c_str());
            std::exit(2);
        }
    }
    return o;
}

// Counts the zero bits below a colour mask, which is how far an 8-bit channel must move to sit in
// a pixel: 0xff0000 gives 16, 0xff gives 0. A zero mask also gives 0 instead of looping forever.
int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Keeps the pattern as a ready client-side image, so repainting is a single copy to the window.
// The display and window are borrowed; the graphics context and the image are its own.
class Painter {
public:
    Painter(Display* d, Window w) : d_(d), w_(w), gc_(XCreateGC(d, w, 0, nullptr)) {}
    ~Painter() {
        drop();
        XFreeGC(d_, gc_);
    }

    // Rebuilds the image only when the size changed. The pattern depends on client coordinates
    // alone, so an image of the same size is still right.
    void resize(int width, int height) {
        if (image_ && width == width_ && height == height_) return;
        drop();
        width_ = width;
        height_ = height;
        Visual* v = DefaultVisual(d_, DefaultScreen(d_));
        int depth = DefaultDepth(d_, DefaultScreen(d_));
        // XCreateImage keeps this pointer without copying, and XDestroyImage releases it with
        // free, so it has to come from malloc. Four bytes a pixel: 1024 x 640 takes 2,621,440
        // bytes.
        auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
        image_ = XCreateImage(d_, v, depth, ZPixmap, 0, data, width, height, 32, 0);
        // The channel positions come from the screen's visual, so the same pattern colours come
        // out whether red or blue is the high byte.
        int rs = shift_of(v->red_mask), gs = shift_of(v->green_mask), bs = shift_of(v->blue_mask);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                auto p = zelto::testing::pattern_pixel(x, y);
                unsigned long px = (static_cast<unsigned long>(p.r) << rs) | (static_cast<unsigned long>(p.g) << gs) |
                                   (static_cast<unsigned long>(p.b) << bs);
                XPutPixel(image_, x, y, px);
            }
        }
    }

    void paint() {
        if (image_) XPutImage(d_, w_, gc_, image_, 0, 0, 0, 0, width_, height_);
    }

private:
    void drop() {
        if (image_) XDestroyImage(image_);  // frees the data too
        image_ = nullptr;
    }

    Display* d_;
    Window w_;
    GC gc_;
    XImage* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The flush matters because stdout to a pipe is block buffered: without it a test waiting for a
// line would not see it until the buffer filled.
void say(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Asks the window manager to add one or two states to a window that is already mapped. The request
// goes to the root window with the substructure masks, where the manager listens; with no second
// state its slot stays 0.
void send_wm_state(Display* d, Window w, const char* a, const char* b) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, a, False));
    e.xclient.data.l[2] = b ? static_cast<long>(XInternAtom(d, b, False)) : 0;
    // Both halves of a maximize travel in one message, so the window need not pass through a
    // half-maximized size.
    e.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "test_window: cannot open display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 100, 100, o.width, o.height, 0, BlackPixel(d, screen),
                                   BlackPixel(d, screen));

    XClassHint hint;
    std::string instance = "RiseOfKingdoms";
    hint.res_name = instance.data();
    hint.res_class = o.wm_class.data();
    XSetClassHint(d, w, &hint);
    XStoreName(d, w, o.title.c_str());
    // XStoreName sets the older WM_NAME; this property carries the same title marked as UTF-8.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(o.title.data()),
                    static_cast<int>(o.title.size()));
    // Xlib takes 32-bit property data as an array of long, even where long is 64 bits, so the pid
    // must not be passed as an int.
    long pid = static_cast<long>(getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // With this protocol announced, a close request arrives as a ClientMessage that the loop can
    // answer.
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &del, 1);
    // Chosen before the window is mapped, otherwise the first Expose, which leads to the ready
    // line, could be missed.
    XSelectInput(
        d, w, ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, w);

    Painter painter(d, w);
    painter.resize(o.width, o.height);
    int width = o.width, height = o.height;
    bool ready = false;
    std::string input;

    // Drains the queued X events first, then sleeps until the X connection or stdin has something.
    // XPending also flushes outgoing requests, and polling while events sat in Xlib's own queue
    // could block with work still to do.
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
                case Expose:
                    // A count above 0 means more exposed areas follow; as each paint covers the
                    // whole window, one after the last is enough.
                    if (e.xexpose.count == 0) {
                        painter.paint();
                        // The server has handled the paint before the line goes out, so a test
                        // that reads "ready" can capture the pattern at once.
                        XSync(d, False);
                        if (!ready) {
                            ready = true;
                            say("ready %lu", static_cast<unsigned long>(w));
                            if (o.probe) {
                                XCloseDisplay(d);
                                return 0;
                            }
                        }
                    }
                    break;
                case ConfigureNotify:
                    // Moves also send ConfigureNotify; only a changed size needs a new image and a
                    // size line.
                    if (e.xconfigure.width != width || e.xconfigure.height != height) {
                        width = e.xconfigure.width;
                        height = e.xconfigure.height;
                        painter.resize(width, height);
                        painter.paint();
                        XSync(d, False);
                        say("size %d %d", width, height);
                    }
                    break;
                case ButtonPress: say("press %u %d %d", e.xbutton.button, e.xbutton.x, e.xbutton.y); break;
                case ButtonRelease: say("release %u %d %d", e.xbutton.button, e.xbutton.x, e.xbutton.y); break;
                case KeyPress: say("keydown %u", e.xkey.keycode); break;
                case KeyRelease: say("keyup %u", e.xkey.keycode); break;
                case ClientMessage:
                    if (static_cast<Atom>(e.xclient.data.l[0]) == del) {
                        XCloseDisplay(d);
                        return 0;
                    }
                    break;
                default: break;
            }
        }

        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // A probe leaves stdin out and waits at most 500 ms at a time; a normal window waits
        // without limit.
        int n = poll(fds, o.probe ? 1 : 2, o.probe ? 500 : -1);
        if (n == 0) return 1;  // a probe that was never shown
        if (n < 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
            if (got <= 0) break;  // the test has gone: so do we
            // A read may end in the middle of a command, so the rest stays here: "ico" then
            // "nify\n" still makes one "iconify".
            input.append(buf, static_cast<size_t>(got));
            size_t nl;
            while ((nl = input.find('\n')) != std::string::npos) {
                std::string cmd = input.substr(0, nl);
                input.erase(0, nl + 1);
                if (cmd == "quit") {
                    XCloseDisplay(d);
                    return 0;
                } else if (cmd == "iconify") {
                    XIconifyWindow(d, w, screen);
                } else if (cmd == "maximize") {
                    send_wm_state(d, w, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
                } else if (cmd == "above") {
                    send_wm_state(d, w, "_NET_WM_STATE_ABOVE", nullptr);
                }
                // Sends the request before the test hears "done", which tells that the command was
                // taken, not that the window manager has acted on it.
                XFlush(d);
                say("done %s", cmd.c_str());
            }
        }
    }
    XCloseDisplay(d);
    return 0;
}
