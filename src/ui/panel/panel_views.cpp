// The secondary views and the area editor, one at a time in the body's place.
#include <QGridLayout>

#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/paths.hpp"
#include "core/resources.hpp"
#include "core/values.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/panel/panel.hpp"
#include "ui/views/history_view.hpp"
#include "ui/views/report_view.hpp"
#include "ui/views/settings_view.hpp"
#include "ui/views/terms_view.hpp"
#include "ui/views/tutorial_view.hpp"

namespace zelto::ui {

// Swaps the widget in grid row 2; null brings the body back, which is how the views' close
// callbacks use it. Views taken out stay alive in their w_ slots, so a later opening can show them
// again.
void Panel::show_view(QWidget* view) {
    hide_lang_menu();
    // Row 2 holds the body or one view, never a hidden one beside it: a hidden
    // widget left in the grid still takes part in its spacing.
    auto* grid = static_cast<QGridLayout*>(w_.root->layout());
    const auto take_out = [grid](QWidget* w) {
        w->hide();
        if (grid->indexOf(w) >= 0) grid->removeWidget(w);
    };
    // A new kind of view needs its slot in this list, or it stays visible when another one opens.
    // Slots must be null or point to a live widget.
    for (QWidget* slot :
         {w_.tutorial, w_.settings_view, w_.history_view, w_.terms_view, w_.report_view, w_.polygon_view})
        if (slot != nullptr && slot != view) take_out(slot);
    QWidget* shown = view != nullptr ? view : w_.body;
    if (shown != w_.body) take_out(w_.body);
    // Qt hides a widget when setParent is called, so show() has to come last. The two checks make
    // showing the current view again harmless: it is neither reparented nor added to the grid
    // twice.
    if (shown->parentWidget() != w_.root) shown->setParent(w_.root);
    if (grid->indexOf(shown) < 0) grid->addWidget(shown, 2, 0);
    shown->show();
}

// A set settings_folder_ takes precedence over the project root; the history and report views both
// get their folder from here.
std::filesystem::path Panel::program_folder() const { return settings_folder_.value_or(core::project_root()); }

// Puts the language before the extension: "guide.md" with language "en" becomes "guide_en.md". The
// default language uses the plain name, which also serves when no localized file exists.
std::filesystem::path Panel::tutorial_file() const {
    const std::filesystem::path base = cfg_.path("panel.tutorial_file");
    const std::string lang = core::i18n::current();
    if (lang == core::i18n::DEFAULT) return base;
    std::filesystem::path localized = base;
    localized.replace_filename(base.stem().string() + "_" + lang + base.extension().string());
    return core::resources::exists(localized) ? localized : base;
}

// Builds the view on first use and keeps it, so its edits go through save() and reset() on this
// Panel, which must outlive the view.
void Panel::open_settings_view() {
    if (w_.settings_view == nullptr) {
        const core::Section panel(cfg_, "panel");
        // A separate configuration next to cfg_; the view receives both.
        const core::Config factory = core::load_config_with(nullptr, core::windows_language(os_.process()));
        auto* view = new SettingsView(
            w_.root, tuning_defs(cfg_), factory, cfg_,
            [this](const std::string& key, const core::Json& value) { save(key, value); },
            [this](const std::string& key) { reset(key); }, panel.integer("tuning_save_ms"),
            [this] { show_view(nullptr); });
        w_.settings_view = view;
        // A view built late has missed earlier changes of mode, so the current ones are handed
        // over once here. An unset state_ counts as not running.
        view->set_demo(demo_);
        view->set_running(state_ && state_->first);
    }
    show_view(w_.settings_view);
}

void Panel::open_tutorial_view() {
    if (w_.tutorial == nullptr) {
        const core::Section panel(cfg_, "panel");
        w_.tutorial = new TutorialView(w_.root, tutorial_file(),
                                       {panel.integer("tutorial_image_max_w"), panel.integer("tutorial_image_max_h")},
                                       [this] { show_view(nullptr); });
    }
    show_view(w_.tutorial);
}

// A kept view is refreshed before it is shown again; a newly built one is not. The downcast holds
// because the slot is filled with a HistoryView here.
void Panel::open_history_view() {
    if (w_.history_view == nullptr)
        w_.history_view = new HistoryView(w_.root, program_folder(), cfg_, [this] { show_view(nullptr); });
    else
        static_cast<HistoryView*>(w_.history_view)->refresh();
    show_view(w_.history_view);
}

void Panel::open_terms_view() {
    if (w_.terms_view == nullptr) w_.terms_view = new TermsView(w_.root, [this] { show_view(nullptr); });
    show_view(w_.terms_view);
}

// Only is_exe is set in facts; its other members keep their defaults. Folder and facts are passed
// when the view is built, not on later openings.
void Panel::open_report_view() {
    if (w_.report_view == nullptr) {
        bot::FactsSources facts;
        facts.is_exe = core::is_exe();
        w_.report_view = new ReportView(
            w_.root, os_, program_folder(), cfg_, [this] { show_view(nullptr); }, facts);
    }
    show_view(w_.report_view);
}

// Unlike the other views, the editor is rebuilt on each opening, so it starts from the current
// points, preview city and saved areas instead of leftovers from the last session.
void Panel::open_polygon_view() {
    if (w_.polygon_view != nullptr) {
        // Opened from the body, so nothing of the old editor is on the stack.
        delete w_.polygon_view;
        // Cleared at once because show_view dereferences the slots that are not null. Qt takes a
        // deleted widget out of its layout by itself.
        w_.polygon_view = nullptr;
    }
    // While the user has stored no preview city, each opening picks up the
    // city the bot found last.
    if (!stored_preview_city(cfg_)) preview_city_ = last_city(cfg_);
    w_.polygon_view = new PolygonView(
        w_.root, cfg_, settings_.points, preview_city_,
        [this](const std::vector<MapPos>& points, std::optional<MapPos> city) { polygon_changed(points, city); },
        [this] { close_polygon(); }, saved_areas_, [this](const std::vector<SavedArea>& saved) { areas_saved(saved); });
    show_view(w_.polygon_view);
}

}  // namespace zelto::ui
