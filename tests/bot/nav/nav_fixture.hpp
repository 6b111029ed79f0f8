#pragma once
// A small game behind the simulated desktop for the navigation tests: a map
// camera that arrow-key holds move by the hold table at a chosen game speed,
// a coordinate line the scripted reader reads (or not), the other-region band,
// and a teleport dialog drawn by the scene renderer that answers clicks on the
// magnifier, its fields and Git, typed digits and Esc.
//
//   NavGame game;                   // camera at (600, 600), the built-in settings
//   auto nav = game.navigator();    // the program's navigator over the game
//   nav->go(640, 600);
//   EXPECT_EQ(game.camera_at(), (MapPos{640, 600}));
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bot/nav/navigator.hpp"
#include "bot/nav/teleporter.hpp"
#include "core/display.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "support/scene_text.hpp"
#include "support/sim_run.hpp"
#include "support/temp_dir.hpp"
#include "vision/template.hpp"

namespace zelto::testing {

// Where the fixture draws the dialog (reference pixels).
inline const cv::Point kGit{1000, 300};
inline const cv::Rect kGitRect{980, 281, 40, 39};
inline const cv::Rect kLabelX{690, 287, 28, 26};
inline const cv::Rect kLabelY{828, 287, 27, 26};

// Units a hold of `seconds` moves at factor 1.0: the built-in hold table read
// backwards, proportional below its first row and at its last slope beyond.
inline double table_units(double seconds) {
    static const std::vector<std::pair<double, double>> rows = {{0.08, 1.5}, {0.15, 3.5}, {0.3, 7.0}, {1.0, 38.0}};
    if (seconds <= rows.front().first) return seconds / rows.front().first * rows.front().second;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const auto [t0, u0] = rows[i];
        const auto [t1, u1] = rows[i + 1];
        if (seconds <= t1 || i + 2 == rows.size()) return u0 + (seconds - t0) * (u1 - u0) / (t1 - t0);
    }
    return rows.back().second;
}

class NavGame {
public:
    // `small`: the run believes the game is in the small layout (view scale
    // 1.25); the window keeps its size, so the frames stay reference frames.
    explicit NavGame(const std::vector<std::pair<std::string, core::Json>>& overrides = {}, bool small = false)
        : run(config(shots, overrides)) {
        run.map_reads = [this](const cv::Mat& frame) { return read(frame); };
        bot::ServiceMakers makers = run.makers();
        if (small)
            makers.window = [](platform::Platform& os, const core::Config& cfg, Clock&) {
                const auto hwnd = core::find_game_window(os, "Rise of Kingdoms", "UnityWndClass");
                // The small layout at the window's size as it stands: a run keeps its window
                // at the layout's client size.
                const Rect client = core::get_client_rect(os, hwnd);
                core::Layout layout = core::layouts(cfg).second;
                layout.client = {client.width, client.height};
                return core::GameWindow{hwnd, core::list_monitors(os).front(), client, layout};
            };
        ctx = run.context(makers);
        run.world.show_source([this] { return next_frame(); });
        run.os.on("send", [this] { take_input(); });
        seen_ = run.os.sent().size();
    }

    // ---- the camera
    MapPos camera_at() const {
        return {static_cast<int>(std::nearbyint(camera.x)), static_cast<int>(std::nearbyint(camera.y))};
    }

    // ---- the program's objects over this game
    std::unique_ptr<bot::Navigator> navigator(bool with_teleporter = true) {
        bot::NavSettings s = bot::NavSettings::from_config(ctx->cfg);
        auto nav = std::make_unique<bot::Navigator>(*ctx, s, with_teleporter ? teleporter() : nullptr,
                                                    vision::RegionBand::from_config(ctx->cfg));
        return nav;
    }
    std::unique_ptr<bot::Teleporter> teleporter(bool field_reader = true) {
        return std::make_unique<bot::Teleporter>(
            *ctx, bot::TeleportSettings::from_section(core::Section(ctx->cfg, "teleport")), dialog_templates(),
            vision::load_template(ctx->cfg.path("teleport.magnifier")),
            field_reader ? vision::FieldReader::from_config(ctx->cfg) : std::nullopt);
    }
    // The dialog's templates, cut from the fixture's own drawing.
    std::map<std::string, vision::Template> dialog_templates() {
        State s;
        s.dialog = true;
        const cv::Mat gray = vision::to_gray(frame_of(s));
        return {{"git", {"git", gray(kGitRect).clone()}},
                {"x", {"x", gray(kLabelX).clone()}},
                {"y", {"y", gray(kLabelY).clone()}}};
    }

