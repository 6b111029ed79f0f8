#pragma once
// The main window: one fixed-size window over a status source, sized for the
// smallest monitor, centred on the primary one. A header (logo, name, demo
// chip, language button, uptime, state pill), a sidebar (run commands and run
// choices) and a main column (counters, the "now" card with the minimap,
// information rows, the event feed and the alert card).
//
// What must survive a rebuild (a language change) lives outside the widgets:
// the configuration, the run choices, the feed's memory, the saved areas, the
// size group and the DPI. Every widget is made anew by each build.
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "base/map.hpp"
#include "core/config.hpp"
#include "core/display.hpp"
#include "platform/platform.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/kit/cards.hpp"
#include "ui/kit/dialog.hpp"
#include "ui/kit/feed_box.hpp"
#include "ui/kit/fixedwin.hpp"
#include "ui/kit/segmented.hpp"
#include "ui/panel/panel_size.hpp"
#include "ui/sources/source.hpp"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zelto::ui {

class AutoScroll;
class MiniMap;

// The values of the mode and scan switches, in their order.
inline constexpr std::array<std::string_view, 2> MODES{"topla", "izle"};
inline constexpr std::array<std::string_view, 2> SCANS{"spiral", "polygon"};
// The language button's text, the same in every language.
inline constexpr std::string_view LANG_BUTTON = "\U0001F310  Language";

// One offered UI or game language.
struct LanguageEntry {
    std::string code;
    std::string name;
    bool ready = false;
};

// The widgets of one build; every pointer is replaced by each build.
struct PanelWidgets {
    QWidget* root = nullptr;  // everything below hangs on it
    QWidget* head = nullptr;
    QLabel* logo_label = nullptr;  // the logo, or the ruby glyph without one
    QLabel* title = nullptr;
    QLabel* demo_chip = nullptr;
    QPushButton* btn_lang = nullptr;
    QLabel* uptime = nullptr;
    QLabel* pill = nullptr;
    QFrame* lang_menu = nullptr;
    std::vector<QPushButton*> lang_entries;
    AutoScroll* body = nullptr;

    QFrame* alert = nullptr;
    QLabel* alert_title = nullptr;
    WrapLabel* alert_msg = nullptr;
    QPushButton* alert_ok = nullptr;

    QWidget* side = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_end = nullptr;
    QLabel* brake_key = nullptr;
    WrapLabel* brake_hint = nullptr;
    Segmented* mode = nullptr;
    WrapLabel* mode_hint = nullptr;
    Segmented* scan = nullptr;
    WrapLabel* scan_note = nullptr;
    QComboBox* rings = nullptr;
    QComboBox* rings_max = nullptr;
    std::array<QWidget*, 2> rings_rows{};
    QWidget* area_row = nullptr;
    WrapLabel* area_info = nullptr;
    QPushButton* btn_area = nullptr;
    QComboBox* game_lang = nullptr;
    QPushButton* btn_identify = nullptr;
    QComboBox* monitor_menu = nullptr;
    WrapLabel* settings_hint = nullptr;
    std::vector<QPushButton*> view_buttons;  // settings, history, tutorial
    std::vector<QPushButton*> links;         // report, terms

    QWidget* main = nullptr;
    QWidget* cards = nullptr;
    StatCard* c_sent = nullptr;
    StatCard* c_cells = nullptr;
    StatCard* c_nodes = nullptr;
    StatCard* c_watch = nullptr;
    Card* now_card = nullptr;
    QLabel* phase = nullptr;
    QLabel* detail = nullptr;
    QProgressBar* activity = nullptr;
    QWidget* maprow = nullptr;
    MiniMap* minimap = nullptr;
    std::vector<std::pair<std::string, QWidget*>> legend_rows;
    WrapLabel* map_info = nullptr;
    InfoRow* r_camera = nullptr;
    InfoRow* r_troops = nullptr;
    InfoRow* r_ring = nullptr;
    InfoRow* r_errors = nullptr;
    Card* feed_card = nullptr;
    FeedBox* feed = nullptr;

    // The view slots: built at first opening, kept until the next build.
    QWidget* tutorial = nullptr;
    QWidget* settings_view = nullptr;
    QWidget* history_view = nullptr;
    QWidget* terms_view = nullptr;
    QWidget* report_view = nullptr;
    QWidget* polygon_view = nullptr;
};

class Panel : public QWidget {
    Q_OBJECT

public:
    struct Options {
        Options(bool demo_mode = false, std::optional<std::string> language = std::nullopt, bool chip = true,
                std::optional<std::filesystem::path> folder = std::nullopt)
            : demo(demo_mode), lang(std::move(language)), demo_chip(chip), settings_folder(std::move(folder)) {}

