#pragma once
// The game behind the simulated desktop: a world map with a camera, objects,
// boxes, dialogs, troops and a network, on the test's clock. It draws every
// grab with the scene renderer and answers every injected click and key, so
// the bot's navigation, collection and harvest code can play it.
//
//   WorldRun run;                                  // world_run.hpp: desktop, clock, world
//   run.world.set_camera({500, 600});
//   int node = run.world.add_gem({502, 602});      // a free gem node
//   auto ctx = run.context();                      // the program's own services
//   ... drive the bot ...
//   EXPECT_EQ(run.world.node(node).march, March::gathering);
//   expect_no_forbidden_input(run.world);         // world_checks.hpp
//
// world_fixture.hpp has a GoogleTest fixture over both layouts with click, Esc
// and screen helpers; tools/game_window shows the world in an X window.
//
// Positions: map units with y up the screen, 103 x 49 reference pixels per unit;
// the camera is the map position at the frame's centre. Clicks are hit-tested on
// the renderer's placements, topmost first, in reference pixels (the small layout's
// client pixels are scaled up; a window resized during a run shows the frame
// stretched to its size, and its clicks are scaled back on each axis). Time is
// the clock's: every grab and every input
// first brings the world's timers up to it; nothing runs on its own.
//
// Faults: when(trigger, action) runs an action at a time, at the n-th grab or
// click, when a screen first shows, at a click on an element, or once a test's
// condition holds (a log line seen, say); the actions are
// the public scripting calls below.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/clock.hpp"
#include "core/config.hpp"
#include "support/draw_gems.hpp"
#include "support/scene.hpp"

namespace zelto::testing {

class SimGame;

inline constexpr double kUnitPxX = 103.0;
inline constexpr double kUnitPxY = 49.0;
inline constexpr double kMapMax = 1200.0;

// The reference pixel of a map position seen with the camera at `camera`, and back.
cv::Point2d map_to_px(cv::Point2d camera, cv::Point2d map);
cv::Point2d px_to_map(cv::Point2d camera, cv::Point2d px);
// The reference pixel under a pixel of the game's window: the game stretches
// its frame to the window, whatever size the window has.
cv::Point2d window_to_ref(cv::Point pixel, cv::Size window);

enum class View { city, map };

enum class ObjectKind { gem, barbarian, city, fort, holy_site, own_city, unknown, decoy };

// Where our own troop stands with a node.
enum class March { none, travelling, gathering };

struct WorldObject {
    int id = 0;
    ObjectKind kind = ObjectKind::gem;
    cv::Point2d at;                            // map position
    GemDrawStatus look = GemDrawStatus::Free;  // gems and decoys
    March march = March::none;                 // gems: our troop's state
    bool gather = true;                        // gems: the box offers TOPLA (free, or another's march coming)
};

// Overlays over the map or the city, each closed only as the game closes it.
enum class Overlay {
    war_warning,    // HAYIR closes; EVET is forbidden
    exam,           // its red HAYIR closes
    alliance_test,  // only its X closes
    chat,           // Esc or its tab closes
    popup_card,     // any click closes
    unknown,        // a screen the bot knows nothing of; Esc closes
};

struct WorldTimes {
    double view_load_s = 1.5;      // Space: the other view shows this long after
    double box_open_s = 0.15;      // a click's box, the troop panel, the 'Yeni Kitalar' window
    double close_s = 0.1;          // a box, panel or dialog goes this long after its click
    double travel_s = 30.0;        // a march reaches its node
    double gather_s = 300.0;       // then gathers
    double return_s = 30.0;        // then comes home
    double reconnect_s = 6.0;      // ONAYLA: loading screen this long
    double speed_factor = 1.0;     // the game's scrolling: a hold of t s moves the table's distance at t / factor
    double coast_s = 0.0;          // after a hold the camera drifts on this long ...
    double coast_units = 0.0;      // ... this far
    double teleport_open_s = 0.4;  // the dialog shows this long after a magnifier click
    double jump_s = 0.6;           // Git: the camera flies this long, then stands
    double band_delay_s = 0.3;     // the other-region band shows this long after a border crossing ...
    double band_show_s = 3.0;      // ... for this long
};

// One click or key the game received.
struct InputRecord {
    double t = 0;
    bool click = true;
    cv::Point at;         // reference pixel (clicks)
    std::string key;      // key name (keys)
    std::string element;  // what was hit: a placement name, "obj:<kind>", "harita" or ""
    std::string screen;   // the screen that showed
};

struct Violation {
    double t = 0;
    std::string what;  // the input
    std::string rule;  // the rule it broke
};

struct Trigger {
    enum class Kind { time, grab, click, screen, element, condition };
    Kind kind = Kind::time;
    double t = 0;                // time: at or after this clock time
    int n = 0;                   // grab, click: the n-th (from 1)
    std::string name;            // screen: its first showing; element: a click on it
    std::function<bool()> test;  // condition: the first time it holds at a grab or input
    static Trigger at(double t) { return {Kind::time, t, 0, {}, {}}; }
    static Trigger grab(int n) { return {Kind::grab, 0, n, {}, {}}; }
    static Trigger click(int n) { return {Kind::click, 0, n, {}, {}}; }
    static Trigger screen(std::string name) { return {Kind::screen, 0, 0, std::move(name), {}}; }
    static Trigger element(std::string name) { return {Kind::element, 0, 0, std::move(name), {}}; }
    static Trigger once(std::function<bool()> test) { return {Kind::condition, 0, 0, {}, std::move(test)}; }
};

class GameWorld {
public:
    GameWorld(Clock& clock, const core::Config& cfg, SceneLayout layout = SceneLayout::normal);
    ~GameWorld();
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    // ---- binding
    // Draws into the desktop's game window at each grab and reads each injected record.
    void attach(SimGame& desktop);
    // The frame shown now (client size of the layout); unchanged state, same frame.
    cv::Mat frame();
    // The input the game receives, in reference pixels and key names; a key may
    // carry the clock time it happened at (a real window reads its events late).
    void click(cv::Point2d ref);
    void key(const std::string& name, bool up, std::optional<double> at = std::nullopt);