    // ---- what the frames show
    struct State {
        bool magnifier = true;
        bool dialog = false;
        bool labels_covered = false;
        std::string x, y;  // the fields' digits
        bool band = false;
        bool pass_warning = false;
        bool network = false;  // the network-lost dialog over everything
        bool operator<(const State& o) const {
            return std::tie(magnifier, dialog, labels_covered, x, y, band, pass_warning, network) <
                   std::tie(o.magnifier, o.dialog, o.labels_covered, o.x, o.y, o.band, o.pass_warning, o.network);
        }
    };
    State state;
    cv::Mat frame() {
        cv::Mat f = frame_of(state);
        if (drift_grabs > 0) {
            // A picture still moving: each grab shifted 8 pixels further.
            --drift_grabs;
            ++drift_step_;
            const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 8.0 * drift_step_, 0, 1, 0);
            cv::Mat moved;
            cv::warpAffine(f, moved, m, f.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
            return moved;
        }
        return f;
    }

    // ---- the game's answers
    cv::Point2d camera{600.0, 600.0};
    double factor = 1.0;            // the game scrolls this many times slower than the table
    int hidden_frames = 0;          // the next frames' coordinate line cannot be read
    int ignored_mag_clicks = 0;     // magnifier clicks that open nothing
    double open_delay_s = 0.0;      // the dialog shows this long after a magnifier click
    cv::Point2d land_offset{0, 0};  // a teleport lands this far off its target
    int land_offset_times = 0;      // ... this many times
    bool git_keeps_dialog = false;  // Git moves the camera but the dialog stays
    int drift_grabs = 0;            // grabs of a picture still moving
    // Band crossings: map x at which the band shows while the camera is past it.
    std::optional<double> border_x;
    // Called at every grab, after the game caught up with the clock.
    std::function<void(NavGame&)> on_grab;

    // ---- what the game received
    std::vector<std::pair<std::string, double>> holds;  // arrow holds: key, seconds
    std::vector<std::string> keys;                      // every key pressed, in order
    int mag_clicks = 0, git_clicks = 0, field_clicks = 0, other_clicks = 0, esc_presses = 0;
    int grabs = 0;

    // Error screenshots go here.
    TempDir shots;
    SimRun run;
    std::unique_ptr<bot::BotContext> ctx;

    std::size_t screenshots(std::string_view reason) const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(shots.path()))
            if (e.path().filename().string().find(reason) != std::string::npos) ++n;
        return n;
    }

