/*
 * Lets the user type the corners of an area and a city, previews the cells the area covers and
 * keeps a list of named areas. An edit goes to changed(), which restarts a one-shot timer;
 * refresh() then reads the entries, checks the polygon, may reorder crossing corners, and hands
 * the result to the radar, the status line, the save button and on_change. Those steps share
 * typing_ (the row still being typed in), fixed_ (the reordered corners) and valid_ (the last
 * verdict). Saving and closing run a waiting check first, so that neither acts on an outdated
 * verdict.
 */
#include "ui/area/polygon_view.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include "bot/plan/polygon.hpp"
#include "core/i18n.hpp"
#include "core/settings_check.hpp"
#include "core/values.hpp"
#include "ui/area/area_radar.hpp"
#include "ui/area/xy_entry.hpp"
#include "ui/kit/cards.hpp"
#include "ui/kit/draw_list.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/minutes.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/view_kit.hpp"

namespace zelto::ui {

namespace {

using core::i18n::t;

// The place handed to the guards; report() appends the callback's name, as in "alan editoru
// on_change".
constexpr const char* kWhere = "alan editoru";
// Also serves as state: remove_saved() compares a delete button's text with it to tell the first
// click from the confirming one.
constexpr const char* kRemove = "\u2715";

int setting(const core::Config& cfg, std::string_view key) { return static_cast<int>(core::int_value(cfg.get(key))); }

// An int of 32 bits fits a double without loss, so corners that come back unaltered from
// untangle() cast to the same ints in refresh() and are found again among the typed ones.
std::vector<bot::Point> exact(const std::vector<MapPos>& points) {
    std::vector<bot::Point> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    return out;
}

QString hex(std::string_view color) { return qcolor(color).name(); }

// The selector QFrame also matches subclasses such as QLabel, so children without a style sheet of
// their own come out transparent and borderless too.
QFrame* bare_frame(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setAttribute(Qt::WA_TranslucentBackground);
    frame->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none; }"));
    return frame;
}

// A grid without spacing on w, with outer margins (left, top, right, bottom).
QGridLayout* grid_on(QWidget* w, int left, int top, int right, int bottom) {
    auto* g = new QGridLayout(w);
    g->setContentsMargins(left, top, right, bottom);
    g->setSpacing(0);
    return g;
}

// Filled by position at the call sites, so the order of the fields counts. hover and text must
// hold a colour, as button_style() converts them unchecked; an empty disabled_text leaves the
// disabled state without a colour of its own.
struct Look {
    std::string_view fill;  // empty: transparent
    std::string_view hover;
    std::string_view border;  // empty: no border
    std::string_view text;
    std::string_view disabled_text;
    int radius = 8;  // design units
};

QString button_style(const Look& b, const Design& d) {
    const QString fill = b.fill.empty() ? QStringLiteral("transparent") : hex(b.fill);
    // max() keeps the line at one pixel where the scale makes d.px(1) come out as 0.
    const QString border = b.border.empty() ? QStringLiteral("none")
                                            : QStringLiteral("%1px solid ").arg(std::max(1, d.px(1))) + hex(b.border);
    // Each arg() call fills the lowest numbers still open: fill and border take %1 and %2, the
    // radius %3, text and hover %4 and %5, the padding %6. Moving a call shifts the values after
    // it.
    QString css = QStringLiteral(
                      "QPushButton { background: %1; border: %2; border-radius: %3px; color: %4; padding: 0 %6px; }"
                      " QPushButton:hover { background: %5; }")
                      .arg(fill, border)
                      .arg(d.px(b.radius))
                      .arg(hex(b.text), hex(b.hover))
                      .arg(d.px(6));
    if (!b.disabled_text.empty())
        css += QStringLiteral(" QPushButton:disabled { color: %1; }").arg(hex(b.disabled_text));
    return css;
}

QPushButton* button(QWidget* parent, const QString& text, const Look& look, const Design& d, const QFont& font) {
    auto* b = new QPushButton(text, parent);
    b->setFont(font);
    b->setStyleSheet(button_style(look, d));
    b->setFocusPolicy(Qt::NoFocus);  // a click leaves the keyboard focus where it was
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Calls back when the watched widget loses the keyboard focus or takes a left click.
class Hook : public QObject {
public:
    Hook(QObject* parent, QEvent::Type type, std::function<void()> call)
        : QObject(parent), type_(type), call_(std::move(call)) {}

protected:
    // Returns false on every path, so the watched widget still handles the event itself: a field
    // really loses its focus and a click still reaches its widget.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != type_) return false;
        // The cast holds because the event's type equals type_ here, and Qt sends a
        // MouseButtonPress as a QMouseEvent.
        if (type_ == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        run_guarded(kWhere, call_);
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> call_;
};

// The widget is the hook's parent and deletes it along with itself, so no caller has to keep or
// remove the filter.
void hook(QWidget* w, QEvent::Type type, std::function<void()> call) {
    w->installEventFilter(new Hook(w, type, std::move(call)));
}

// Refuses an edit that would make the name longer than `max` code points; a
// paste is refused whole, never cut.
class NameFilter : public QValidator {
public:
    NameFilter(QObject* parent, int max) : QValidator(parent), max_(max) {}
    // Counts code points rather than UTF-16 units: a character outside the basic plane is two
    // QChars but counts once against max_. Intermediate is not used, so an edit is either taken or
    // refused at once.
    State validate(QString& input, int&) const override {
        return core::code_points(input.toStdString()) <= static_cast<std::size_t>(max_) ? Acceptable : Invalid;
    }

private:
    int max_;
};

// Lines wrapped at `wrap` where the column is wider, at the column's width
// where it is narrower: the message never widens its column.
class MessageLabel : public WrapLabel {
public:
    using WrapLabel::WrapLabel;
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    // Measures the text at the width left between the margins, held to 1..wrap(). With a wrap of
    // 300 and no side margins, a column of 400 is measured at 300 and one of 200 at 200.
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        // The inner max() keeps the upper bound at 1 or more, since std::clamp is undefined when
        // its upper bound is below its lower one.
        const int room = std::clamp(width - m.left() - m.right(), 1, std::max(1, wrap()));
        // The height of 1 << 20 leaves the text room for all its lines. An empty text is measured
        // as a space, so the label keeps one line's height and what lies below does not jump when
        // a message comes.
        const QRect box = fontMetrics().boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft,
                                                     text().isEmpty() ? QStringLiteral(" ") : text());
        return box.height() + m.top() + m.bottom();
    }
};

// Upper case by the Unicode default mapping, without a language's rules.
QString caption_text(const std::string& key) { return QString::fromStdString(t(key)).toUpper(); }

struct Kind {
    std::string_view name;
    std::string_view text;
    std::string_view fill;
};
// refresh() picks a row by its name; a kind not listed here would leave the status line in its
// previous colours.
constexpr Kind kKinds[] = {
    {"ok", GREEN_TEXT, GREEN_BG},
    {"warn", AMBER, AMBER_BG},
    {"err", RED_TEXT, RED_BG},
    {"info", MUTED, SURFACE_2},
};

// Gives 1 to JOKES with both ends included, as refresh() appends the number to "poly.joke_". The
// engine is static and so seeded once per process.
int random_joke() {
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, JOKES)(engine);
}

