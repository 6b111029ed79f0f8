/*
 * Starts the main window and keeps it in step with the configuration, the language and the screen
 * it sits on. The constructor reads the configuration first, then picks a size, fills the hooks,
 * builds the widgets, places the window and arms two timers: one for the next refresh, one for a
 * steady check of the window. Widgets are disposable: a language change deletes the whole tree and
 * builds it again, so whatever must last is held in members outside it. Settings go through one
 * save path that also reloads the configuration. Work started from timers mostly runs through
 * guards, so that a failure does not escape into Qt's event loop.
 */
#include "ui/panel/panel.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "base/errors.hpp"
#include "core/i18n.hpp"
#include "core/local_time.hpp"
#include "core/logger.hpp"
#include "core/paths.hpp"
#include "core/resources.hpp"
#include "core/user_settings.hpp"
#include "core/values.hpp"
#include "platform/files.hpp"
#include "ui/area/minimap.hpp"
#include "ui/kit/dialog.hpp"
#include "ui/kit/feed_box.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/loggers.hpp"
#include "ui/panel/panel_text.hpp"
#include "ui/views/settings_view.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// Reads the saved areas strictly: one malformed entry throws and rejects the whole list instead of
// being skipped. Nothing here catches the error, so from the constructor it passes out to the
// panel's creator.
std::vector<SavedArea> saved_from(const core::Config& cfg) {
    const core::Section manual(cfg, "manual");
    return manual.convert("saved", [](const core::Json& value) {
        if (!value.is_array()) throw InvalidValueError("liste olmali");
        std::vector<SavedArea> areas;
        for (const core::Json& entry : value) {
            // Tested before the members are indexed, because indexing a constant JSON object by a
            // missing key is not a checked operation.
            if (!entry.is_object() || !entry.contains("name") || !entry.contains("points"))
                throw InvalidValueError("alan kaydi 'name' ve 'points' tasimali");
            SavedArea area{core::text_value(entry["name"]), {}};
            if (!entry["points"].is_array()) throw InvalidValueError("'points' liste olmali");
            for (const core::Json& corner : entry["points"]) {
                const std::vector<int> xy = core::int_list(corner, 2);
                area.points.push_back({xy[0], xy[1]});
            }
            areas.push_back(std::move(area));
        }
        return areas;
    });
}