        bool demo;
        std::optional<std::string> lang;  // the UI language of this run, not saved
        bool demo_chip;
        // The folder of the user settings file; none: the program folder.
        std::optional<std::filesystem::path> settings_folder;
    };

    // Builds and places the window and arms its timers. `source` and `os`
    // must outlive the panel. Configuration errors pass out.
    Panel(core::Config cfg, Source& source, platform::Platform& os, Options options);
    ~Panel() override;

    // ---- state shared by the builders and the rendering
    const core::Config& cfg() const { return cfg_; }
    const Settings& settings() const { return settings_; }
    const SizeGroup& size_group() const { return size_; }
    bool compact() const { return compact_; }
    int dpi() const { return dpi_; }
    double scale() const { return ui_scale(size_, dpi_); }
    const Design& design() const { return design_; }
    const std::optional<core::Monitor>& start_monitor() const { return start_monitor_; }
    const std::deque<Event>& feed_log() const { return feed_log_; }
    const std::optional<MapPos>& preview_city() const { return preview_city_; }
    const std::vector<SavedArea>& saved_areas() const { return saved_areas_; }
    const std::vector<std::string>& rings_choices() const { return rings_choices_; }
    const std::vector<core::Monitor>& monitors() const { return monitors_; }
    const std::vector<std::pair<std::string, std::string>>& mode_labels() const { return mode_labels_; }
    const std::vector<std::pair<std::string, std::string>>& scan_labels() const { return scan_labels_; }
    const std::vector<std::pair<std::string, LanguageEntry>>& game_langs() const { return game_langs_; }
    const std::vector<std::pair<std::string, std::string>>& game_labels() const { return game_labels_; }
    const PanelWidgets& widgets() const { return w_; }
    bool lang_open() const { return lang_open_; }
    FixedWindow* fixed() const { return fixed_.get(); }
    // The logo shown in the header, empty when the glyph shows instead.
    const QPixmap& logo() const { return logo_; }
    int builds() const { return builds_; }
    // (running, paused) last rendered; none makes the next render set every control.
    const std::optional<std::pair<bool, bool>>& state() const { return state_; }
    const std::shared_ptr<const Alert>& alert_shown() const { return alert_shown_; }

    // ---- operations the widgets call (public for tests and the views)
    void toggle_lang_menu();
    void hide_lang_menu();
    void set_language(const std::string& code);
    // Rebuilds every widget in the current language and renders the snapshot.
    void rebuild();
    // Checks the window's DPI (the watch timer's work).
    void watch_window();
    void apply_dpi(int dpi);
    // The icon file for dialogs while it exists on disk.
    std::optional<std::filesystem::path> icon_path() const;
    // Writes events into the feed, trimming it to feed_max lines.
    void write_feed(const std::vector<Event>& events);
    // Saves one user setting and reloads the configuration; nothing in demo mode.
    void save(const std::string& key, const core::Json& value);
    void reset(const std::string& key);

    // Sidebar helpers shared with the run choices.
    std::string game_language() const;
    std::string game_label(const std::string& code) const;
    void show_scan();
    void refresh_monitors();
    void update_monitor_hint(const std::optional<core::Monitor>& m, bool missing = false);
    void update_area_info();

    // ---- the run commands
    // START: resumes a paused session, else checks the area, asks for
    // confirmation (and the city in the small-screen layout) and starts.
    void start_pressed();
    void stop_pressed();
    void end_pressed();
    // Hides the alert card and tells the source to drop its alert.
    void dismiss_alert_card();
    // Whether no candidate monitor's whole area holds the normal game window.
    bool needs_small_screen() const;
    // Whether the bot would run in the ready small-screen layout.
    bool small_mode() const;
    // The city form, prefilled from the cache; none when cancelled.
    std::optional<MapPos> ask_city();

    // ---- the secondary views
    // Shows view in the body's place, or the body again for none.
    void show_view(QWidget* view);
    // Each view is made at its first opening and kept until the next build.
    void open_settings_view();
    void open_tutorial_view();
    // Reloads the history when the view already existed.
    void open_history_view();
    void open_terms_view();
    void open_report_view();
    // The tutorial steps file of the current UI language, else the default one.
    std::filesystem::path tutorial_file() const;
    // Where the history and the report are kept: the settings folder when one
    // was given, else the program folder.
    std::filesystem::path program_folder() const;

    // ---- the area editor
    // Makes a new editor (the previous one goes) over the current area.
    void open_polygon_view();
    // Saves the corners and the preview city, each only when it changed.
    void polygon_changed(const std::vector<MapPos>& points, const std::optional<MapPos>& city);
    void areas_saved(const std::vector<SavedArea>& saved);
    // Back from the editor: the body again, the area summary and a log line.
    void close_polygon();