// {3, 1, 2} becomes "3-1-2"; an empty list gives an empty string.
std::string join_numbers(const std::vector<int>& numbers) {
    std::string out;
    for (std::size_t k = 0; k < numbers.size(); ++k) out += (k ? "-" : "") + std::to_string(numbers[k]);
    return out;
}

}  // namespace

// An empty cover stands alike for too few corners, a faulty polygon and one that takes in no cell.
// refresh() tells them apart by looking at the problems before the cells.
bot::Cover area_cells(const core::Config& cfg, const std::vector<MapPos>& points, std::optional<MapPos> city) {
    if (points.size() < 3) return {};
    const auto corners = exact(points);
    if (!bot::polygon_problems(corners).empty()) return {};
    // Without a city the first corner serves as origin, so the order of the corners then decides
    // it, and a reordering in refresh() can move it.
    const MapPos origin = city ? *city : points.front();
    const bot::CellSize cell{setting(cfg, "spiral.cell_w"), setting(cfg, "spiral.cell_h")};
    const double min_cover = core::real_value(cfg.get("manual.min_cover"));
    const int samples = setting(cfg, "manual.cover_samples");
    return bot::polygon_cells(corners, {static_cast<double>(origin.x), static_cast<double>(origin.y)}, cell, min_cover,
                              samples);
}

// Seconds per cell turned into minutes: 90 cells at 4 seconds each are 360 seconds, so 6 minutes.
double tour_minutes(const core::Config& cfg, std::size_t cells) {
    return static_cast<double>(cells) * core::real_value(cfg.get("manual.cell_s")) / 60.0;
}

// A tour of exactly the limit still passes; only a longer one counts.
bool tour_too_long(const core::Config& cfg, double minutes) {
    return minutes > core::real_value(cfg.get("spiral.memory_ttl_min"));
}

// on_saved may be empty and then becomes a function that does nothing. on_change and on_close get
// no such replacement and are called as they are. cell_ and max_points_ are read through cfg_, so
// cfg_ has to be initialised before them.
PolygonView::PolygonView(QWidget* master, const core::Config& cfg, const std::vector<MapPos>& points,
                         std::optional<MapPos> city, ChangeFn on_change, CloseFn on_close,
                         const std::vector<SavedArea>& saved, SavedFn on_saved)
    : QFrame(master),
      cfg_(cfg),
      d_(design_of(master)),
      on_change_(std::move(on_change)),
      on_close_(std::move(on_close)),
      on_saved_(on_saved ? std::move(on_saved) : SavedFn([](const std::vector<SavedArea>&) {})),
      cell_{setting(cfg_, "spiral.cell_w"), setting(cfg_, "spiral.cell_h")},
      max_points_(setting(cfg_, "manual.max_points")),
      saved_(saved) {
    setObjectName("PolygonView");
    // The object name in the selector keeps the border to this frame; a plain QFrame selector
    // would draw it round the frames and labels inside as well.
    setStyleSheet(QStringLiteral("QFrame#PolygonView { background: %1; border: %3px solid %2; border-radius: %4px; }")
                      .arg(hex(SURFACE), hex(BORDER))
                      .arg(std::max(1, d_.px(1)))
                      .arg(d_.px(14)));
    // One timer for all edits: changed() starts it anew each time, so a run of keystrokes ends in
    // a single check after the last one.
    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    connect(pending_, &QTimer::timeout, this, guarded(kWhere, [this] { refresh(); }));

    // Has to exist before the two build calls, which reach it through layout() and put the header
    // in row 0 and the body in row 1. Row 1 takes the spare height.
    auto* grid = grid_on(this, d_.px(18), d_.px(16), d_.px(18), d_.px(16));
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);
    build_header();
    build_body(setting(cfg_, "manual.radar_size"));

    // No check per row, since the refresh() below covers them together. add_row() stops at
    // max_points_, so corners beyond that number are dropped.
    for (const auto& corner : points) add_row(corner, false);
    // With no corners given, one empty row is ready to type in.
    if (points.empty()) add_row(std::nullopt, false);
    // A remembered city beyond the map would be text the entry itself refuses.
    if (city && on_map(city->x, city->y)) {
        city_->set_text(0, std::to_string(city->x));
        city_->set_text(1, std::to_string(city->y));
    }
    // Runs on_change from within the constructor, before the caller holds the new view. Should
    // filling in the city have started the timer, this also stops it.
    refresh();
}