private:
    static core::Config config(const TempDir& dir, const std::vector<std::pair<std::string, core::Json>>& overrides) {
        core::Json data = default_config_json();
        set_dotted(data, "bot.game_language", "tr");
        set_dotted(data, "logging.error_dir", dir.path().string());
        for (const auto& [key, value] : overrides) set_dotted(data, key, value);
        return core::Config(std::move(data), "config.json");
    }

    std::optional<MapPos> read(const cv::Mat&) {
        if (hidden_frames > 0) {
            --hidden_frames;
            return std::nullopt;
        }
        return camera_at();
    }

    cv::Mat frame_of(const State& s) {
        const auto it = cache_.find(s);
        if (it != cache_.end()) return it->second;
        Scene scene;
        if (!s.magnifier) scene.magnifier = {-100.0, -100.0};
        if (s.band) scene.add(region_banner());
        if (s.pass_warning) scene.add(blocked_route());
        if (s.dialog) {
            scene.add([](Canvas& c) {
                c.fill({620, 230, 440, 140}, cv::Scalar(70, 60, 52));
                c.border({620, 230, 440, 140}, cv::Scalar(150, 170, 190), 2.0);
                c.fill(cv::Rect2d(kGitRect), cv::Scalar(200, 120, 40));
                c.ring({1000.0, 300.0}, 9.0, cv::Scalar(255, 255, 255), 3.0);
                c.line({1006.0, 306.0}, {1013.0, 313.0}, cv::Scalar(255, 255, 255), 3.0);
                const TextStyle label{cv::FONT_HERSHEY_DUPLEX, cv::Scalar(230, 230, 230), 2.0, 18.0, true};
                c.text("X", cv::Rect2d(kLabelX), label);
                c.text("Y", cv::Rect2d(kLabelY), label);
            });
            scene.add(teleport_field(kGit + cv::Point(-215, 0), s.x, false));
            scene.add(teleport_field(kGit + cv::Point(-82, 0), s.y, false));
            if (s.labels_covered) scene.add([](Canvas& c) { c.fill({640, 240, 240, 120}, cv::Scalar(235, 238, 240)); });
        }
        if (s.network) scene.add(network_lost());
        const Rendered r = render(scene);
        if (!mag_rect_) mag_rect_ = r.where("buyutec");
        cache_[s] = r.frame;
        return r.frame;
    }

    void catch_up() {
        if (open_at_ && run.clock.now() >= *open_at_) {
            state.dialog = true;
            open_at_.reset();
        }
        state.band = border_x && camera.x >= *border_x;
    }

    cv::Mat next_frame() {
        catch_up();
        ++grabs;
        if (on_grab) on_grab(*this);
        return frame();
    }

    static std::string key_name(std::uint16_t vk) {
        for (const auto& [name, code] : core::key_table())
            if (code == vk) return name;
        return "vk" + std::to_string(vk);
    }

    void take_input() {
        catch_up();
        const auto sent = run.os.sent();
        for (std::size_t k = seen_; k < sent.size(); ++k) {
            const auto& r = sent[k];
            if (r.event.type == platform::InputEvent::Type::mouse) {
                if (r.event.up) {
                    const Rect c = run.world.client();
                    const double scale = ctx->input->view_scale;
                    click({static_cast<int>(std::lround((r.cursor.x - c.left) * scale)),
                           static_cast<int>(std::lround((r.cursor.y - c.top) * scale))});
                }
            } else {
                key(key_name(r.event.vk), r.event.up);
            }
        }
        seen_ = sent.size();
    }

    void click(cv::Point p) {
        const auto in_field = [&](int dx) {
            const cv::Point f = kGit + cv::Point(dx, 0);
            return cv::Rect(f.x - 58, f.y - 17, 100, 34).contains(p);  // the click lands right of the digits
        };
        if (state.dialog && kGitRect.contains(p)) {
            ++git_clicks;
            const MapPos target{std::atoi(state.x.c_str()), std::atoi(state.y.c_str())};
            camera = {static_cast<double>(target.x), static_cast<double>(target.y)};
            if (land_offset_times > 0) {
                --land_offset_times;
                camera += land_offset;
            }
            if (!git_keeps_dialog) state.dialog = false;
        } else if (state.dialog && in_field(-215)) {
            ++field_clicks;
            focus_ = &state.x;
        } else if (state.dialog && in_field(-82)) {
            ++field_clicks;
            focus_ = &state.y;
        } else if (!state.dialog && state.magnifier && mag_rect_ && mag_rect_->contains(p)) {
            ++mag_clicks;
            if (ignored_mag_clicks > 0)
                --ignored_mag_clicks;
            else
                open_at_ = run.clock.now() + open_delay_s;
        } else {
            ++other_clicks;
        }
    }

    void key(const std::string& name, bool up) {
        static const std::map<std::string, std::pair<int, int>> arrows = {
            {"right", {0, 1}}, {"left", {0, -1}}, {"up", {1, 1}}, {"down", {1, -1}}};
        if (!up) {
            keys.push_back(name);
            down_at_ = run.clock.now();
            if (name == "esc") {
                ++esc_presses;
                state.dialog = false;
                focus_ = nullptr;
            } else if (focus_ && state.dialog && name.size() == 1 &&
                       std::isdigit(static_cast<unsigned char>(name[0]))) {
                *focus_ += name;
            } else if (focus_ && state.dialog && name == "backspace" && !focus_->empty()) {
                focus_->pop_back();
            }
            return;
        }
        const auto it = arrows.find(name);
        if (it == arrows.end()) return;
        const double held = run.clock.now() - down_at_;
        holds.emplace_back(name, held);
        const double units = table_units(held / factor) * it->second.second;
        (it->second.first == 0 ? camera.x : camera.y) += units;
    }

    std::map<State, cv::Mat> cache_;
    std::optional<cv::Rect> mag_rect_;
    std::optional<double> open_at_;
    std::string* focus_ = nullptr;
    double down_at_ = 0.0;
    std::size_t seen_ = 0;
    int drift_step_ = 0;
};

}  // namespace zelto::testing