    // ---- the run choices, each saved at once
    void choose_mode(const std::string& label);
    void choose_scan(const std::string& label);
    // Both ring menus: a start above the maximum lifts the maximum.
    void choose_rings();
    void choose_game_language(const std::string& label);
    void choose_monitor(const std::string& label);
    // A numbered square on every monitor, each gone after panel.identify_ms.
    void identify();

    // Hooks the run commands and views plug into; empty ones do nothing.
    std::function<void()> on_start, on_stop, on_end, open_polygon, identify_monitors;
    std::function<void(const std::string&)> on_mode, on_scan, on_game_language, on_monitor, on_rings;
    std::function<void()> open_settings, open_history, open_tutorial, open_report, open_terms;
    std::function<void()> dismiss_alert;
    // Tells an open settings view whether a session runs.
    std::function<void(bool running)> set_running;

    // ---- the refresh loop
    // One refresh: the snapshot drawn, the new events appended, each even when
    // the other fails (logged once while the same failure repeats); re-arms first.
    void tick();
    // Everything a snapshot shows, the minimap last.
    void render_snapshot(const Snapshot& snap);
    void show_next_legend(bool show);
    void append_events();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closes the source first; when that fails the window stays.
    void closeEvent(QCloseEvent* event) override;

private:
    // What a snapshot shows but the minimap: controls, pill, counters, rows.
    void render_values(const Snapshot& snap);
    void build_ui();
    void build_header(QWidget* root, QGridLayout* grid);
    QPixmap load_logo() const;
    void build_lang_menu();
    void build_alert(QWidget* main, QGridLayout* grid);
    void build_main(QWidget* body, QGridLayout* grid);
    void build_sidebar(QWidget* body, QGridLayout* grid);
    QComboBox* option_row(Card* card, int row, const std::string& label, const std::string& value,
                          std::function<void(const std::string&)> command, const std::vector<std::string>& values = {},
                          int width = 76);
    void place_window();
    void startup_notes();
    void place_lang_menu();

    core::Config cfg_;
    Source& source_;
    platform::Platform& os_;
    bool demo_;
    bool demo_chip_;
    std::optional<std::filesystem::path> settings_folder_;
    int refresh_ms_;
    int feed_max_;
    std::vector<std::string> rings_choices_;
    Settings settings_;
    std::vector<SavedArea> saved_areas_;
    std::optional<MapPos> preview_city_;
    std::deque<Event> feed_log_;
    SizeGroup size_;
    bool compact_ = false;
    std::optional<core::Monitor> start_monitor_;
    int dpi_ = 96;
    Design design_;
    int follow_ms_;
    std::unique_ptr<FixedWindow> fixed_;
    bool placed_on_show_ = false;

    PanelWidgets w_;
    QPixmap logo_;
    bool lang_open_ = false;
    std::optional<std::pair<bool, bool>> state_;
    std::shared_ptr<const Alert> alert_shown_;
    int builds_ = 0;
    std::vector<std::pair<std::string, std::string>> mode_labels_;
    std::vector<std::pair<std::string, std::string>> scan_labels_;
    std::vector<std::pair<std::string, LanguageEntry>> game_langs_;
    std::vector<std::pair<std::string, std::string>> game_labels_;
    std::vector<core::Monitor> monitors_;
    std::vector<std::pair<std::string, core::Monitor>> mon_by_label_;
    QTimer* watch_timer_ = nullptr;
    QTimer* tick_timer_ = nullptr;
    std::string tick_error_;
    std::string_view pill_fill_;
};

// The city form's check: two whole numbers within lo..hi, else the message to show.
Parsed<MapPos> parse_city(const std::vector<std::string>& texts, int lo, int hi);

// Where a monitor's identification square goes, in its physical pixels:
// round(220 x scale) on a side, centred on the whole monitor.
Rect identify_square(const core::Monitor& m);

// The pace part of the cells card's sub line: "sub.pace" with the seconds per
// cell to one decimal, empty while no cell was scanned.
std::string pace_text(double uptime_s, std::int64_t cells);

// The line that follows a failed refresh in the log: the stages that failed
// ("snapshot", "counters", "minimap", "feed") and, for the minimap, the sizes
// of its payload (scanned cells, route, next cells, area corners, sent and
// watched marks), its rings and cell, and the canvas's side in pixels.
std::string tick_stages_line(const std::vector<std::string>& stages, const std::optional<MapData>& map, int canvas_px);

// The activity bar's style with its bar colour.
QString activity_style(std::string_view bar);

// The preview city the user stored (manual.preview_city), none unless it
// holds exactly two values.
std::optional<MapPos> stored_preview_city(const core::Config& cfg);

// The last city the bot cached (harvest.small_city.cache), or none when the
// file is missing or unreadable or a value does not fit an integer.
std::optional<MapPos> last_city(const core::Config& cfg);

}  // namespace zelto::ui