void PolygonView::build_header() {
    const Design& d = d_;
    auto* header = bare_frame(this);
    // Five columns: the badge, the title over the subtitle, Clear, a gap and Back. The second
    // takes the spare width, which holds both buttons at the right edge.
    auto* g = new QGridLayout(header);
    g->setContentsMargins(0, 0, 0, d.px(10));
    g->setHorizontalSpacing(0);
    g->setColumnStretch(1, 1);
    auto* badge = new QLabel(QStringLiteral("\u2b20"), header);
    badge->setObjectName("badge");
    badge->setFixedSize(d.px(36), d.px(36));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(d.font(18, true));
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                             .arg(hex(BG), hex(RUBY))
                             .arg(circle_radius(d.px(36))));
    g->addWidget(badge, 0, 0, 2, 1);
    // 48 units: the badge's 36 and a gap of 12 before the title.
    g->setColumnMinimumWidth(0, d.px(36 + 12));
    g->addWidget(label(header, t("poly.title"), 20, TEXT, true), 0, 1, Qt::AlignLeft);
    QLabel* subtitle = label(header, t("poly.subtitle"), 12, MUTED);
    subtitle->setWordWrap(true);
    subtitle->setContentsMargins(0, 0, d.px(12), 0);  // never up against Clear
    g->addWidget(subtitle, 1, 1);
    btn_clear_ = button(header, qs(t("poly.clear")), {"", RED_BG, RED, RED_TEXT, "", 10}, d, d.font(13, true));
    btn_clear_->setMinimumWidth(d.px(120));  // a longer caption widens it
    btn_clear_->setFixedHeight(d.px(36));
    connect(btn_clear_, &QPushButton::clicked, this, guarded(kWhere, [this] { clear(); }));
    g->addWidget(btn_clear_, 0, 2, 2, 1, Qt::AlignTop);
    g->setColumnMinimumWidth(3, d.px(10));  // between Clear and Back
    // The same Back as every view's, in the same place.
    btn_back_ = ui::back_button(header);
    btn_back_->setFocusPolicy(Qt::NoFocus);  // a click leaves the keyboard focus where it was
    connect(btn_back_, &QPushButton::clicked, this, guarded(kWhere, [this] { close_view(); }));
    g->addWidget(btn_back_, 0, 4, 2, 1, Qt::AlignTop);
    static_cast<QGridLayout*>(layout())->addWidget(header, 0, 0);
}

QLabel* PolygonView::label(QWidget* parent, const std::string& text, int size, std::string_view color,
                           bool bold) const {
    return plain_label(text, d_.px(size), color, bold, false, parent);
}

QWidget* PolygonView::caption(QWidget* parent, const std::string& key) {
    // Starts empty because label() takes a std::string, while the upper-cased text is a QString
    // and is set afterwards.
    QLabel* caption = label(parent, "", 11, FAINT, true);
    caption->setText(caption_text(key));
    return caption;
}

