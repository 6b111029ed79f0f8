/*
 * Turns tuning definitions into grouped sliders and passes changes to the save and reset
 * callbacks. A move goes through on_moved(), which updates values_, queues the value in pending_
 * and restarts that row's timer; the timeout leads to save_now() and the save callback. A reset
 * first drops the queued value, then calls the reset callback. values_ is the source of what is
 * displayed, and show_values() redraws the rows from it. Values still queued are written by
 * flush() when the user goes back or the view is destroyed.
 */
#include "ui/views/settings_view.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/kit/view_kit.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// The first arg() call fills %1 to %4 with colours, and the chained calls fill %5 to %8 in order,
// so their sequence matters. %5 is both the groove's height and the handle's negative margin:
// unscaled, the handle is 6 + 6 + 6 = 18 high and 16 wide, and its radius of 8 makes it look
// round.
QString slider_style(const Design& d) {
    return QStringLiteral(
               "QSlider::groove:horizontal { height: %5px; background: %1; border-radius: %6px; }"
               "QSlider::sub-page:horizontal { background: %2; border-radius: %6px; }"
               "QSlider::handle:horizontal { background: %3; width: %7px; margin: -%5px 0; border-radius: %8px; }"
               "QSlider::handle:horizontal:hover { background: %4; }")
        .arg(qs(BORDER), qs(RUBY), qs(TEXT), qs(RUBY_HOVER))
        .arg(d.px(6))
        .arg(d.px(3))
        .arg(d.px(16))
        .arg(d.px(8));
}

// The style sheet's slider draws no focus: the theme's frame shows which
// slider the arrow keys move.
class TuningSlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The slider is painted first so that the frame lies on top of it.
        QSlider::paintEvent(event);
        if (!hasFocus()) return;
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        draw_focus_frame(painter, rect(), option.state);
    }
};

}  // namespace

// values_ is built from the member defs_, not from the parameter, which has been moved from by
// then. This relies on defs_ being declared before values_. defs_ must not change afterwards,
// because the rows keep pointers to its elements.
SettingsView::SettingsView(QWidget* master, std::vector<TuningDef> defs, const core::Config& factory,
                           const core::Config& current, Save save, Reset reset, int save_ms,
                           std::function<void()> on_close)
    : QWidget(master),
      defs_(std::move(defs)),
      values_(defs_, factory, current),
      save_(std::move(save)),
      reset_(std::move(reset)),
      save_ms_(save_ms),
      on_close_(std::move(on_close)) {
    const Design d = design_of(master);
    const ViewBody body = scrolling_view(*this, t("set.title"), t("set.subtitle"), [this] { back(); });
    back_ = body.back;
    subtitle_ = body.subtitle;
    QWidget* inner = body.inner;
    QVBoxLayout* column = body.column;
    column->setSpacing(d.px(10));

    notice_ = plain_label("", d.px(12), MUTED, false, true, inner);
    column->addWidget(notice_);
    error_ = plain_label("", d.px(12), RED_TEXT, false, true, inner);
    error_->hide();
    column->addWidget(error_);

    // Groups appear in the order of their first definition: definitions in groups a, b, a give
    // card a with two rows, then card b with one.
    std::vector<std::string> groups;
    for (const auto& def : defs_)
        if (std::find(groups.begin(), groups.end(), def.group) == groups.end()) groups.push_back(def.group);
    for (const auto& group : groups) {
        column->addWidget(plain_label(t("tuning.group." + group), d.px(12), MUTED, true, false, inner));
        const auto [card, rows] = card_box(inner, 14);
        for (const auto& def : defs_)
            if (def.group == group) rows->addWidget(build_row(def, card));
        column->addWidget(card);
    }

    auto* bottom = new QHBoxLayout();
    reset_all_ = view_button(t("set.reset_all"), ButtonLook::quiet, inner);
    connect(reset_all_, &QPushButton::clicked, this, guarded("ayarlar: tumunu sifirla", [this] { reset_all(); }));
    bottom->addWidget(reset_all_);
    bottom->addStretch(1);
    column->addLayout(bottom);
    column->addStretch(1);

    // The rows are built with empty value labels and sliders at 0; this fills in the current
    // values without queuing a save.
    show_values();
    set_running(false);
}

// The guard is there because an exception must not leave a destructor. The child widgets still
// exist at this point, so a failed save can still write to the error line.
SettingsView::~SettingsView() {
    run_guarded("ayarlar: kapanirken kaydet", [this] { flush(); });
}

