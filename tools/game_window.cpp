// The game world in an X window, on the real clock, for playing the whole
// program against it on a test desktop (Xvfb).
//
// It reports on stdout, one line each:
//   ready <window id>                        mapped and painted
//   button <n> <down|up> <x> <y> [sent]      every button event, in window pixels
//                                            ("sent": another client's X event)
//   click <x> <y> <element> <screen>         a left click, in reference pixels
//   key <name> <down|up> <screen> <camera x>,<camera y>
//   forbidden <rule> | <input>               an input the rules forbid
//   done <command> / bad <command>           a command done or not understood
//   at <camera x> <camera y>                 after "done where": the camera now, to 1/1000
// It takes faults and scripting on stdin, one a line:
//   camera X Y | home X Y | gem X Y [taken|blue|green|white] | object barbarian|city|fort|holy|unknown X Y
//   troops OUT [TOTAL] | overlay war|exam|alliance|chat|popup|unknown | network [RETURNS]
//   hide_coords | wrong_coords X Y | wrong_troops TEXT | border x|y AT | factor F | where | quit
//
// A key stays held while the window has no focus, as a game's does: only a
// release ends the hold. Releases sent to the window by another client (an X
// event with send_event set) count as the real ones; one without a time is
// taken when it arrives. A button release without its press is no click.
//
// Options: --title TEXT, --class NAME, --size WxH (1600x900 or 1280x720: the layout),
// --camera X,Y.
//
// The user's city stands where the camera starts ("home" moves it): as in the
// game, the map opened from the city shows the camera over the city, wherever
// it was when the city view was opened.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <opencv2/imgproc.hpp>

#include "support/game_world.hpp"
#include "support/test_config.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

struct Options {
    std::string title = "Rise of Kingdoms";
    std::string wm_class = "UnityWndClass";
    int width = 1600;
    int height = 900;
    cv::Point2d camera{600, 600};
};

[[noreturn]] void usage(const std::string& what) {
    std::fprintf(stderr, "game_window: %s\n", what.c_str());
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--title") {
            o.title = value;
        } else if (key == "--class") {
            o.wm_class = value;
        } else if (key == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2) usage("bad size '" + value + "'");
        } else if (key == "--camera") {
            if (std::sscanf(value.c_str(), "%lf,%lf", &o.camera.x, &o.camera.y) != 2)
                usage("bad camera '" + value + "'");
        } else {
            usage("unknown option '" + key + "'");
        }
    }
    return o;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Each button event as it came, also one the game takes for no click: a
// press the bot did not aim shows here, and a release the bot delivered to the
// window directly shows as sent.
void say_button(const XButtonEvent& e, bool up) {
    say("button " + std::to_string(e.button) + (up ? " up " : " down ") + std::to_string(e.x) + " " +
        std::to_string(e.y) + (e.send_event ? " sent" : ""));
}

// The key names of the program's key table, from X key symbols.
std::string key_name(KeySym sym) {
    static const std::map<KeySym, std::string> named = {
        {XK_space, "space"},         {XK_Prior, "pgup"},   {XK_Next, "pgdn"},
        {XK_Left, "left"},           {XK_Right, "right"},  {XK_Up, "up"},
        {XK_Down, "down"},           {XK_Escape, "esc"},   {XK_Delete, "delete"},
        {XK_BackSpace, "backspace"}, {XK_Return, "enter"}, {XK_Tab, "tab"},
        {XK_Home, "home"},           {XK_End, "end"},      {XK_Insert, "insert"},
    };
    if (const auto it = named.find(sym); it != named.end()) return it->second;
    if (sym >= XK_0 && sym <= XK_9) return std::string(1, static_cast<char>('0' + (sym - XK_0)));
    if (sym >= XK_a && sym <= XK_z) return std::string(1, static_cast<char>('a' + (sym - XK_a)));
    if (sym >= XK_F1 && sym <= XK_F12) return "f" + std::to_string(sym - XK_F1 + 1);
    const char* s = XKeysymToString(sym);
    return s ? s : "?";
}