void PolygonView::build_body(int radar_size) {
    const Design& d = d_;
    // Three columns side by side: corners with the city, the preview, the saved areas. Only the
    // last one stretches, so a wider window gives its room to the names.
    auto* body = bare_frame(this);
    auto* g = grid_on(body, 0, 0, 0, 0);
    g->setColumnStretch(2, 1);
    g->setRowStretch(0, 1);

    // Corners and city.
    auto* corners = bare_frame(body);
    auto* cg = grid_on(corners, 0, 0, d.px(18), 0);
    cg->setRowStretch(1, 1);
    cg->addWidget(caption(corners, "poly.corners"), 0, 0);
    cg->setRowMinimumHeight(0, d.px(20));
    list_ = new AutoScroll(corners, true, SURFACE_2);
    list_->set_corner_radius(d.px(10));
    // The scroll bar's room is kept beside the rows even while it is away, so
    // that the bar coming with one more corner moves nothing.
    list_->keep_content_width(d.px(250));
    auto* rows_layout = new QVBoxLayout(list_->inner());
    rows_layout->setContentsMargins(0, d.px(6), 0, d.px(6));  // 6 above the first row, 6 below each
    rows_layout->setSpacing(d.px(6));
    // Keeps the rows at the top. regrid() inserts rows by index in front of it, so it has to stay
    // the last item.
    rows_layout->addStretch(1);
    cg->addWidget(list_, 1, 0);
    btn_add_ = button(corners, qs(t("poly.add")), {"", RUBY_BG, RUBY, RUBY, FAINT, 10}, d, d.font(13, true));
    btn_add_->setFixedHeight(d.px(36));
    connect(btn_add_, &QPushButton::clicked, this, guarded(kWhere, [this] { add_row(std::nullopt, true, true); }));
    cg->addWidget(btn_add_, 2, 0, Qt::AlignBottom);
    // The button is 36 high and sits at the bottom of a row of 44, which leaves 8 units between it
    // and the list.
    cg->setRowMinimumHeight(2, d.px(36 + 8));
    cg->addWidget(caption(corners, "poly.city"), 3, 0, Qt::AlignBottom);
    cg->setRowMinimumHeight(3, d.px(16 + 20));
    city_ = new XYEntry(corners, std::nullopt, [this] { changed(); });
    cg->addWidget(city_, 4, 0, Qt::AlignLeft);
    // Wrapped at a width the column always has (the corner list's is wider),
    // so that it asks for the height of all its lines however short the
    // column is: the list above gives up the room.
    auto* hint = make_wrapped(corners, t("poly.city_hint"), FAINT, d.font(11), d.px(260));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setContentsMargins(0, d.px(4), 0, 0);
    cg->addWidget(hint, 5, 0, Qt::AlignLeft);  // its lines as wide as it asks, not the column
    g->addWidget(corners, 0, 0);

    // Preview.
    auto* preview = bare_frame(body);
    auto* pg = new QGridLayout(preview);
    pg->setContentsMargins(0, 0, 0, 0);
    pg->setSpacing(d.px(10));
    radar_ = new Radar(preview, radar_size);
    pg->addWidget(radar_, 0, 0);
    status_ = new QLabel(preview);
    // refresh() joins its lines with line breaks. Rich text, which Qt would otherwise try to
    // detect, folds them into spaces.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setFont(d.font(12));
    // As wide as the radar is meant to be, so that a long message wraps under the picture instead
    // of widening the column.
    status_->setFixedWidth(d.px(radar_size));
    status_->setContentsMargins(d.px(8), d.px(4), d.px(8), d.px(4));
    pg->addWidget(status_, 1, 0);
    g->addWidget(preview, 0, 1, Qt::AlignTop);

    // Saved areas.
    auto* saved = bare_frame(body);
    auto* sg = grid_on(saved, d.px(18), 0, 0, 0);
    sg->setColumnStretch(0, 1);
    sg->setRowStretch(3, 1);
    sg->addWidget(caption(saved, "poly.saved"), 0, 0, 1, 2);
    sg->setRowMinimumHeight(0, d.px(20));
    name_ = new QLineEdit(saved);
    name_->setValidator(new NameFilter(name_, setting(cfg_, "manual.name_max")));
    name_->setPlaceholderText(qs(t("poly.name_hint")));
    name_->setFixedHeight(d.px(34));
    name_->setFont(d.font(13));
    name_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: %4px solid %2; border-radius: %5px; "
                                        "color: %3; padding: 0 %6px; }")
                             .arg(hex(SURFACE_2), hex(BORDER), hex(TEXT))
                             .arg(std::max(1, d.px(1)))
                             .arg(d.px(8))
                             .arg(d.px(8)));
    // update_save() uses btn_save_, which is made just below, so no text may be put into name_
    // before that.
    connect(name_, &QLineEdit::textChanged, this, guarded(kWhere, [this] { update_save(); }));
    sg->addWidget(name_, 1, 0);
    btn_save_ = button(saved, qs(t("poly.save")), {RUBY, RUBY_HOVER, "", BG, FAINT, 8}, d, d.font(13, true));
    btn_save_->setMinimumWidth(d.px(90));
    btn_save_->setFixedHeight(d.px(34));
    connect(btn_save_, &QPushButton::clicked, this, guarded(kWhere, [this] { save(); }));
    // Eight units between the name and its button.
    auto* save_box = new QHBoxLayout();
    save_box->setContentsMargins(d.px(8), 0, 0, 0);
    save_box->addWidget(btn_save_);
    sg->addLayout(save_box, 1, 1);
    save_msg_ = new MessageLabel(saved, d.px(300));
    save_msg_->setFont(d.font(11));
    set_label(*save_msg_, t("poly.saved_hint"), MUTED);
    save_msg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    save_msg_->setContentsMargins(0, d.px(4), 0, d.px(8));
    sg->addWidget(save_msg_, 2, 0, 1, 2, Qt::AlignLeft);
    saved_list_ = new AutoScroll(saved, true, SURFACE_2);
    saved_list_->set_corner_radius(d.px(10));
    auto* saved_layout = new QVBoxLayout(saved_list_->inner());
    saved_layout->setContentsMargins(d.px(4), d.px(6), d.px(4), d.px(6));
    saved_layout->setSpacing(d.px(6));
    sg->addWidget(saved_list_, 3, 0, 1, 2);
    g->addWidget(saved, 0, 2);

    static_cast<QGridLayout*>(layout())->addWidget(body, 1, 0);
    // Comes last because it fills saved_list_ through the layout set above. The corner rows are
    // not in yet, so the marks it sets are provisional until the constructor's refresh().
    build_saved();
}

// ---- corner rows

QLabel* PolygonView::row_badge(int n) const { return row(n)->findChild<QLabel*>("badge"); }
// Found by the object name that add_row() gives the button; renaming it there breaks this lookup.
QPushButton* PolygonView::row_remove(int n) const { return row(n)->findChild<QPushButton*>("remove"); }

// Gives -1 for a frame that is not in rows_, also for one already removed but still waiting for
// its deletion. The pointer is only compared, so null is allowed.
int PolygonView::index_of(const QFrame* row) const {
    for (std::size_t k = 0; k < rows_.size(); ++k)
        if (rows_[k].frame == row) return static_cast<int>(k);
    return -1;
}

