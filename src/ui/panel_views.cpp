// The secondary views in the body's place, one at a time.
#include <QGridLayout>

#include "core/config.hpp"
#include "core/values.hpp"
#include "ui/panel.hpp"
#include "ui/scroll.hpp"
#include "ui/settings_view.hpp"

namespace zelto::ui {

void Panel::show_view(QWidget* view) {
    hide_lang_menu();
    for (QWidget* slot :
         {w_.tutorial, w_.settings_view, w_.history_view, w_.terms_view, w_.report_view, w_.polygon_view})
        if (slot != nullptr && slot != view) slot->hide();
    if (view == nullptr) {
        w_.body->show();
        return;
    }
    w_.body->hide();
    if (view->parentWidget() != w_.root) view->setParent(w_.root);
    auto* grid = static_cast<QGridLayout*>(w_.root->layout());
    if (grid->indexOf(view) < 0) grid->addWidget(view, 2, 0);
    view->show();
}

void Panel::open_settings_view() {
    if (w_.settings_view == nullptr) {
        const core::Section panel(cfg_, "panel");
        const core::Config factory = core::load_config_with(nullptr, core::windows_language(os_.process()));
        auto* view = new SettingsView(
            w_.root, tuning_defs(cfg_), factory, cfg_,
            [this](const std::string& key, const core::Json& value) { save(key, value); },
            [this](const std::string& key) { reset(key); }, panel.integer("tuning_save_ms"),
            [this] { show_view(nullptr); });
        w_.settings_view = view;
        view->set_running(state_ && state_->first);
    }
    show_view(w_.settings_view);
}

}  // namespace zelto::ui