QWidget* SettingsView::build_row(const TuningDef& def, QWidget* parent) {
    const Design d = design_of(parent);
    auto* row = new QWidget(parent);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(d.px(10));
    grid->setVerticalSpacing(d.px(4));
    grid->setColumnStretch(0, 1);

    grid->addWidget(plain_label(t(def.label_key()), d.px(14), TEXT, true, false, row), 0, 0);
    QLabel* value = plain_label("", d.px(14), TEXT, true, false, row);
    value->setFont(d.mono(14, true));
    grid->addWidget(value, 0, 1, Qt::AlignRight);
    QPushButton* to_default = view_button(t("set.default"), ButtonLook::quiet, row);
    to_default->setFont(d.font(11, true));
    to_default->setMinimumHeight(d.px(26));
    grid->addWidget(to_default, 0, 2);

    auto* slider = new TuningSlider(Qt::Horizontal, row);
    // The slider counts whole positions from 0 to positions(); value_at() and position_of() of the
    // definition convert between these and real values.
    slider->setRange(0, def.positions());
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setStyleSheet(slider_style(d));
    slider->setMinimumHeight(d.px(24));
    grid->addWidget(slider, 1, 0, 1, 3);
    grid->addWidget(plain_label(t(def.hint_key()), d.px(11), FAINT, false, true, row), 2, 0, 1, 3);

    // One timer per row, so moving one slider does not delay the save of another.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(save_ms_);

    const std::string key = def.key;
    // The row stores the address of def, so the argument must be an element of defs_ and not a
    // temporary copy.
    rows_.emplace(key, Row{&def, slider, value, to_default, timer});
    connect(slider, &QSlider::valueChanged, this,
            guarded("ayarlar: kaydirici", [this, key](int position) { on_moved(key, position); }));
    connect(timer, &QTimer::timeout, this, guarded("ayarlar: kaydet", [this, key] { save_now(key); }));
    connect(to_default, &QPushButton::clicked, this, guarded("ayarlar: varsayilan", [this, key] { reset_key(key); }));
    return row;
}

void SettingsView::set_running(bool running) {
    // Remembered in the demo too, so that leaving the demo brings back the right notice.
    running_ = running;
    if (demo_) {
        set_label(*notice_, t("set.notice_demo"), AMBER);
        set_label_colors(*notice_, AMBER, AMBER_BG);
        return;
    }
    set_label(*notice_, t(running ? "set.notice_running" : "set.notice_idle"), running ? AMBER : MUTED);
    set_label_colors(*notice_, running ? AMBER : MUTED, running ? AMBER_BG : SURFACE_2);
}

void SettingsView::set_demo(bool demo) {
    demo_ = demo;
    subtitle_->setText(qs(t(demo ? "set.subtitle_demo" : "set.subtitle")));
    // Redraws the notice for the new mode with the running state unchanged.
    set_running(running_);
}

void SettingsView::on_moved(const std::string& key, int position) {
    Row& row = rows_.at(key);
    const double value = row.def->value_at(position);
    values_.choose(key, value);
    pending_.put(key, row.def->stored(value));
    // Starting a running timer restarts it: with save_ms at 500, moves at 0 and 300 ms lead to a
    // single timeout at 800 ms.
    row.timer->start();
    show_values();
}

void SettingsView::save_now(const std::string& key) {
    rows_.at(key).timer->stop();
    // take() removes the value from the queue, and an empty result means that nothing is waiting.
    if (auto value = pending_.take(key)) attempt([&] { save_(key, *value); });
}

// Each value is saved in an attempt of its own, so a std::exception from one save does not keep
// the others from being tried.
void SettingsView::flush() {
    for (auto& [key, value] : pending_.take_all()) {
        if (auto it = rows_.find(key); it != rows_.end()) it->second.timer->stop();
        attempt([&] { save_(key, value); });
    }
}

void SettingsView::reset_key(const std::string& key) {
    // The waiting save would write the old value back after the reset.
    rows_.at(key).timer->stop();
    pending_.cancel(key);
    values_.reset(key);
    // The default is displayed before the callback runs; if that fails, the error line appears
    // below the notice.
    show_values();
    attempt([&] { reset_(key); });
}

void SettingsView::reset_all() {
    for (const auto& def : defs_) reset_key(def.key);
}

void SettingsView::back() {
    // The flush comes first because the callback belongs to the owner, and nothing here touches
    // the view after it.
    flush();
    if (on_close_) on_close_();
}

void SettingsView::show_values() {
    for (auto& [key, row] : rows_) {
        const double shown = values_.shown(key);
        {
            // Without the blocker setValue() would emit valueChanged, and on_moved() would queue a
            // save for a value the user did not choose. The inner block ends the blocking right
            // after the call.
            const QSignalBlocker quiet(row.slider);
            row.slider->setValue(row.def->position_of(shown));
        }
        row.value->setText(qs(row.def->value_text(shown)));
        // Comparing positions instead of doubles keeps tiny rounding differences, such as 0.1 * 3
        // against 0.3, from counting as a change.
        row.to_default->setEnabled(row.def->position_of(shown) != row.def->position_of(values_.default_of(key)));
    }
}

// Exceptions not derived from std::exception pass through to the caller. A success hides the
// message of an earlier failure.
void SettingsView::attempt(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        core::get_logger("panel").error(std::string("Ayar kaydedilemedi: ") + e.what());
        set_label(*error_, e.what(), RED_TEXT);
        error_->show();
        return;
    }
    error_->hide();
}

// An unknown key gives nullptr here, whereas the handlers use at(), which throws.
QSlider* SettingsView::slider(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.slider;
}

QLabel* SettingsView::value_label(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.value;
}

QPushButton* SettingsView::default_button(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.to_default;
}

}  // namespace zelto::ui