// Appends a row, empty for no value, and does nothing once max_points_ rows are there. With redraw
// it schedules a check; callers adding several rows leave that off and call refresh() once at the
// end.
void PolygonView::add_row(std::optional<MapPos> value, bool redraw, bool focus) {
    if (static_cast<int>(rows_.size()) >= max_points_) return;
    auto* frame = bare_frame(list_->inner());
    const Design& d = d_;
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(d.px(4), 0, d.px(2), 0);
    g->setHorizontalSpacing(d.px(8));
    g->setColumnStretch(1, 1);
    auto* badge = new QLabel(frame);
    badge->setObjectName("badge");
    badge->setFixedSize(d.px(26), d.px(26));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(d.font(12, true));
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                             .arg(hex(RUBY), hex(RUBY_BG))
                             .arg(circle_radius(d.px(26))));
    g->addWidget(badge, 0, 0);
    // The callbacks below can still be called while the row is going away; this pointer turns null
    // with the frame instead of dangling.
    QPointer<QFrame> self(frame);
    // An edit marks this row as the one being typed in, which holds back the reordering in
    // refresh(). The second callback gets the column the user is done with and moves on from
    // there.
    auto* entry = new XYEntry(
        frame, value, [this, self] { changed(self); },
        [this, self](int col) {
            if (self) next(self, col);
        });
    g->addWidget(entry, 0, 1, Qt::AlignLeft);
    for (int col = 0; col < 2; ++col) {
        // The frame is also the timer's context, so deleting the row cancels a call that still
        // waits.
        hook(entry->entry(col), QEvent::FocusOut, [this, self] {
            if (!self) return;
            // Once the focus has settled: moving within the row finishes nothing.
            QTimer::singleShot(0, self.data(), guarded(kWhere, [this, self] { left(self); }));
        });
    }
    auto* remove = button(frame, QString::fromUtf8(kRemove), {"", RED_BG, "", FAINT, "", 8}, d, d.font(13));
    remove->setObjectName("remove");
    remove->setFixedSize(d.px(28), d.px(28));
    connect(remove, &QPushButton::clicked, this, guarded(kWhere, [this, self] {
                if (self) remove_row(self);
            }));
    g->addWidget(remove, 0, 2);
    rows_.push_back({frame, entry});
    // Comes after the push, because it numbers and places what is in rows_.
    regrid();
    if (focus) entry->focus(0);
    if (redraw) changed();
}

void PolygonView::remove_row(QFrame* row) {
    // Leaves the list before it is hidden. Hiding a focused row makes it lose the focus, and the
    // late call to finish() then finds no index for it and stops.
    std::erase_if(rows_, [row](const Row& r) { return r.frame == row; });
    row->hide();
    list_->inner()->layout()->removeWidget(row);
    row->deleteLater();  // the click that asked for it may still be on its way out
    regrid();
    changed();
}

// Neither runs nor schedules a check: clear() and load() put new rows in and see to that
// themselves.
void PolygonView::drop_rows() {
    for (const auto& r : rows_) {
        r.frame->hide();
        list_->inner()->layout()->removeWidget(r.frame);
        r.frame->deleteLater();
    }
    rows_.clear();
    // The dropped frame lives on until its deferred deletion. Until then typing_ would still count
    // as set and keep refresh() from reordering the new corners.
    typing_ = nullptr;
}

// Takes each row out and puts it back at its own index, so the layout follows rows_ and the
// closing stretch stays last. The badges count from 1: the row at index 2 shows 3.
void PolygonView::regrid() {
    auto* layout = static_cast<QVBoxLayout*>(list_->inner()->layout());
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        layout->removeWidget(rows_[n].frame);
        layout->insertWidget(static_cast<int>(n), rows_[n].frame);
        rows_[n].frame->findChild<QLabel*>("badge")->setText(QString::number(n + 1));
    }
    btn_add_->setEnabled(static_cast<int>(rows_.size()) < max_points_);
    list_->refresh();
}

// From the first field the focus goes to the second. From the second the row is finished and the
// focus goes to the next row, or to a new one after the last; at max_points_ no row is added and
// the focus stays.
void PolygonView::next(QFrame* row, int col) {
    const int idx = index_of(row);
    if (idx < 0) return;
    if (col == 0) {
        rows_[static_cast<std::size_t>(idx)].entry->focus(1);
        return;
    }
    // Remembered as a frame rather than an index, because finish() can run on_change, which may
    // alter the rows. The index is looked up again afterwards.
    QPointer<QFrame> following =
        idx + 1 < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(idx) + 1].frame : nullptr;
    finish(row);
    if (!following) {
        add_row(std::nullopt, true, true);
    } else {
        const int at = index_of(following);
        if (at >= 0) rows_[static_cast<std::size_t>(at)].entry->focus(0);
    }
}

void PolygonView::left(QFrame* row) {
    // The focus outside the program's windows counts as no focus.
    QWidget* focused = QApplication::activeWindow() ? QApplication::focusWidget() : nullptr;
    if (!focused || !row->isAncestorOf(focused)) finish(row);
}

void PolygonView::finish(QFrame* row) {
    // Acts only for the row with an unfinished edit, so passing through untouched fields starts no
    // check. A row no longer in rows_ is ignored.
    if (!typing_ || typing_.data() != row || index_of(row) < 0) return;
    // Cleared before the check, because refresh() reorders crossing corners only while no row is
    // being typed in.
    typing_ = nullptr;
    pending_->stop();
    refresh();
}