GemDrawStatus gem_look(const std::string& word) {
    if (word == "taken") return GemDrawStatus::Taken;
    if (word == "blue") return GemDrawStatus::MarchBlue;
    if (word == "green") return GemDrawStatus::MarchGreen;
    if (word == "white") return GemDrawStatus::MarchWhite;
    return GemDrawStatus::Free;
}

bool command(GameWorld& world, const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    double x = 0, y = 0;
    if (cmd == "camera" && in >> x >> y) {
        world.set_camera({x, y});
    } else if (cmd == "home" && in >> x >> y) {
        world.set_home(cv::Point2d{x, y});
    } else if (cmd == "gem" && in >> x >> y) {
        std::string look;
        in >> look;
        world.add_gem({x, y}, gem_look(look));
    } else if (cmd == "object") {
        static const std::map<std::string, ObjectKind> kinds = {{"barbarian", ObjectKind::barbarian},
                                                                {"city", ObjectKind::city},
                                                                {"fort", ObjectKind::fort},
                                                                {"holy", ObjectKind::holy_site},
                                                                {"unknown", ObjectKind::unknown}};
        std::string kind;
        if (!(in >> kind >> x >> y) || !kinds.contains(kind)) return false;
        world.add(kinds.at(kind), {x, y});
    } else if (cmd == "troops") {
        int out = 0, total = 5;
        if (!(in >> out)) return false;
        in >> total;
        world.set_troops(out, total);
    } else if (cmd == "overlay") {
        static const std::map<std::string, Overlay> overlays = {
            {"war", Overlay::war_warning}, {"exam", Overlay::exam},        {"alliance", Overlay::alliance_test},
            {"chat", Overlay::chat},       {"popup", Overlay::popup_card}, {"unknown", Overlay::unknown}};
        std::string name;
        if (!(in >> name) || !overlays.contains(name)) return false;
        world.show(overlays.at(name));
    } else if (cmd == "network") {
        int returns = 0;
        in >> returns;
        world.drop_network(returns);
    } else if (cmd == "hide_coords") {
        world.hide_coords_once();
    } else if (cmd == "wrong_coords" && in >> x >> y) {
        world.wrong_coords_once(static_cast<int>(x), static_cast<int>(y));
    } else if (cmd == "wrong_troops") {
        std::string text;
        if (!(in >> text)) return false;
        world.wrong_troops_once(text);
    } else if (cmd == "border") {
        std::string axis;
        if (!(in >> axis >> x) || (axis != "x" && axis != "y")) return false;
        world.add_region_border(axis[0], x);
    } else if (cmd == "factor" && in >> x && x > 0) {
        world.times().speed_factor = x;
    } else {
        return false;
    }
    return true;
}

