// The run choices of the settings card: mode, scan kind, rings, game language
// and game monitor, each saved at once.
#include <QComboBox>

#include "base/errors.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "ui/dialog.hpp"
#include "ui/panel.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

core::Logger& log() { return core::get_logger("panel"); }

// The value paired with a label, or none.
std::optional<std::string> value_of(const std::vector<std::pair<std::string, std::string>>& labels,
                                    const std::string& label) {
    for (const auto& [shown, value] : labels)
        if (shown == label) return value;
    return std::nullopt;
}

int shown_int(const QComboBox& menu) {
    return static_cast<int>(core::int_value(core::Json(menu.currentText().toStdString())));
}

}  // namespace

void Panel::choose_mode(const std::string& label) {
    const std::optional<std::string> mode = value_of(mode_labels_, label);
    if (!mode) return;
    settings_.mode = *mode;
    w_.mode_hint->setText(qs(t("mode_hint." + settings_.mode)));
    w_.mode_hint->updateGeometry();
    save("bot.mode", settings_.mode);
}

void Panel::choose_scan(const std::string& label) {
    const std::optional<std::string> scan = value_of(scan_labels_, label);
    if (!scan) return;
    settings_.scan = *scan;
    save("bot.scan", settings_.scan);
    show_scan();
}

void Panel::choose_rings() {
    const int start = shown_int(*w_.rings);
    int most = shown_int(*w_.rings_max);
    if (start > most) {
        most = start;
        w_.rings_max->setCurrentIndex(w_.rings_max->findText(QString::number(start)));
        if (w_.rings_max->currentText() != QString::number(start)) w_.rings_max->setEditText(QString::number(start));
    }
    settings_.rings = start;
    settings_.rings_max = most;
    save("spiral.rings", start);
    save("spiral.rings_max", most);
}

void Panel::choose_game_language(const std::string& label) {
    const std::optional<std::string> code = value_of(game_labels_, label);
    if (!code) return;
    const LanguageEntry* entry = nullptr;
    for (const auto& [held, lang] : game_langs_)
        if (held == *code) entry = &lang;
    if (entry == nullptr) return;
    if (!entry->ready) {
        w_.game_lang->setCurrentIndex(w_.game_lang->findText(qs(game_label(game_language()))));
        tell(*this, t("game_lang.soon_title", {{"name", entry->name}}), t("game_lang.soon_msg"), t("common.ok"),
             icon_path());
        return;
    }
    save("bot.game_language", *code);
    log().info("Oyun dili secildi: " + *code);
}

void Panel::choose_monitor(const std::string& label) {
    std::optional<core::Monitor> m;
    for (const auto& [shown, monitor] : mon_by_label_)
        if (shown == label) m = monitor;
    const std::string device = m ? m->device : "auto";
    save("window.monitor", device);
    log().info("Oyun monitoru secildi: " + label + " (" + device + ")");
    update_monitor_hint(m);
}

}  // namespace zelto::ui