// ---- checks

std::vector<MapPos> PolygonView::points() const {
    std::vector<MapPos> out;
    // Empty and half-filled rows are skipped, so a position in the result can be lower than the
    // row's number.
    for (const auto& r : rows_)
        if (auto v = r.entry->value()) out.push_back(*v);
    return out;
}

// The corners that count: reordered where the last check had to untangle them, otherwise as typed.
// save() stores these and mark_active() compares with them.
std::vector<MapPos> PolygonView::area() const { return fixed_ && !fixed_->empty() ? *fixed_ : points(); }

bool PolygonView::refresh_waiting() const { return pending_->isActive(); }

void PolygonView::changed(QFrame* typing) {
    // Until the check runs, area() returns the corners as typed, since a reordering found for the
    // old ones no longer applies. valid_ keeps the last verdict meanwhile, which is why save()
    // runs a waiting check first.
    typing_ = typing;
    fixed_.reset();
    // Starting a running timer begins its wait again. The wait is half the setting: 600 there
    // means 300 ms here.
    pending_->start(setting(cfg_, "panel.tuning_save_ms") / 2);
}

void PolygonView::refresh() {
    pending_->stop();  // this check answers any that waits
    std::vector<MapPos> pts = points();
    const std::optional<MapPos> city = city_->value();
    // Numbers, from 1, of the rows with something typed that does not yet make a point. Wholly
    // empty rows are not counted and do not hinder a valid area.
    std::vector<int> half;
    for (std::size_t k = 0; k < rows_.size(); ++k)
        if (!rows_[k].entry->value() && !rows_[k].entry->empty()) half.push_back(static_cast<int>(k) + 1);
    // No corners count as no problems, so the status shows the starting hint rather than an error.
    std::vector<std::string> problems = pts.empty() ? std::vector<std::string>{} : bot::polygon_problems(exact(pts));
    std::map<std::pair<int, int>, int> number;
    // Numbers count filled rows only: with row 2 empty, the corner in row 3 gets number 2. For a
    // point entered twice the later number wins.
    for (std::size_t k = 0; k < pts.size(); ++k) number[{pts[k].x, pts[k].y}] = static_cast<int>(k) + 1;
    fixed_.reset();
    std::vector<int> labels;
    std::optional<std::string> note;
    const bool crossing = std::find(problems.begin(), problems.end(), bot::kSelfIntersect) != problems.end();
    // A half-typed row or one still being edited can cross only for the moment; reordering then
    // would shuffle corners under the user's hands.
    if (crossing && half.empty() && !typing_) {
        if (const auto untangled = bot::untangle(exact(pts))) {
            std::vector<MapPos> fixed;
            for (const auto& p : *untangled) fixed.push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
            // Corners 1 (0,0), 2 (10,10), 3 (10,0) and 4 (0,10) cross. If untangle() returns them
            // as (0,0), (10,0), (10,10), (0,10), the labels are 1, 3, 2, 4 and the note says
            // "1-3-2-4". The rows themselves keep the typed order.
            for (const auto& p : fixed) labels.push_back(number[{p.x, p.y}]);
            note = t("poly.reordered", {{"order", join_numbers(labels)}});
            // fixed_ takes its copy first, because the next line moves the vector into pts.
            fixed_ = fixed;
            pts = std::move(fixed);
            // Checked anew, as the earlier list described the crossing order.
            problems = bot::polygon_problems(exact(pts));
        }
    }
    const bot::Cover cells = area_cells(cfg_, pts, city);
    const bool ok = pts.size() >= 3 && problems.empty() && half.empty() && !cells.empty();
    // Below three corners the flag is true as well, so an area just begun is not passed on as a
    // faulty one.
    radar_->draw(pts, city, cells, cell_, ok || pts.size() < 3, labels);
    // Set before update_save(), which reads it; likewise fixed_ is settled before mark_active()
    // compares the corners.
    valid_ = ok;
    update_save();
    mark_active();

    std::string msg;
    std::string kind;
    // The order of the branches is the order of importance: a half-filled row hides the other
    // messages, and the success text is reached only when ok holds.
    if (!half.empty()) {
        msg = t("poly.err_half", {{"n", half.front()}});
        kind = "warn";
    } else if (pts.empty()) {
        msg = t("poly.hint_start");
        kind = "info";
    } else if (problems == std::vector<std::string>{std::string(bot::kSelfIntersect)} && typing_) {
        msg = t("poly.err_cross_typing");
        kind = "warn";
    } else if (!problems.empty()) {
        // Only the first problem is named, and it forms the locale key. Too few corners is a
        // warning, as the user may simply not be done.
        msg = t("poly.err_" + problems.front());
        kind = problems.front() == bot::kTooFew ? "warn" : "err";
    } else if (cells.empty()) {
        msg = t("poly.err_no_cells");
        kind = "err";
    } else {
        msg = t("poly.ok", {{"corners", pts.size()}, {"cells", cells.size()}});
        kind = "ok";
        if (note) msg += "\n" + *note;
        const double minutes = tour_minutes(cfg_, cells.size());
        if (tour_too_long(cfg_, minutes)) {
            // Drawn once and kept while the tour stays too long, so the text does not change with
            // each edit. A tour within the limit drops it, and the next long one draws again.
            if (!joke_) joke_ = random_joke();
            kind = "warn";
            msg += "\n\n" + t("poly.joke_" + std::to_string(*joke_), {{"time", fmt_minutes(minutes)}}) + "\n" +
                   t("poly.too_long", {{"ttl", fmt_minutes(core::real_value(cfg_.get("spiral.memory_ttl_min")))}});
        } else {
            joke_.reset();
            msg += "\n" + t("poly.tour", {{"time", fmt_minutes(minutes)}});
        }
        if (!city) msg += "\n" + t("poly.no_city");
    }
    status_kind_ = kind;
    for (const auto& k : kKinds) {
        if (k.name != kind) continue;
        status_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; }")
                                   .arg(hex(k.text), hex(k.fill))
                                   .arg(d_.px(8)));
    }
    status_->setText(QString::fromStdString(msg));
    // Runs at the end of every check, also for an invalid area, and passes the reordered corners
    // where there are any.
    report("on_change", [&] { on_change_(pts, city); });
}