// A whole number of a cache member that fits an int, else nothing.
std::optional<int> cache_int(const core::Json& value) {
    try {
        const std::int64_t n = core::int_value(value);
        // Booleans are refused even if the conversion accepts them, and the range is tested on 64
        // bits before narrowing: 3000000000 gives nothing rather than a wrapped negative number.
        if (value.is_boolean() || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// A list of another length, such as an empty one, means no city is stored. A value that cannot be
// converted is not caught here, unlike in last_city.
std::optional<MapPos> stored_preview_city(const core::Config& cfg) {
    const std::vector<int> city = core::Section(cfg, "manual").convert("preview_city", [](const core::Json& value) {
        return core::int_list(value);
    });
    if (city.size() != 2) return std::nullopt;
    return MapPos{city[0], city[1]};
}

// The cache is only a convenience, so every standard exception on the way (reading, parsing,
// converting) ends as no city and never stops the panel from opening.
std::optional<MapPos> last_city(const core::Config& cfg) {
    try {
        const std::string text = platform::read_file(cfg.path("harvest.small_city.cache"));
        // A file that begins with a UTF-8 byte order mark counts as unreadable and gives no city.
        if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
        const core::Json data = core::Json::parse(text);
        if (!data.is_object() || !data.contains("x") || !data.contains("y")) return std::nullopt;
        const auto x = cache_int(data["x"]);
        const auto y = cache_int(data["y"]);
        if (!x || !y) return std::nullopt;
        return MapPos{*x, *y};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Panel::Panel(core::Config cfg, Source& source, platform::Platform& os, Options options)
    : cfg_(std::move(cfg)),
      source_(source),
      os_(os),
      demo_(options.demo),
      demo_chip_(options.demo_chip),
      settings_folder_(options.settings_folder) {
    // A QWidget subclass paints a style sheet background only with this attribute. In the selector
    // below, Qt writes the "::" of a namespace as "--"; naming the class keeps the rule off the
    // child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("zelto--ui--Panel { background: %1; }").arg(qs(BG)));
    setAutoFillBackground(true);

    core::i18n::load(cfg_);
    // Comes after load so that the language given for this run wins over the configured one.
    if (options.lang && !options.lang->empty()) core::i18n::set_language(*options.lang);

    const core::Section panel(cfg_, "panel");
    refresh_ms_ = panel.integer("refresh_ms");
    feed_max_ = panel.integer("feed_max_lines");
    rings_choices_ = panel.convert("rings_choices", [](const core::Json& value) {
        if (!value.is_array()) throw InvalidValueError("liste olmali");
        std::vector<std::string> texts;
        for (const core::Json& each : value) texts.push_back(core::text_value(each));
        return texts;
    });
    settings_ = Settings::from_config(cfg_);
    saved_areas_ = saved_from(cfg_);
    preview_city_ = stored_preview_city(cfg_);
    // The user's stored city takes precedence; the cached one only fills the gap.
    if (!preview_city_) preview_city_ = last_city(cfg_);

    const std::vector<core::Monitor> listed = core::list_monitors(os_);
    size_ = choose_size(SizeRules::from_config(cfg_), listed);
    compact_ = size_.compact;
    start_monitor_ = ui::start_monitor(listed);
    dpi_ = start_dpi(start_monitor_);
    design_.scale = size_.scale;
    // Views and map pictures read their sizes from the window.
    set_design_scale(*this, size_.scale);
    follow_ms_ = panel.integer("monitor_check_ms");

    if (const std::filesystem::path icon = cfg_.path("panel.icon"); std::filesystem::exists(icon)) {
        const QIcon window_icon(QString::fromStdString(icon.string()));
        // QIcon reports no error for a file it cannot read, it merely offers no sizes. Such a file
        // is logged and the window keeps its default icon.
        if (window_icon.availableSizes().isEmpty())
            panel_log().warning("Simge yuklenemedi: " + icon.string());
        else
            setWindowIcon(window_icon);
    }

    on_start = [this] { start_pressed(); };
    on_stop = [this] { stop_pressed(); };
    on_end = [this] { end_pressed(); };
    dismiss_alert = [this] { dismiss_alert_card(); };
    on_mode = [this](const std::string& label) { choose_mode(label); };
    on_scan = [this](const std::string& label) { choose_scan(label); };
    // The label is ignored because a ring choice depends on both menus together, not on the one
    // that changed.
    on_rings = [this](const std::string&) { choose_rings(); };
    on_game_language = [this](const std::string& label) { choose_game_language(label); };
    on_monitor = [this](const std::string& label) { choose_monitor(label); };
    open_settings = [this] { open_settings_view(); };
    open_tutorial = [this] { open_tutorial_view(); };
    open_history = [this] { open_history_view(); };
    open_terms = [this] { open_terms_view(); };
    open_report = [this] { open_report_view(); };
    open_polygon = [this] { open_polygon_view(); };
    identify_monitors = [this] { identify(); };
    set_running = [this](bool running) {
        // The cast yields null while no settings view has been built, so the call then does
        // nothing.
        if (auto* view = qobject_cast<SettingsView*>(w_.settings_view)) view->set_running(running);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Installed on the application because a press goes to the child widget under the pointer, not
    // to the panel. Events that arrive while the widgets are being built are harmless: the filter
    // tests lang_open_, still false, before it touches any widget.
    qApp->installEventFilter(this);

    build_ui();
    place_window();
    startup_notes();

    tick_timer_ = new QTimer(this);
    // Single shot: each refresh has to arm the next one, so a slow refresh cannot pile up further
    // timeouts behind it.
    tick_timer_->setSingleShot(true);
    connect(tick_timer_, &QTimer::timeout, this, [this] { run_guarded("tick", [this] { tick(); }); });
    tick_timer_->start(50);

    watch_timer_ = new QTimer(this);
    watch_timer_->setInterval(follow_ms_);
    connect(watch_timer_, &QTimer::timeout, this, [this] { watch_window(); });
    watch_timer_->start();
}

// Ends the application-wide filter before the members it reads are destroyed.
Panel::~Panel() { qApp->removeEventFilter(this); }

// ---- size and place

void Panel::place_window() {
    fixed_ = std::make_unique<FixedWindow>(*this, Size{size_.w, size_.h}, dpi_);
    if (!start_monitor_) {
        const core::Section panel(cfg_, "panel");
        fixed_->place(panel.integer("window_x"), panel.integer("window_y"));
    } else {
        const core::Monitor& m = *start_monitor_;
        // The work area is converted from the monitor's physical pixels to logical ones, using its
        // scale and top-left corner. The lambda below copies the result because it may be called
        // again after this method has returned.
        const Rect work = logical_rect(m.work, {m.rect.left, m.rect.top}, m.scale);
        // Centred again once the frame is known (on X11 after the window is
        // mapped), unless the user moved it by then.
        fixed_->place_by([work](Size outer) { return centred_position(work, outer); });
    }
    panel_log().info(size_line(size_, start_monitor_));
}

void Panel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown many times, but the placement check and the signal connection must be
    // made once; a second connection would run watch_window twice per screen change.
    if (placed_on_show_) return;
    placed_on_show_ = true;
    QTimer::singleShot(0, this, guarded("place", [this] { fixed_->ensure(); }));
    // The native window exists by the time of the show event. The signal brings the check forward
    // when the window changes screens, without waiting for the watch timer.
    if (QWindow* handle = windowHandle()) connect(handle, &QWindow::screenChanged, this, [this] { watch_window(); });
}

void Panel::closeEvent(QCloseEvent* event) {
    const bool closed = run_guarded("close", [this] { source_.close(); });
    if (closed)
        event->accept();
    else
        event->ignore();
}

// Called straight from a timer and a signal without a guard, so it catches failures itself: an
// exception must not travel through Qt's event loop. A failed check is logged and the next timeout
// tries again.
void Panel::watch_window() {
    try {
        fixed_->ensure();
        if (const std::optional<int> dpi = fixed_->pending_dpi()) apply_dpi(*dpi);
    } catch (const std::exception& e) {
        panel_log().warning(std::string("Panel penceresi denetlenemedi: ") + e.what());
    }
}

// The new DPI is stored and handed to the fixed window before anything is redrawn, and the window
// is fitted into the work area last. The design scale stays as the constructor chose it; only the
// DPI part changes.
void Panel::apply_dpi(int dpi) {
    dpi_ = dpi;
    fixed_->set_dpi(dpi);
    // Qt rescales the live widgets itself; the logo and the minimap are drawn
    // in device pixels.
    if (w_.logo_label != nullptr && !logo_.isNull()) {
        logo_ = load_logo();
        if (!logo_.isNull()) w_.logo_label->setPixmap(logo_);
    }
    if (w_.minimap != nullptr) w_.minimap->rescale();
    fixed_->fit_into(fixed_->work_area());
    panel_log().info(scale_line(size_, dpi));
}

std::optional<std::filesystem::path> Panel::icon_path() const {
    const std::filesystem::path icon = cfg_.path("panel.icon");
    // The error_code overload makes a file system error read as "no icon" instead of throwing.
    if (std::error_code ec; std::filesystem::is_regular_file(icon, ec)) return icon;
    return std::nullopt;
}

// ---- language menu and rebuild

void Panel::toggle_lang_menu() {
    if (lang_open_) {
        hide_lang_menu();
        return;
    }
    // Placed anew at each opening, since the menu's size and the button's position can differ from
    // the last time.
    place_lang_menu();
    w_.lang_menu->show();
    w_.lang_menu->raise();
    lang_open_ = true;
}

void Panel::place_lang_menu() {
    QFrame* menu = w_.lang_menu;
    // The size must be settled first, as the menu's width decides its left edge. The right edges
    // of menu and button line up: with the button's right edge at 800 and a menu 180 wide, the
    // menu starts at 620.
    menu->adjustSize();
    const QPoint corner = w_.btn_lang->mapTo(w_.root, QPoint(w_.btn_lang->width(), w_.btn_lang->height()));
    menu->move(corner.x() - menu->width(), corner.y() + design_.px(6));
}

void Panel::hide_lang_menu() {
    if (!lang_open_) return;
    w_.lang_menu->hide();
    lang_open_ = false;
}

// Closes the open language menu on a left press elsewhere in this window. The press is never
// swallowed, so the widget that was clicked still reacts to it.
bool Panel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && lang_open_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        // An ignored press travels on to the parents: judge by the widget under the pointer.
        const auto* press = static_cast<QMouseEvent*>(event);
        QWidget* pressed = childAt(mapFromGlobal(press->globalPosition().toPoint()));
        // The language button counts as inside because its own click toggles the menu: hiding it
        // here on the press would make that click open it again.
        const bool inside = pressed != nullptr && (pressed == w_.lang_menu || w_.lang_menu->isAncestorOf(pressed) ||
                                                   pressed == w_.btn_lang || w_.btn_lang->isAncestorOf(pressed));
        if (!inside && press->button() == Qt::LeftButton) hide_lang_menu();
    }
    return QWidget::eventFilter(watched, event);
}

void Panel::set_language(const std::string& code) {
    // Also clears lang_open_, so the event filter does not consult menu widgets that the rebuild
    // is about to replace.
    hide_lang_menu();
    if (code == core::i18n::current()) return;
    // Saved before the switch: if saving throws, the running language stays as it was. In demo
    // mode nothing is written, yet the language still changes for this run.
    save("panel.language", code);
    core::i18n::set_language(code);
    panel_log().info("Dil degisti: " + code);
    // Queued: the pressed entry must not be deleted inside its own signal.
    setUpdatesEnabled(false);
    QTimer::singleShot(0, this, guarded("rebuild", [this] {
                           rebuild();
                           setUpdatesEnabled(true);
                       }));
}

void Panel::rebuild() {
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    // Deleting the root takes all its descendants along, opened views included. Resetting w_ right
    // after leaves null pointers instead of dangling ones until build_ui fills them.
    delete w_.root;
    w_ = PanelWidgets{};
    try {
        build_ui();
        render_snapshot(source_.snapshot());
    } catch (...) {
        // Restores the state found on entry rather than plain true, so a caller that had switched
        // updates off keeps control of when painting resumes.
        setUpdatesEnabled(updates);
        throw;
    }
    setUpdatesEnabled(updates);
}

// ---- start-up notes

void Panel::startup_notes() {
    if (const std::vector<std::string> files = core::recovered(); !files.empty()) {
        std::string names;
        for (const std::string& name : files) names += (names.empty() ? "" : ", ") + name;
        // Delayed so that the dialog opens from the running event loop and not from inside the
        // constructor. The names are copied, as the local string is gone by then.
        QTimer::singleShot(600, this, guarded("recovered", [this, names] {
                               tell(*this, t("cfg.recovered_title"), t("cfg.recovered_msg", {{"files", names}}),
                                    t("common.ok"), icon_path());
                           }));
    }
    const std::string root = core::project_root().string();
    if (core::is_exe() && !demo_ && !installed(root)) {
        panel_log().warning("Program kurulu klasorde degil: " + root);
        Event note(core::format_local_time(std::chrono::system_clock::now(), "%H:%M:%S"), std::string(WARNING),
                   t("sec.portable"));
        // Remembered as well as written, because a rebuild starts with a new feed widget. The
        // oldest events go first once the limit is passed.
        feed_log_.push_back(note);
        while (static_cast<int>(feed_log_.size()) > feed_max_) feed_log_.pop_front();
        QTimer::singleShot(100, this, guarded("portable", [this, note] { write_feed({note}); }));
    }
}

// ---- feed

void Panel::write_feed(const std::vector<Event>& events) {
    FeedBox* feed = w_.feed;
    if (feed == nullptr || events.empty()) return;
    QTextCursor cursor(feed->document());
    cursor.movePosition(QTextCursor::End);
    // Groups all insertions and the trimming below into one change, so the document is laid out
    // once and not per event.
    cursor.beginEditBlock();
    QTextCharFormat time_format;
    time_format.setForeground(qcolor(FAINT));
    QTextCharFormat text_format;
    text_format.setForeground(qcolor(TEXT));
    for (const Event& e : events) {
        // The break goes before each line except the first, which leaves no blank line at either
        // end of the feed.
        if (!feed->document()->isEmpty()) cursor.insertBlock();
        cursor.insertText(qs(e.time + "   "), time_format);
        QTextCharFormat level_format;
        // A level without a colour of its own gets the normal text colour.
        level_format.setForeground(qcolor(level_color(e.level).value_or(TEXT)));
        cursor.insertText(QStringLiteral("\u25cf  "), level_format);
        cursor.insertText(qs(e.text), text_format);
    }
    // The limit counts text blocks, not events: an event text with line breaks takes several. With
    // a limit of 200 and 203 blocks, extra is 3 and the selection runs from the start to the
    // beginning of the fourth block, removing three lines with their breaks.
    const int extra = feed->document()->blockCount() - feed_max_;
    if (extra > 0) {
        QTextCursor head(feed->document());
        head.movePosition(QTextCursor::Start);
        head.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, extra);
        head.removeSelectedText();
    }
    cursor.endEditBlock();
    feed->to_end();
}

// ---- settings

void Panel::save(const std::string& key, const core::Json& value) {
    // The demo returns before the write, so cfg_ keeps its old value too.
    if (demo_) return;
    if (settings_folder_) {
        const core::UserSettings file(*settings_folder_);
        file.save(key, value);
        // Reloaded from the same file that was just written, so cfg_ reflects what is on disk.
        // Values the constructor copied out, such as feed_max_ or settings_, are not refreshed
        // here; a caller that changes one must update its member itself.
        cfg_ = core::load_config_with(&file, core::windows_language(os_.process()));
        return;
    }
    core::save_user_setting(key, value);
    cfg_ = core::load_config(os_.process());
}

// Follows the same three paths as save, and must keep choosing the same file: a reset in another
// place would leave the saved value in force.
void Panel::reset(const std::string& key) {
    if (demo_) return;
    if (settings_folder_) {
        const core::UserSettings file(*settings_folder_);
        file.reset(key);
        cfg_ = core::load_config_with(&file, core::windows_language(os_.process()));
        return;
    }
    core::reset_user_setting(key);
    cfg_ = core::load_config(os_.process());
}

}  // namespace zelto::ui