class WindowPixels {
public:
    WindowPixels(Display* d, Window w) : d_(d), w_(w), gc_(XCreateGC(d, w, 0, nullptr)) {}
    ~WindowPixels() {
        if (image_) XDestroyImage(image_);  // frees the pixels too
        XFreeGC(d_, gc_);
    }
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // Shows a BGR frame scaled to the window.
    void show(const cv::Mat& bgr, int width, int height) {
        cv::Mat sized = bgr;
        if (bgr.cols != width || bgr.rows != height)
            cv::resize(bgr, sized, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        if (!image_ || image_->width != width || image_->height != height) {
            if (image_) XDestroyImage(image_);
            const int screen = DefaultScreen(d_);
            char* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
            image_ = XCreateImage(d_, DefaultVisual(d_, screen), static_cast<unsigned>(DefaultDepth(d_, screen)),
                                  ZPixmap, 0, data, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        }
        // A 24-bit TrueColor visual keeps blue in the low byte: BGRA as OpenCV writes it.
        cv::Mat bgra(height, width, CV_8UC4, image_->data, static_cast<std::size_t>(image_->bytes_per_line));
        cv::cvtColor(sized, bgra, cv::COLOR_BGR2BGRA);
        paint();
    }
    void paint() {
        if (!image_) return;
        XPutImage(d_, w_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                  static_cast<unsigned>(image_->height));
        XFlush(d_);
    }

private:
    Display* d_;
    Window w_;
    GC gc_;
    XImage* image_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    Display* d = XOpenDisplay(nullptr);
    if (!d) usage("no X display");
    const int screen = DefaultScreen(d);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(o.width),
                                         static_cast<unsigned>(o.height), 0, 0, 0);
    XStoreName(d, w, o.title.c_str());
    XClassHint hint{const_cast<char*>(o.wm_class.c_str()), const_cast<char*>(o.wm_class.c_str())};
    XSetClassHint(d, w, &hint);
    XSelectInput(
        d, w, ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(d, True, &detectable);  // a held key sends no releases in between
    XMapWindow(d, w);

    const SceneLayout layout = o.width == 1280 && o.height == 720 ? SceneLayout::small : SceneLayout::normal;
    const core::Config cfg = test_config({{"bot.game_language", "tr"}});
    GameWorld world(steady_clock(), cfg, layout);
    world.set_camera(o.camera);
    world.set_home(o.camera);
    WindowPixels shown(d, w);
    int width = o.width, height = o.height;
    bool ready = false;
    const unsigned char* last = nullptr;
    std::size_t violations = 0;
    std::string pending;
    double server_offset = 1e18;  // clock time less the X server's, at its smallest
    bool button_down = false;     // the left button went down on the window

    auto report_violations = [&] {
        const auto all = world.violations();
        for (; violations < all.size(); ++violations)
            say("forbidden " + all[violations].rule + " | " + all[violations].what);
    };

    while (true) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
                case Expose: shown.paint(); break;
                case ConfigureNotify:
                    width = e.xconfigure.width;
                    height = e.xconfigure.height;
                    last = nullptr;
                    break;
                case ButtonPress:
                    say_button(e.xbutton, false);
                    if (e.xbutton.button == Button1) button_down = true;
                    break;
                case ButtonRelease: {
                    say_button(e.xbutton, true);
                    if (e.xbutton.button != Button1 || !button_down) break;
                    button_down = false;
                    if (width <= 0 || height <= 0) break;
                    // The frame is stretched to the window: each axis scales on its own.
                    world.click(window_to_ref({e.xbutton.x, e.xbutton.y}, {width, height}));
                    const auto in = world.inputs();
                    if (!in.empty())
                        say("click " + std::to_string(in.back().at.x) + " " + std::to_string(in.back().at.y) + " " +
                            in.back().element + " " + in.back().screen);
                    report_violations();
                    break;
                }
                case KeyPress:
                case KeyRelease: {
                    const bool up = e.type == KeyRelease;
                    const std::string name =
                        key_name(XkbKeycodeToKeysym(d, static_cast<KeyCode>(e.xkey.keycode), 0, 0));
                    // Holds are timed by the server's event times: the loop may read both ends late.
                    std::optional<double> at;
                    if (!(e.xkey.send_event && e.xkey.time == CurrentTime)) {
                        const double server = e.xkey.time / 1000.0;
                        server_offset = std::min(server_offset, steady_clock().now() - server);
                        at = server + server_offset;
                    }
                    world.key(name, up, at);
                    const cv::Point2d cam = world.camera();
                    say("key " + name + (up ? " up " : " down ") + world.screen() + " " +
                        std::to_string(static_cast<int>(std::lround(cam.x))) + "," +
                        std::to_string(static_cast<int>(std::lround(cam.y))));
                    report_violations();
                    break;
                }
                default: break;
            }
        }
        const cv::Mat frame = world.frame();
        if (frame.data != last) {
            shown.show(frame, width, height);
            last = frame.data;
            if (!ready) {
                ready = true;
                say("ready " + std::to_string(w));
            }
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, 15) > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;
            pending.append(buf, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line == "quit") {
                    XCloseDisplay(d);
                    return 0;
                }
                if (line == "where") {
                    // After "done": a caller that waits for it can read this line.
                    const cv::Point2d cam = world.camera();
                    say("done where");
                    char text[64];
                    std::snprintf(text, sizeof text, "at %.3f %.3f", cam.x, cam.y);
                    say(text);
                    continue;
                }
                say((command(world, line) ? "done " : "bad ") + line);
            }
        }
    }
    XCloseDisplay(d);
    return 0;
}