void PolygonView::clear() {
    // Only the corners go; the city, the name and the saved list stay. The check follows through
    // add_row() once the timer fires.
    drop_rows();
    add_row(std::nullopt, true, true);
}

void PolygonView::close_view() {
    // A last edit still waiting is checked here, so on_change reports it before on_close. Without
    // an active row the corners may also be reordered.
    if (pending_->isActive() || typing_) {
        typing_ = nullptr;
        refresh();
    }
    report("on_close", [&] { on_close_(); });
}

void PolygonView::report(const char* what, const std::function<void()>& call) {
    run_guarded(std::string(kWhere) + " " + what, call);
}

// ---- saved areas

QPushButton* PolygonView::saved_delete(int n) const { return saved_row(n)->findChild<QPushButton*>("delete"); }

// Reads the property mark_active() sets, so it answers for the last marking.
bool PolygonView::saved_marked(int n) const { return saved_row(n)->property("marked").toBool(); }

void PolygonView::build_saved() {
    QWidget* inner = saved_list_->inner();
    auto* layout = static_cast<QVBoxLayout*>(inner->layout());
    // takeAt() hands over the layout item but not its widget, so each is deleted on its own. The
    // closing stretch has no widget and only its item goes.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // a delete button may be the sender of this very call
        }
        delete item;
    }
    // The old frames are on their way out, and mark_active() must not touch them.
    saved_rows_.clear();
    const Design& d = d_;
    if (saved_.empty()) {
        QLabel* empty = label(inner, t("poly.saved_empty"), 12, FAINT);
        empty->setWordWrap(true);
        // Wrapped at 260, with 10 of padding round it.
        empty->setMaximumWidth(d.px(260) + 2 * d.px(10));
        empty->setContentsMargins(d.px(10), d.px(10), d.px(10), d.px(10));
        layout->addWidget(empty);
        layout->addStretch(1);
        saved_list_->refresh();
        return;
    }
    const int thumb_size = setting(cfg_, "manual.thumb_size");
    for (std::size_t n = 0; n < saved_.size(); ++n) {
        const SavedArea& area = saved_[n];
        auto* frame = new QFrame(inner);
        frame->setObjectName("SavedRow");
        frame->setCursor(Qt::PointingHandCursor);
        auto* g = new QGridLayout(frame);
        g->setContentsMargins(0, 0, d.px(6), 0);
        g->setHorizontalSpacing(0);
        g->setVerticalSpacing(0);
        g->setColumnStretch(1, 1);
        // The box round the corners starts from the first one, or from 0 for an area without
        // corners. The row shows its centre: x from 100 to 300 gives 200.
        int min_x = area.points.empty() ? 0 : area.points.front().x, max_x = min_x;
        int min_y = area.points.empty() ? 0 : area.points.front().y, max_y = min_y;
        for (const auto& p : area.points) {
            min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        }
        const std::string meta = t("poly.saved_meta", {{"corners", area.points.size()},
                                                       {"x", whole((min_x + max_x) / 2.0).value_or(0)},
                                                       {"y", whole((min_y + max_y) / 2.0).value_or(0)}});
        auto* thumb = new Thumb(frame, thumb_size, area.points);
        thumb->setCursor(Qt::PointingHandCursor);
        auto* thumb_box = new QVBoxLayout();
        thumb_box->setContentsMargins(d.px(6), d.px(6), d.px(6), d.px(6));
        thumb_box->addWidget(thumb);
        g->addLayout(thumb_box, 0, 0, 2, 1);
        // A narrow column shortens a long name (the whole name its tool tip)
        // and breaks the corner count into lines.
        auto* name = new ElidedLabel(QString::fromStdString(area.name), frame);
        name->setObjectName("name");
        name->setFont(d.font(13, true));
        set_label_colors(*name, TEXT);
        g->addWidget(name, 0, 1, Qt::AlignBottom);
        QLabel* meta_label = label(frame, meta, 11, MUTED);
        meta_label->setWordWrap(true);
        g->addWidget(meta_label, 1, 1, Qt::AlignTop);
        // The index is captured by value. It stays right because save() and remove_saved() rebuild
        // the rows after changing saved_. The delete button has no hook, so pressing it does not
        // load the area.
        for (QWidget* w : std::initializer_list<QWidget*>{frame, thumb, name, meta_label})
            hook(w, QEvent::MouseButtonPress, [this, n] { load(n); });
        auto* del = button(frame, QString::fromUtf8(kRemove), {"", RED_BG, "", FAINT, "", 8}, d, d.font(12, true));
        del->setObjectName("delete");
        del->setFixedSize(d.px(28), d.px(28));
        connect(del, &QPushButton::clicked, this, guarded(kWhere, [this, del, n] { remove_saved(del, n); }));
        auto* del_box = new QHBoxLayout();
        del_box->setContentsMargins(d.px(4), 0, 0, 0);
        del_box->addWidget(del);
        g->addLayout(del_box, 0, 2, 2, 1);
        layout->addWidget(frame);
        saved_rows_.push_back({frame, n});
    }
    layout->addStretch(1);
    saved_list_->refresh();
    mark_active();
}