    // ---- scripting
    WorldTimes& times() { return times_; }
    void set_language(std::string language);
    void set_noise(double sigma);  // Gaussian noise on every frame (each grab its own)
    void set_view(View view);
    View view();
    // The VIP badge off: the head-up display shows only its Space button ("space_var").
    void set_vip(bool shown);
    // A loading screen (nothing the bot knows) for a while.
    void show_loading(double seconds);
    void set_camera(cv::Point2d at);
    // Where the camera stands when the map opens from the city (the user's
    // city, as the game centres it); unset, the camera stays where it was.
    void set_home(std::optional<cv::Point2d> at);
    cv::Point2d camera();  // at the clock's time, moving holds included
    int add(ObjectKind kind, cv::Point2d at, GemDrawStatus look = GemDrawStatus::Free);
    int add_gem(cv::Point2d at, GemDrawStatus look = GemDrawStatus::Free) { return add(ObjectKind::gem, at, look); }
    void move(int id, cv::Point2d at);
    void set_look(int id, GemDrawStatus look);
    void remove(int id);
    WorldObject node(int id);
    std::vector<WorldObject> objects();
    // The user's city; it stands under `harvest.small_city.click` in the reference view.
    int own_city();
    void set_troops(int out, int total = 5);
    int troops_out();
    int troops_total();
    void show(Overlay overlay);
    bool showing(Overlay overlay);
    void drop_network(int returns = 0);  // the dialog over all; it comes back `returns` times after ONAYLA
    bool network_down();
    // Faults of one frame: the coordinate line hidden or showing other numbers,
    // the troop counter showing other text.
    void hide_coords_once();
    void wrong_coords_once(int x, int y);
    void wrong_troops_once(std::string text);
    // The magnifier's look: faint (alpha < 1: at 0.5 its template scores about 0.7,
    // at 0.35 below 0.6), or hidden until the camera next moves.
    void set_magnifier(double alpha, bool hidden_until_move = false);
    // The next click on the map opens a box of this kind instead, above the clicked
    // point as a map object's, or right over it.
    void next_click_opens(ObjectKind kind, bool over_point = false);
    // Clicks on an element are ignored this many times.
    void ignore_clicks(const std::string& element, int times);
    // A camera that keeps moving: this many units per second for `seconds`.
    void drift(cv::Point2d units_per_s, double seconds);
    // Teleport: the dialog's Git button centre and what its fields hold.
    void set_teleport_go(cv::Point go);
    std::pair<std::string, std::string> teleport_fields();
    // What the fields hold now, as the user left them.
    void set_teleport_fields(std::string x, std::string y);
    // A game too busy to draw at once: each digit typed into a field shows only
    // after this many more frames (grabs), the numbers taken in turn; what was
    // typed after it waits for it. Empty, the default: drawn at once.
    void draw_digits_late(std::vector<int> frames);
    // The n-th digit typed into a field from now on (1 the next) lands as
    // `as`, or is lost when `as` is '\0'.
    void mistype_digit(int nth, char as);
    bool teleport_open();
    // The next teleport lands this far off its target.
    void off_target_once(cv::Point2d by);
    // Region borders: map x = at (axis 'x') or map y = at (axis 'y'). Crossing one
    // shows the band; with `pass` the pass warning shows with it.
    void add_region_border(char axis, double at);
    void band_with_pass(bool pass);
    // A notification card over an area for a while.
    void notify(cv::Rect area, double seconds);
    // A dialog or box button drawn `by` away from its place; (0, 0): missing.
    void move_button(const std::string& name, cv::Point by);
    // Runs `action` once when the trigger fires (checked at every grab and input).
    void when(Trigger trigger, std::function<void(GameWorld&)> action);

    // A seeded random schedule: `count` faults at random times in [from, to] clock
    // seconds, drawn from the overlays, network drops, notifications, one-frame
    // reading faults and camera drifts. Returns what it scheduled, one line each.
    std::vector<std::string> random_faults(unsigned seed, double from, double to, int count);

    // ---- what happened
    // The name the recogniser should give the screen now ("harita", "node_kutusu", ...).
    std::string screen();
    std::vector<InputRecord> inputs();
    // Where an element (a placement name or "obj:<id>") is drawn now, topmost first.
    std::optional<cv::Rect> where(const std::string& element);
    std::vector<Violation> violations();
    // Lets a test make an input the rules forbid: an element name, "esc", "zone" or "key:<name>".
    void allow(const std::string& what);
    int grabs();
    int pgup_taps();
    int space_presses();
    const core::Config& config() const { return cfg_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Clock& clock_;
    const core::Config cfg_;
    WorldTimes times_;
};

}  // namespace zelto::testing
