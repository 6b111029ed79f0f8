// The run choices of the settings card: mode, scan kind, rings, game language
// and game monitor, each saved at once.
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "ui/kit/dialog.hpp"
#include "ui/kit/loggers.hpp"
#include "ui/panel/panel.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// The value paired with a label, or none.
std::optional<std::string> value_of(const std::vector<std::pair<std::string, std::string>>& labels,
                                    const std::string& label) {
    // The first match wins, so each label has to stand for one value within its list. The callers
    // get none for an unknown text and then leave the settings alone.
    for (const auto& [shown, value] : labels)
        if (shown == label) return value;
    return std::nullopt;
}

int shown_int(const QComboBox& menu) {
    return static_cast<int>(core::int_value(core::Json(menu.currentText().toStdString())));
}

}  // namespace

// Turns the text of the pressed segment back into the stored value through mode_labels_, which
// build_sidebar fills from MODES. The settings never hold a translated label, so a change of
// language cannot change what is saved.
void Panel::choose_mode(const std::string& label) {
    const std::optional<std::string> mode = value_of(mode_labels_, label);
    if (!mode) return;
    settings_.mode = *mode;
    w_.mode_hint->setText(qs(t("mode_hint." + settings_.mode)));
    // The new hint may need another number of lines, so the layout is told to ask for its size
    // again.
    w_.mode_hint->updateGeometry();
    save("bot.mode", settings_.mode);
}

// show_scan reads settings_.scan, so the new value has to be stored before it is called to swap
// the ring rows for the area row.
void Panel::choose_scan(const std::string& label) {
    const std::optional<std::string> scan = value_of(scan_labels_, label);
    if (!scan) return;
    settings_.scan = *scan;
    save("bot.scan", settings_.scan);
    show_scan();
}

// Serves both ring menus and reads both afresh, because a change in either can put the start above
// the maximum. The maximum then follows the start: a start of 5 with a maximum of 3 saves 5 and 5.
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
    // Both are written whichever menu changed, since the maximum may have been raised along with
    // the start.
    save("spiral.rings", start);
    save("spiral.rings_max", most);
}

// A language that is not ready is refused: the menu goes back, a notice appears and nothing is
// saved. By then the menu already shows the picked entry, so it has to be put back by hand.
void Panel::choose_game_language(const std::string& label) {
    const std::optional<std::string> code = value_of(game_labels_, label);
    if (!code) return;
    const LanguageEntry* entry = nullptr;
    for (const auto& [held, lang] : game_langs_)
        if (held == *code) entry = &lang;
    if (entry == nullptr) return;
    if (!entry->ready) {
        // Nothing has been saved yet, so game_language() still names the earlier choice. Setting
        // the index from code does not emit activated, so this handler does not call itself.
        w_.game_lang->setCurrentIndex(w_.game_lang->findText(qs(game_label(game_language()))));
        tell(*this, t("game_lang.soon_title", {{"name", entry->name}}), t("game_lang.soon_msg"), t("common.ok"),
             icon_path());
        return;
    }
    save("bot.game_language", *code);
    panel_log().info("Oyun dili secildi: " + *code);
}

// A label without a monitor, such as the menu's first entry, is saved as "auto". Otherwise the
// device is saved and not the label, as refresh_monitors finds the choice again by its device.
void Panel::choose_monitor(const std::string& label) {
    std::optional<core::Monitor> m;
    for (const auto& [shown, monitor] : mon_by_label_)
        if (shown == label) m = monitor;
    const std::string device = m ? m->device : "auto";
    save("window.monitor", device);
    panel_log().info("Oyun monitoru secildi: " + label + " (" + device + ")");
    update_monitor_hint(m);
}

}  // namespace zelto::ui

namespace zelto::ui {

// Centres the square in physical pixels. A 1920x1080 monitor at the origin with scale 1.5 gets a
// side of 330, its left at 795 and its top at 375.
Rect identify_square(const core::Monitor& m) {
    const int side = static_cast<int>(round_half_even(220 * m.scale));
    return {m.rect.left + floor_div(m.rect.width - side, 2), m.rect.top + floor_div(m.rect.height - side, 2), side,
            side};
}

void Panel::identify() {
    // Lists the monitors anew, so one plugged in since the last look gets its square too. This
    // also refills the monitor menu.
    refresh_monitors();
    const int ms = core::Section(cfg_, "panel").integer("identify_ms");
    for (const core::Monitor& m : monitors_) {
        const double s = m.scale;
        // Physical pixels of the monitor, shown through Qt's scaled coordinates.
        const Rect logical = logical_rect(identify_square(m), {m.rect.left, m.rect.top}, s);
        auto* square = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        square->setObjectName(QStringLiteral("identify"));
        // The squares must not take the keyboard focus from the window in use.
        square->setAttribute(Qt::WA_ShowWithoutActivating);
        square->setStyleSheet(
            QStringLiteral("QWidget#identify { background: %1; } QLabel { color: #1a0710; }").arg(qs(RUBY)));
        square->setAttribute(Qt::WA_StyledBackground, true);
        auto* column = new QVBoxLayout(square);
        // Sizes are rounded in physical pixels and then divided back into Qt's units: at scale 1.5
        // the 18 becomes 27 and returns as 18. The cast drops any fraction left over.
        column->setContentsMargins(0, 0, 0, static_cast<int>(round_half_even(18 * s) / s));
        column->setSpacing(0);
        QLabel* number = make_label(square, m.number(), "#1a0710",
                                    ui_font(std::max(1, static_cast<int>(round_half_even(140 * s) / s)), true));
        number->setAlignment(Qt::AlignCenter);
        QLabel* size = make_label(square, std::to_string(m.rect.width) + "\u00d7" + std::to_string(m.rect.height),
                                  "#1a0710", ui_font(std::max(1, static_cast<int>(round_half_even(20 * s) / s)), true));
        size->setAlignment(Qt::AlignCenter);
        column->addWidget(number, 1);
        column->addWidget(size);
        square->setGeometry(logical.left, logical.top, logical.width, logical.height);
        square->show();
        // The square is the timer's context, so the call is dropped if the panel has already
        // deleted it as its child.
        QTimer::singleShot(ms, square, [square] { square->deleteLater(); });
    }
}

}  // namespace zelto::ui