void PolygonView::mark_active() {
    const std::vector<MapPos> now = area();
    for (const auto& row : saved_rows_) {
        // Equal means the same corners in the same order: the same shape begun at another corner
        // is not marked, and two saved areas with equal corners both are.
        const bool marked = saved_[row.index].points == now;
        row.frame->setProperty("marked", marked);
        row.frame->setStyleSheet(
            QStringLiteral("QFrame#SavedRow { background: %1; border: %3px solid %2; border-radius: %4px; }")
                .arg(hex(SURFACE), hex(marked ? RUBY : BORDER))
                .arg(std::max(1, d_.px(1)))
                .arg(d_.px(10)));
    }
}

void PolygonView::update_save() {
    // A name of nothing but spaces counts as empty, just as in save().
    btn_save_->setEnabled(valid_ && !core::trim_space(name_->text().toStdString()).empty());
}

void PolygonView::say(const std::string& text, std::string_view color) { set_label(*save_msg_, text, color); }

void PolygonView::save() {
    // A change still waiting for its check must not be saved unchecked.
    if (pending_->isActive() || typing_) {
        typing_ = nullptr;
        refresh();
    }
    const std::string name = core::trim_space(name_->text().toStdString());
    const std::vector<MapPos> corners = area();
    // Tested after the check above, which may have turned valid_ either way.
    if (!valid_ || name.empty()) return;
    // A name differing only in case counts as the same area: saving "north" over "North" replaces
    // its corners and takes the new spelling.
    const std::string folded = core::fold_case(name);
    const auto same = std::find_if(saved_.begin(), saved_.end(),
                                   [&](const SavedArea& a) { return core::fold_case(a.name) == folded; });
    if (same != saved_.end()) {
        same->name = name;
        same->points = corners;
        say(t("poly.saved_upd", {{"name", name}}), GREEN_TEXT);
    } else {
        const int limit = setting(cfg_, "manual.max_saved");
        // Tested only for a new name, so an existing area can still be overwritten when the list
        // is full. On a full list nothing changes and on_saved is not called.
        if (static_cast<int>(saved_.size()) >= limit) {
            say(t("poly.saved_full", {{"n", saved_.size()}}), AMBER);
            return;
        }
        saved_.push_back({name, corners});
        say(t("poly.saved_new", {{"name", name}}), GREEN_TEXT);
    }
    report("on_saved", [&] { on_saved_(saved_); });
    build_saved();
}

void PolygonView::load(std::size_t index) {
    if (index >= saved_.size()) return;
    // A copy, so the corners and the name stay as they are while the calls below run callbacks.
    const SavedArea area = saved_[index];
    drop_rows();
    for (const auto& corner : area.points) add_row(corner, false);
    // Triggers update_save() with the verdict on the previous corners; the refresh() at the end
    // puts the button right.
    name_->setText(QString::fromStdString(area.name));
    say(t("poly.loaded", {{"name", area.name}}), MUTED);
    refresh();
}

void PolygonView::remove_saved(QPushButton* del, std::size_t index) {
    const Design& d = d_;
    // The first click only turns the button into a question; a second one while it still shows the
    // question falls through to the deletion below.
    if (del->text() == QString::fromUtf8(kRemove)) {
        const QString ask = qs(t("poly.del_confirm"));
        del->setText(ask);
        // 56 wide, or wider where the question needs it: the style's padding
        // and border on both sides, and a little air.
        const int need = del->fontMetrics().horizontalAdvance(ask) + 2 * (d.px(6) + std::max(1, d.px(1))) + d.px(4);
        // At scale 1 a question 40 pixels wide needs 40 + 2 * (6 + 1) + 4 = 58 and gets 58; one of
        // 30 needs 48 and gets 56.
        del->setFixedWidth(std::max(d.px(56), need));
        del->setStyleSheet(button_style(Look{RED_BG, RED_BG, "", RED_TEXT, "", 8}, d));
        QPointer<QPushButton> self(del);
        // Without a second click in time the button turns back. As the timer's context it cancels
        // the call when deleted, and d is captured by value, so the callback needs nothing of the
        // view.
        QTimer::singleShot(setting(cfg_, "manual.delete_confirm_ms"), del, guarded(kWhere, [self, d] {
                               if (!self) return;
                               self->setText(QString::fromUtf8(kRemove));
                               self->setFixedWidth(d.px(28));
                               self->setStyleSheet(button_style(Look{"", RED_BG, "", FAINT, "", 8}, d));
                           }));
        return;
    }
    if (index >= saved_.size()) return;
    // Copied before the erase, because the message below still needs it.
    const std::string name = saved_[index].name;
    saved_.erase(saved_.begin() + static_cast<std::ptrdiff_t>(index));
    say(t("poly.deleted", {{"name", name}}), MUTED);
    report("on_saved", [&] { on_saved_(saved_); });
    // Makes the rows anew, so that their indices match the shortened list. The clicked button is
    // among those removed, which is why build_saved() defers the deletion.
    build_saved();
}

}  // namespace zelto::ui
