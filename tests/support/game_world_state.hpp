#pragma once
// The inside of GameWorld, shared by its state (game_world.cpp) and its drawing
// (world_view.cpp). Every member is used under `lock`.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/game_world.hpp"

namespace zelto::testing {

// The troop panel's area; a click outside it leaves the panel.
inline const cv::Rect kTroopPanel{1110, 140, 470, 600};
// The chat panel's area with its arrow tab: it slides over the left side only.
inline const cv::Rect kChatPanel{0, 60, 606, 840};

// A box, panel, window or overlay on the screen, from `since` on.
struct Shown {
    enum class Kind { box, troop_panel, new_troops, overlay, teleport };
    Kind kind = Kind::box;
    Overlay overlay = Overlay::popup_card;
    ObjectKind box = ObjectKind::gem;
    int object = -1;     // the object clicked (boxes, troop panel, window); -1 none
    bool gather = true;  // a gem box with TOPLA
    cv::Point coords;    // the map position a box prints
    cv::Point at;        // a box's top-left corner
    double since = 0;
    int serial = 0;
};

// A clickable element where the last frame drew it (reference pixels).
struct Hit {
    std::string name;
    cv::Rect rect;
};

struct Drift {
    double t0, t1;
    cv::Point2d velocity;  // units per second
};

// The camera's flight after Git.
struct Jump {
    double t0, t1;
    cv::Point2d from, to;
};

// A change of a teleport field's text that the dialog shows from a grab on.
struct FieldChange {
    char field = 'x';
    std::string text;
    int from_grab = 0;
};

struct WorldTrigger {
    Trigger when;
    std::function<void(GameWorld&)> action;
    bool fired = false;
};

struct DrawnFrame {
    long version = -1;
    cv::Point2d camera{-1, -1};
    int noise_key = -1;
    cv::Mat frame;
    std::vector<Hit> hits;
};

struct WorldState {
    WorldState(Clock& clock, const core::Config& cfg, SceneLayout layout, WorldTimes& times);

    std::unique_lock<std::recursive_mutex> hold_lock() { return std::unique_lock(lock); }

    // time
    void advance();  // timers and drifts up to the clock
    void after(double seconds, std::function<void()> run);
    void fire_triggers();
    void run_actions(GameWorld& world);
    void change();

    // camera
    double table_units(double seconds) const;  // the hold table at factor 1, on at its last slope
    cv::Point2d camera_at(double t) const;

    // screens
    const Shown* top() const;  // the topmost element already showing
    // What a click at p reaches: the top, or beside the chat panel what lies under it.
    const Shown* clicked(cv::Point2d p) const;
    bool modal() const;  // a dialog, window or the network covers the map
    void open(Shown s, double delay);
    void close_top();
    void close(const Shown& s);
    void show_overlay(Overlay o, double delay);
    void open_box(ObjectKind kind, int id, cv::Point2d px, cv::Point2d at, bool gather, bool over = false);
    std::string box_screen(const Shown& s) const;
    std::string screen_name() const;
    void toggle_view();

    // input
    void click(cv::Point2d p);
    void react_to_click(cv::Point2d p, const std::string& element);
    void click_overlay(const Shown& s, const std::string& element);
    void key(const std::string& name, bool up, std::optional<double> at);
    void hold(const std::string& name, bool up, double t);
    void press(const std::string& name);
    void type_key(const std::string& name);
    // The field `which` now holds other text; a digit may be drawn late.
    void field_changed(char which, bool digit);
    void show_typed();  // at a grab: the changes due by then
    void magnifier_clicked();
    void violate(const std::string& what, const std::string& rule);
    std::string element_at(cv::Point2d p);

    // teleport and regions (world_teleport.cpp)
    void click_teleport(cv::Point2d p, const std::string& element);
    void teleport_to(cv::Point2d target);
    void watch_regions();
    std::pair<int, int> region_of(cv::Point2d camera) const;

    // troops, network
    void start_march(int id);
    void reconnect();

    // drawing (world_view.cpp)
    const DrawnFrame& current();  // the frame of the state now, drawn when it changed
    cv::Mat grab();               // a grab: counts, applies one-frame faults
    // The scene of the state; gem hits go to `hits`; `once` applies the one-frame faults.
    Scene scene(std::vector<Hit>* hits, bool once);
    void draw(DrawnFrame& out, int noise_key);

    std::recursive_mutex lock;
    Clock& clock;
    WorldTimes& times;
    SceneLayout layout;
    const std::vector<std::pair<double, double>> table;
    const std::set<std::string, std::less<>> allowed_keys, guarded_keys;
    const std::vector<cv::Rect> no_click_zones;
    cv::Point2d city_click;
    std::map<int, std::string> key_of_vk;

    double now = 0;
    long version = 0;
    std::multimap<double, std::function<void()>> timers;
    std::vector<WorldTrigger> triggers;
    std::vector<std::function<void(GameWorld&)>> pending_actions;
    std::set<std::string> screens_seen;
    std::set<std::string> clicked_elements;

    std::string language = "tr";
    double noise = 0;
    View view = View::map;
    bool view_switch = false;
    bool vip = true;
    cv::Point2d base{600, 600};
    std::optional<cv::Point2d> home;
    std::map<std::string, double> holds;  // arrow key -> time it went down
    bool moving_allowed = true;
    std::vector<Drift> drifts;
    std::map<int, WorldObject> objects;
    int next_object = 0;
    int troops_out = 0, troops_total = 5;
    std::vector<Shown> shown;
    int serials = 0;
    bool network_down = false;
    int network_returns = 0;
    double loading_until = -1e9;

    // teleport: the fields keep their text between openings
    std::string tp_x, tp_y;
    // What the dialog draws of them: behind the text while digits are drawn late.
    std::string tp_shown_x, tp_shown_y;
    std::vector<int> tp_late;  // frames each digit is drawn late, in turn; empty: none
    std::size_t tp_late_next = 0;
    std::deque<FieldChange> tp_pending;
    int tp_mistype_in = 0;  // the digit key this many from now lands as tp_mistype_as ('\0': lost)
    char tp_mistype_as = 0;
    char tp_focus = 0;
    cv::Point tp_go;
    std::pair<cv::Point, cv::Point> tp_offsets;  // field centres from the Git button's
    std::optional<Jump> jump;
    int pop_in = -1;  // after a jump: objects shown so far (one more per grab); -1 all
    cv::Point2d off_target;
    // regions: borders along map x and along map y
    std::vector<double> borders_x, borders_y;
    std::pair<int, int> region{0, 0};
    double band_until = -1e9, pass_until = -1e9;
    bool band_with_pass = false;
    std::string band_text = "BOLGE 1234";
    // notifications and moved buttons
    std::vector<std::pair<cv::Rect, double>> notes;  // area, until
    std::map<std::string, cv::Point> moved;          // button -> offset; (0, 0) missing

    std::optional<std::string> coords_once;  // empty text: hidden
    std::optional<std::string> troops_once;
    double magnifier_alpha = 1.0;
    bool magnifier_hidden = false;
    std::optional<ObjectKind> next_opens;
    bool next_over = false;
    std::map<std::string, int> ignored;

    int grabs = 0, clicks = 0, pgup = 0, spaces = 0;
    std::vector<InputRecord> inputs;
    std::vector<Violation> violations;
    std::set<std::string> allowed;

    DrawnFrame drawn;
};

struct GameWorld::Impl : WorldState {
    using WorldState::WorldState;
};

// The size of an object's box.
cv::Size box_size(ObjectKind kind);

}  // namespace zelto::testing
