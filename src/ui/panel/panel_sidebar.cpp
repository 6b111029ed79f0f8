// The sidebar: the control card, the settings card and the view buttons, with
// the helpers that keep the settings card in step with the run choices.
#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/i18n.hpp"
#include "core/values.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/minutes.hpp"
#include "ui/panel/panel.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// A command hook called with a text, when it is set.
auto hook(const std::function<void(const std::string&)>& f) {
    // Holds the hook by reference and tests it at each call, so a hook that is set or replaced
    // after the widgets were built still takes effect. The function passed in has to outlive the
    // returned callable; a temporary would leave it dangling.
    return [&f](const std::string& text) {
        if (f) f(text);
    };
}

// Each arg call fills the lowest numbered places still open, wherever they stand in the text: the
// two colours go to %1 and %2, the two lengths to %3 and %4, the next colours to %5 and %6, then
// the font size to %7 and the button's width to %8. A new value has to keep to this order.
QString combo_style(const Design& d, int font_px) {
    // The list drops below its box (a list over the box would let the box's
    // text show through its entries); the highlighted entry keeps the text colour.
    return QStringLiteral(
               "QComboBox { background: %1; color: %2; border: none; border-radius: %3px; padding: 0 %4px; "
               "font-size: %7px; combobox-popup: 0; }"
               "QComboBox:disabled { color: %5; }"
               "QComboBox::drop-down { background: %6; width: %8px; border-top-right-radius: %3px; "
               "border-bottom-right-radius: %3px; }"
               "QComboBox::drop-down:hover { background: %5; }"
               "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
               "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %6; "
               "selection-color: %2; border: none; outline: none; }"
               // A list longer than its room shows that it scrolls: a handle
               // that stands out from the list.
               "QComboBox QAbstractItemView QScrollBar::handle:vertical { background: %5; }"
               "QComboBox QAbstractItemView QScrollBar::handle:vertical:hover { background: %2; }")
        .arg(qs(SURFACE_2), qs(TEXT))
        .arg(d.px(8))
        .arg(d.px(8))
        .arg(qs(FAINT), qs(BORDER))
        .arg(font_px)
        .arg(d.px(22));
}

// An option menu whose arrow button shows its arrow: the style sheet gives
// the button its colours, the chevron is drawn here. Its opened list writes in
// the box's font, shows its scroll bar when it scrolls, and is as wide as its
// widest entry where the box is narrower.
class Dropdown : public QComboBox {
public:
    // The box takes over the list view given to it. The design is copied, so the menu does not
    // depend on the caller's object staying alive.
    Dropdown(QWidget* parent, const Design& d) : QComboBox(parent), design_(d) { setView(new QListView(this)); }

    // The list is widened after the base class has shown it, because only then do its window and
    // its viewport have the sizes the sum below needs.
    void showPopup() override {
        QAbstractItemView* list = view();
        // The list lives in a window of its own, which takes the program's
        // font, not the box's.
        list->setFont(font());
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // No sideways scrolling is offered, so the popup itself has to be made wide enough for its
        // longest entry.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QComboBox::showPopup();
        QWidget* popup = list->window();
        // Without a window of its own the list sits in the panel's window, and the resizing below
        // would then change that one.
        if (popup == window()) return;
        const QFontMetrics fm(font());
        int widest = 0;
        for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
        // An entry's text is drawn with this margin on its left and on its right, hence the
        // doubling.
        const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        // The last part is what surrounds the entries, such as the frame and a scroll bar. With a
        // widest text of 180, a margin of 6, a popup of 150 and a viewport of 140, the need is
        // 196.
        const int need = widest + margin + (popup->width() - list->viewport()->width());
        if (need <= popup->width()) return;
        QRect place = popup->geometry();
        place.setWidth(need);
        // Wider than its box, the list still stays on the box's screen.
        if (const QScreen* on = screen()) {
            const QRect room = on->availableGeometry();
            // The right edge is put in place first and the left one last, so a list wider than the
            // screen still shows the beginning of its entries. Both moves keep the width.
            if (place.right() > room.right()) place.moveRight(room.right());
            if (place.left() < room.left()) place.moveLeft(room.left());
        }
        popup->setGeometry(place);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class draws the box first; the arrow and the focus frame are then painted over
        // it.
        QComboBox::paintEvent(event);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // The style is asked where the arrow button lies, so the chevron stays in its middle
        // whatever width the style sheet gives it.
        const QRectF box = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
        const double half = design_.px(4), drop = design_.px(2) + 0.5;
        const QPointF c = box.center();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The line grows with the scale but is never thinner than 1.5: scale 2 gives 3.2, while
        // scale 0.5 would give 0.8 and is raised.
        QPen pen(qcolor(isEnabled() ? TEXT : FAINT), std::max(1.5, design_.scale * 1.6));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // Three points make the chevron. Around a centre of 100, 15 with half 4 and drop 2.5 they
        // are 96, 12.5 then 100, 17.5 and 104, 12.5; y grows downwards, so the tip points down.
        p.drawPolyline(QPolygonF{{c.x() - half, c.y() - drop}, {c.x(), c.y() + drop}, {c.x() + half, c.y() - drop}});
        // The style sheet's box draws no focus: the buttons' frame, from the
        // same style, shows where the keyboard is (only after Tab, as theirs).
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.backgroundColor = qcolor(SURFACE_2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }

private:
    Design design_;
};

// The key named by safety.kill_key as printed on a keyboard ("F12").
std::string key_caption(const std::string& key) {
    // Spaces are cut and letters raised, so " f12 " becomes "F12". The unsigned char in the lambda
    // keeps bytes above 127 from reaching toupper as negative numbers, which it does not accept.
    std::string caption = core::trimmed(key);
    std::transform(caption.begin(), caption.end(), caption.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return caption;
}

// Lays its widgets side by side from the left, each as wide as it asks plus
// an equal share of the row's width beyond (or short of) what they ask
// together: a box layout would make widgets of equal stretch equally wide.
class ShareLayout : public QLayout {
public:
    ShareLayout(QWidget* parent, int spacing) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(spacing);
    }
    // A QLayout subclass has to delete its own items. The call names its class because a virtual
    // call would not reach further than this class here anyway. The widgets themselves belong to
    // their parent and are not deleted with the items.
    ~ShareLayout() override {
        while (QLayoutItem* item = ShareLayout::takeAt(0)) delete item;
    }
    ShareLayout(const ShareLayout&) = delete;
    ShareLayout& operator=(const ShareLayout&) = delete;

    // Reached through addWidget, which wraps the widget in an item; from here on the layout owns
    // that item.
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // Qt walks a layout by counting up until it gets a null pointer, so an index past the end has
    // to answer with one and must not fail.
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    // Hands the item over to the caller, who then has to delete it. The later items move down by
    // one, which is why the destructor can keep taking index 0.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    QSize sizeHint() const override {
        return total([](const QLayoutItem* item) { return item->sizeHint(); });
    }
    QSize minimumSize() const override {
        return total([](const QLayoutItem* item) { return item->minimumSize(); });
    }
    // Items that ask for 60 and 90 with a spacing of 4 ask for 154 together. In a row of 170 there
    // are 16 left over, so each gets 8 more and they become 68 and 98 wide.
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        // Also keeps the share below from being divided by zero.
        if (items_.empty()) return;
        const int n = count();
        // Negative when the row is narrower than the items ask for; the shares then take width
        // away.
        const int extra = rect.width() - sizeHint().width();
        int x = rect.x();
        for (int i = 0; i < n; ++i) {
            QLayoutItem* item = items_[static_cast<std::size_t>(i)];
            // The share rounded down, the pixels left over to the first ones.
            const int share = floor_div(extra, n) + (i < extra - floor_div(extra, n) * n ? 1 : 0);
            // An item is never made narrower than its minimum. When the minimums do not fit, the
            // row runs over its right edge and does not squeeze them further.
            const int width = std::max(item->minimumSize().width(), item->sizeHint().width() + share);
            item->setGeometry(QRect(x, rect.y(), width, rect.height()));
            x += width + spacing();
        }
    }

private:
    // Adds up the widths and takes the greatest height. size_of chooses whether the hints or the
    // minimums are measured, so both follow the same rule. The margins are left out because the
    // constructor sets them to zero.
    template <class SizeOf>
    QSize total(SizeOf size_of) const {
        // There is one gap fewer than there are items; the lower bound keeps an empty layout from
        // getting a negative width.
        QSize sum(spacing() * std::max(0, count() - 1), 0);
        for (const QLayoutItem* item : items_) {
            const QSize s = size_of(item);
            sum = {sum.width() + s.width(), std::max(sum.height(), s.height())};
        }
        return sum;
    }

    std::vector<QLayoutItem*> items_;
};

// Makes a row with a grid of its own and puts it in column 0 of the given grid, so the columns of
// one row do not affect those of another. The row's first column takes the spare width, which
// pushes a widget in column 1 to the right edge.
QWidget* plain_row(QWidget* parent, QGridLayout* grid, int row, int left, int top, int right, int bottom) {
    auto* frame = new QWidget(parent);
    auto* box = new QGridLayout(frame);
    box->setContentsMargins(left, top, right, bottom);
    box->setHorizontalSpacing(0);
    box->setVerticalSpacing(0);
    box->setColumnStretch(0, 1);
    grid->addWidget(frame, row, 0);
    return frame;
}

// The cast is unchecked, so this may only be used on a widget whose layout is a QGridLayout, as
// plain_row makes them.
QGridLayout* grid_of(QWidget* w) { return static_cast<QGridLayout*>(w->layout()); }

// What a control shows never touches what stands beside it in its row.
int apart(const Design& d) { return std::max(2, d.px(2)); }

// The width a row of the settings card has inside the card: the sidebar's
// 290 less the card's border and its 18 on each side, in pixels.
int card_room(const Design& d) { return d.px(290) - 2 * std::max(1, d.px(1)) - 2 * d.px(18); }

}  // namespace

// Adds a row with a label on the left and a menu on the right, and returns the menu. The width is
// in design units, while the wrap length of the label is worked out from what the menu leaves
// free. The row itself can be reached as the menu's parent, which build_sidebar relies on to hide
// it.
QComboBox* Panel::option_row(Card* card, int row, const std::string& label, const std::string& value,
                             std::function<void(const std::string&)> command, const std::vector<std::string>& values,
                             int width) {
    const Design& d = design_;
    QWidget* frame = plain_row(card, card->grid(), row, d.px(18), d.px(10), d.px(18), 0);
    grid_of(frame)->setHorizontalSpacing(apart(d));
    // A label longer than the room beside its menu breaks into lines instead
    // of pushing the menu out of the card.
    // The wrapped label asks for one pixel more than its wrap length.
    const int wrap = card_room(d) - d.px(width) - apart(d) - 1;
    grid_of(frame)->addWidget(make_wrapped(frame, label, MUTED, d.font(12), wrap), 0, 0,
                              Qt::AlignLeft | Qt::AlignVCenter);
    auto* menu = new Dropdown(frame, d);
    // An empty list of values stands for the ring choices, so the two ring rows need not pass
    // them.
    for (const std::string& v : values.empty() ? rings_choices_ : values) menu->addItem(qs(v));
    menu->setFont(d.font(13, true));
    menu->setStyleSheet(combo_style(d, d.px(13)));
    menu->setFixedSize(d.px(width), d.px(30));
    const int at = menu->findText(qs(value));
    if (at >= 0)
        menu->setCurrentIndex(at);
    else
        menu->setEditText(qs(value));
    // activated is emitted only when the user picks an entry, not when code changes the index. The
    // handlers can therefore correct a menu without being called again. The command is copied into
    // the connection, as the parameter is gone once this returns.
    connect(menu, &QComboBox::activated, this,
            guarded("option", [menu, command](int) { command(menu->currentText().toStdString()); }));
    grid_of(frame)->addWidget(menu, 0, 1, Qt::AlignRight);
    return menu;
}

// Builds the cards from top to bottom, and the order matters in places: show_scan needs the ring
// rows, the area row and the note, game_label needs game_langs_, and refresh_monitors needs the
// monitor menu and the hint below it.
void Panel::build_sidebar(QWidget* body, QGridLayout* body_grid) {
    const Design& d = design_;
    const core::Section panel(cfg_, "panel");
    w_.side = new QWidget(body);
    // The cards take 290, and the 18 added here is the right margin set on the grid below.
    // card_room counts on the same 290, so the two have to change together.
    w_.side->setFixedWidth(d.px(290) + d.px(18));
    body_grid->addWidget(w_.side, 0, 0);
    auto* side = new QGridLayout(w_.side);
    side->setContentsMargins(0, 0, d.px(18), 0);
    side->setHorizontalSpacing(0);
    side->setVerticalSpacing(0);
    side->setColumnStretch(0, 1);
    // The row of the bottom buttons takes all spare height, which keeps the two cards together at
    // the top.
    side->setRowStretch(2, 1);

    // A: the control card.
    auto* control = new Card(w_.side, d, t("card.control"));
    side->addWidget(control, 0, 0);
    w_.btn_start =
        make_button(control, t("btn.start"), d.font(15, true), button_style(GREEN, GREEN_HOVER, "#06140b", d.px(12)));
    w_.btn_start->setFixedHeight(d.px(50));
    // The hook is looked up when the button is clicked, so it may be set after the sidebar has
    // been built. The other buttons here do the same.
    connect(w_.btn_start, &QPushButton::clicked, this, guarded("start", [this] {
                if (on_start) on_start();
            }));
    QWidget* start_box = plain_row(control, control->grid(), 1, d.px(18), d.px(12), d.px(18), d.px(8));
    grid_of(start_box)->addWidget(w_.btn_start, 0, 0);

    QWidget* pair = plain_row(control, control->grid(), 2, d.px(18), 0, d.px(18), d.px(8));
    QGridLayout* pair_grid = grid_of(pair);
    // The second column takes the spare width, so the end button fills what the pause button
    // leaves.
    pair_grid->setColumnStretch(1, 1);
    pair_grid->setHorizontalSpacing(d.px(10));
    // The colours given here last only until the first snapshot: render_values then sets the style
    // and the enabled state of both buttons.
    w_.btn_stop = make_button(pair, t("btn.pause"), d.font(14, true),
                              button_style({}, AMBER_BG, AMBER, d.px(12), AMBER, std::max(1, d.px(1))));
    w_.btn_end = make_button(pair, t("btn.end"), d.font(14, true),
                             button_style({}, RED_BG, RED_TEXT, d.px(12), RED, std::max(1, d.px(1))));
    for (QPushButton* b : {w_.btn_stop, w_.btn_end}) {
        b->setFixedHeight(d.px(44));
        b->setMinimumWidth(d.px(100));
    }
    pair_grid->addWidget(w_.btn_stop, 0, 0);
    pair_grid->addWidget(w_.btn_end, 0, 1);
    connect(w_.btn_stop, &QPushButton::clicked, this, guarded("stop", [this] {
                if (on_stop) on_stop();
            }));
    connect(w_.btn_end, &QPushButton::clicked, this, guarded("end", [this] {
                if (on_end) on_end();
            }));

    QWidget* brake = plain_row(control, control->grid(), 3, d.px(18), 0, d.px(18), d.px(14));
    const core::Section safety(cfg_, "safety");
    w_.brake_key = make_label(brake, key_caption(safety.text("kill_key")), TEXT, d.mono(11));
    w_.brake_key->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 0 %4px; }")
            .arg(qs(TEXT), qs(SURFACE_2))
            .arg(d.px(6))
            .arg(d.px(5)));
    w_.brake_key->setFixedHeight(d.px(22));
    // The mouse corner is named only while it really stops the bot.
    w_.brake_hint = make_wrapped(brake, t(safety.flag("corner_brake") ? "ctl.brake_hint" : "ctl.brake_key_hint"), FAINT,
                                 d.font(11), d.px(200));
    w_.brake_hint->setContentsMargins(d.px(8), 0, 0, 0);
    grid_of(brake)->addWidget(w_.brake_key, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid_of(brake)->addWidget(w_.brake_hint, 0, 1);
    // plain_row lets the first column grow. Here that is turned round, so the key keeps its own
    // width and the hint gets the rest.
    grid_of(brake)->setColumnStretch(0, 0);
    grid_of(brake)->setColumnStretch(1, 1);

    // B: the settings card.
    auto* card = new Card(w_.side, d, t("card.settings"));
    // The box around the card only adds the gap above it, as the grid itself has no vertical
    // spacing.
    auto* card_box = new QWidget(w_.side);
    auto* card_col = new QVBoxLayout(card_box);
    card_col->setContentsMargins(0, d.px(14), 0, 0);
    card_col->addWidget(card);
    side->addWidget(card_box, 1, 0);

    // Emptied first, so building the sidebar again does not leave labels of an earlier language
    // behind. The pairs made here are what choose_mode uses to get from a label back to its value.
    mode_labels_.clear();
    std::vector<std::string> mode_texts;
    for (std::string_view value : MODES) {
        mode_labels_.emplace_back(t("mode." + std::string(value)), std::string(value));
        mode_texts.push_back(mode_labels_.back().first);
    }
    // The control works with the labels alone and reports the pressed one to the hook. For that
    // reason the current mode is also set by its translated label in the next step.
    w_.mode = new Segmented(card, d, mode_texts, hook(on_mode));
    w_.mode->set(t("mode." + settings_.mode));
    QWidget* mode_box = plain_row(card, card->grid(), 1, d.px(18), d.px(12), d.px(18), d.px(4));
    grid_of(mode_box)->addWidget(w_.mode, 0, 0);
    w_.mode_hint =
        make_wrapped(card, t("mode_hint." + settings_.mode), FAINT, d.font(11), std::min(d.px(254), card_room(d)));
    w_.mode_hint->setContentsMargins(d.px(18), 0, d.px(18), 0);
    card->grid()->addWidget(w_.mode_hint, 2, 0);

    QWidget* scan_group = plain_row(card, card->grid(), 3, d.px(18), d.px(14), d.px(18), 0);
    grid_of(scan_group)->addWidget(make_label(scan_group, t("set.scan"), TEXT, d.font(13, true)), 0, 0, Qt::AlignLeft);
    scan_labels_.clear();
    std::vector<std::string> scan_texts;
    // The same pairing as for the modes; choose_scan reads it to get the value.
    for (std::string_view value : SCANS) {
        scan_labels_.emplace_back(t("scan." + std::string(value)), std::string(value));
        scan_texts.push_back(scan_labels_.back().first);
    }
    w_.scan = new Segmented(scan_group, d, scan_texts, hook(on_scan));
    w_.scan->set(t("scan." + settings_.scan));
    auto* scan_box = new QWidget(scan_group);
    auto* scan_col = new QVBoxLayout(scan_box);
    scan_col->setContentsMargins(0, d.px(6), 0, 0);
    scan_col->addWidget(w_.scan);
    grid_of(scan_group)->addWidget(scan_box, 1, 0);
    // The configured wrap length is capped by the room in the card, so a large value cannot make
    // the sidebar wider.
    w_.scan_note = make_wrapped(scan_group, t("set.scan_note"), FAINT, d.font(11),
                                std::min(d.px(panel.integer("scan_note_wrap")), card_room(d)));
    w_.scan_note->setContentsMargins(0, d.px(6), 0, 0);
    grid_of(scan_group)->addWidget(w_.scan_note, 2, 0);

    // Both menus call the same hook, as the start and the maximum have to be checked against each
    // other.
    w_.rings = option_row(card, 4, t("set.rings"), std::to_string(settings_.rings), hook(on_rings));
    w_.rings_max = option_row(card, 5, t("set.rings_max"), std::to_string(settings_.rings_max), hook(on_rings));
    // The parent of each menu is the row that option_row made, so hiding it hides the label too.
    w_.rings_rows = {w_.rings->parentWidget(), w_.rings_max->parentWidget()};
    w_.area_row = new QWidget(card);
    auto* area = new QGridLayout(w_.area_row);
    area->setContentsMargins(d.px(18), d.px(10), d.px(18), 0);
    area->setColumnStretch(0, 1);
    area->setHorizontalSpacing(apart(d));
    // Never wider than the room its button leaves it.
    const int area_room = card_room(d) - d.px(110) - apart(d) - 1;
    w_.area_info =
        make_wrapped(w_.area_row, "", TEXT, d.font(12), std::min(d.px(panel.integer("area_info_wrap")), area_room));
    area->addWidget(w_.area_info, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    w_.btn_area = make_button(w_.area_row, t("set.area_edit"), d.font(12, true),
                              button_style(RUBY_BG, BORDER, TEXT, d.px(8), RUBY, std::max(1, d.px(1))));
    w_.btn_area->setFixedSize(d.px(110), d.px(30));
    connect(w_.btn_area, &QPushButton::clicked, this, guarded("area", [this] {
                if (open_polygon) open_polygon();
            }));
    area->addWidget(w_.btn_area, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    // Covers rows 4 and 5, where the two ring rows already are. They share the place because
    // show_scan shows either the ring rows or this one.
    card->grid()->addWidget(w_.area_row, 4, 0, 2, 1);
    // Called here because everything it switches now exists; before this call the ring rows and
    // the area row would lie on each other.
    show_scan();

    game_langs_.clear();
    // The name and the ready mark may be missing and then become an empty name and not ready,
    // while the code is read as a required entry. The list keeps the order of the configuration,
    // which is also the order in the menu.
    for (const core::Json& entry : cfg_.get("panel.game_languages")) {
        LanguageEntry lang{core::text_value(entry.at("code")),
                           entry.contains("name") ? core::text_value(entry["name"]) : std::string(),
                           entry.contains("ready") && core::truthy(entry["ready"])};
        // A code that appears twice keeps its first place in the list but takes the later entry's
        // data, so each code is held once.
        const auto same = std::find_if(game_langs_.begin(), game_langs_.end(),
                                       [&](const auto& held) { return held.first == lang.code; });
        if (same != game_langs_.end())
            same->second = lang;
        else
            game_langs_.emplace_back(lang.code, lang);
    }
    // Filled only after the language list is complete, because game_label looks the code up there.
    // The pairs let choose_game_language get back from the label to the code.
    game_labels_.clear();
    std::vector<std::string> game_texts;
    for (const auto& [code, entry] : game_langs_) {
        game_labels_.emplace_back(game_label(code), code);
        game_texts.push_back(game_labels_.back().first);
    }
    w_.game_lang = option_row(card, 6, t("set.game_language"), game_label(game_language()), hook(on_game_language),
                              game_texts, 150);

    QWidget* mon_head = plain_row(card, card->grid(), 7, d.px(18), d.px(12), d.px(18), d.px(4));
    grid_of(mon_head)->addWidget(make_label(mon_head, t("set.monitor"), MUTED, d.font(12)), 0, 0,
                                 Qt::AlignLeft | Qt::AlignVCenter);
    w_.btn_identify =
        make_button(mon_head, t("set.identify"), d.font(11, true), button_style(SURFACE_2, BORDER, TEXT, d.px(8)));
    w_.btn_identify->setFixedSize(d.px(64), d.px(24));
    connect(w_.btn_identify, &QPushButton::clicked, this, guarded("identify", [this] {
                if (identify_monitors) identify_monitors();
            }));
    grid_of(mon_head)->addWidget(w_.btn_identify, 0, 1, Qt::AlignRight);
    QWidget* mon_box = plain_row(card, card->grid(), 8, d.px(18), 0, d.px(18), 0);
    // Starts with the automatic entry alone; refresh_monitors empties the menu and fills it with
    // the monitors found.
    w_.monitor_menu = new Dropdown(mon_box, d);
    w_.monitor_menu->setObjectName(QStringLiteral("monitor_menu"));
    w_.monitor_menu->addItem(qs(t("monitor.auto")));
    w_.monitor_menu->setFont(d.font(12));
    w_.monitor_menu->setStyleSheet(combo_style(d, d.px(12)));
    // 254 wide whatever its entries say, but never wider than its row.
    w_.monitor_menu->setFixedSize(std::min(d.px(254), card_room(d)), d.px(30));
    connect(w_.monitor_menu, &QComboBox::activated, this, guarded("monitor", [this](int) {
                if (on_monitor) on_monitor(w_.monitor_menu->currentText().toStdString());
            }));
    grid_of(mon_box)->addWidget(w_.monitor_menu, 0, 0);
    // Has no text yet: update_monitor_hint writes both its text and its colour.
    w_.settings_hint = make_wrapped(card, "", FAINT, d.font(11), std::min(d.px(250), card_room(d)));
    w_.settings_hint->setContentsMargins(d.px(18), d.px(6), d.px(18), d.px(14));
    card->grid()->addWidget(w_.settings_hint, 9, 0);
    // Has to come after the menu and the hint above, as it writes to both.
    refresh_monitors();

    // C: the view buttons and the two links, at the column's bottom.
    auto* bottom = new QWidget(w_.side);
    auto* bottom_grid = new QGridLayout(bottom);
    bottom_grid->setContentsMargins(0, d.px(14), 0, 0);
    bottom_grid->setHorizontalSpacing(d.px(8));
    bottom_grid->setVerticalSpacing(d.px(6));
    // Holds pointers to the hooks and not copies, so a hook set after the building is found when
    // its button is clicked. An unset one makes the click do nothing.
    const std::array<std::pair<const char*, std::function<void()>*>, 3> views{{
        {"btn.settings", &open_settings},
        {"btn.history", &open_history},
        {"btn.tutorial", &open_tutorial},
    }};
    int column = 0;
    std::vector<WrapButton*> view_row;
    for (const auto& [key, command] : views) {
        // Three to a row: a long translation breaks into two lines in the
        // panel's font, never a smaller font or a clipped text.
        auto* b = new WrapButton(bottom, t(key), d.font(13, true),
                                 button_style(SURFACE, RUBY_BG, TEXT, d.px(12), BORDER, std::max(1, d.px(1))));
        b->setMinimumHeight(d.px(42));
        b->setMinimumWidth(d.px(60));
        // With the width ignored, the length of a text has no say in the layout, and the equal
        // stretch below makes the three columns equally wide.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(b, &QPushButton::clicked, this, guarded(key, [command] {
                    if (*command) (*command)();
                }));
        bottom_grid->addWidget(b, 0, column);
        bottom_grid->setColumnStretch(column++, 1);
        w_.view_buttons.push_back(b);
        view_row.push_back(b);
    }
    // One label that breaks would leave its neighbours looking misaligned.
    share_lines(view_row);
    auto* links = new QWidget(bottom);
    // The links are divided by what their texts need: a longer translation gets more of the row
    // than a short one.
    auto* link_row = new ShareLayout(links, apart(d));
    const std::array<std::tuple<const char*, std::string_view, std::function<void()>*>, 2> link_specs{{
        {"btn.report", MUTED, &open_report},
        {"btn.terms", FAINT, &open_terms},
    }};
    for (const auto& [key, color, command] : link_specs) {
        QPushButton* b = make_button(links, t(key), d.font(11), button_style({}, SURFACE_2, color, d.px(8)));
        b->setFixedHeight(d.px(26));
        // The low minimum lets ShareLayout make a link narrower than its hint when the row is too
        // short for both.
        b->setMinimumWidth(d.px(20));
        connect(b, &QPushButton::clicked, this, guarded(key, [command] {
                    if (*command) (*command)();
                }));
        link_row->addWidget(b);
        w_.links.push_back(b);
    }
    // Spans the three button columns, so the links have the whole width to share.
    bottom_grid->addWidget(links, 1, 0, 1, 3);
    side->addWidget(bottom, 2, 0, Qt::AlignBottom);
}

// ---- helpers of the run choices

std::string Panel::game_language() const { return core::text_value(cfg_.get("bot.game_language")); }

// The same text is used to fill the menu and to find an entry in it, so both have to go through
// here. A language that is not ready carries the "soon" mark after its name, and an unknown code
// is returned as it is.
std::string Panel::game_label(const std::string& code) const {
    const auto it =
        std::find_if(game_langs_.begin(), game_langs_.end(), [&](const auto& held) { return held.first == code; });
    if (it == game_langs_.end()) return code;
    const LanguageEntry& g = it->second;
    return g.ready ? g.name : g.name + " \u00b7 " + t("lang.soon");
}

// Shows either the ring rows or the area row with its note, judged by settings_.scan alone. Any
// scan other than "polygon" gets the rings. The area text is brought up to date only when it is
// about to be seen.
void Panel::show_scan() {
    const bool manual = settings_.scan == "polygon";
    for (QWidget* row : w_.rings_rows) row->setVisible(!manual);
    w_.area_row->setVisible(manual);
    w_.scan_note->setVisible(manual);
    if (manual) update_area_info();
}

// Counts the cells with the same call that start_pressed uses, so an area marked as bad here is
// also the one refused at the start. A tour that is too long only changes the wording and the
// colour.
void Panel::update_area_info() {
    const std::vector<MapPos>& pts = settings_.points;
    const std::size_t cells = area_cells(cfg_, pts, preview_city_).size();
    if (cells == 0) {
        // The tool tip may still hold the name of an area shown before.
        w_.area_info->setToolTip({});
        // Without points there is no area yet; with points but no cells the drawn one cannot be
        // used.
        w_.area_info->setText(qs(t(pts.empty() ? "set.area_none" : "set.area_bad")));
        set_label_colors(*w_.area_info, AMBER);
        return;
    }
    const double minutes = tour_minutes(cfg_, cells);
    const bool long_tour = tour_too_long(cfg_, minutes);
    const std::string time = fmt_minutes(minutes);
    std::string text =
        t("set.area_info", {{"corners", static_cast<int>(pts.size())}, {"cells", static_cast<int>(cells)}}) +
        " \u00b7 " + t(long_tour ? "set.area_tour_long" : "set.area_tour", {{"time", time}});
    // The saved area's name on a line of its own, shortened to the label
    // with its whole self as the tool tip.
    QString name;
    // The saved areas are searched for the same points, and the first match gives the name. An
    // area changed after saving matches none and is shown without a name.
    for (const SavedArea& area : saved_areas_) {
        if (area.points == pts) {
            name = qs(area.name);
            break;
        }
    }
    const QString shown = w_.area_info->fontMetrics().elidedText(name, Qt::ElideRight, w_.area_info->wrap());
    // The tool tip is set only when the name was really shortened; otherwise it would repeat what
    // the label shows.
    w_.area_info->setToolTip(shown == name ? QString() : name);
    // Only the name is shortened beforehand; the text below it may wrap. Without a name there is
    // no empty first line.
    w_.area_info->setText(name.isEmpty() ? qs(text) : shown + QLatin1Char('\n') + qs(text));
    set_label_colors(*w_.area_info, long_tour ? AMBER : TEXT);
}

// Reads the monitors again, rebuilds the menu and selects the saved one. monitors_ is replaced as
// well, so the layout checks that use it see the same list as the menu.
void Panel::refresh_monitors() {
    monitors_ = core::list_monitors(os_);
    mon_by_label_.clear();
    for (const core::Monitor& m : monitors_) {
        const std::string label = m.label();
        // Keeps one entry per label, since choose_monitor has nothing but the label to go by. When
        // two monitors share a label, the later one takes the place of the earlier.
        const auto same = std::find_if(mon_by_label_.begin(), mon_by_label_.end(),
                                       [&](const auto& held) { return held.first == label; });
        if (same != mon_by_label_.end())
            same->second = m;
        else
            mon_by_label_.emplace_back(label, m);
    }
    QComboBox* menu = w_.monitor_menu;
    // Emptying and refilling the menu does not emit activated, so the saved monitor is not
    // overwritten on the way.
    menu->clear();
    menu->addItem(qs(t("monitor.auto")));
    for (const auto& [label, m] : mon_by_label_) menu->addItem(qs(label));
    const std::string saved = core::lower_text(core::text_value(cfg_.get("window.monitor")));
    std::optional<core::Monitor> chosen;
    // Compares the device without regard to case and stops at the first match. chosen stays empty
    // for "auto" and for a monitor that is not connected.
    for (const core::Monitor& m : monitors_) {
        if (core::lower_text(m.device) == saved) {
            chosen = m;
            break;
        }
    }
    // findText gives -1 for a label it cannot find; this is raised to 0, the automatic entry.
    menu->setCurrentIndex(chosen ? std::max(0, menu->findText(qs(chosen->label()))) : 0);
    // The last argument separates two cases without a chosen monitor: "auto" is a normal choice,
    // while a named device that was not found is reported as missing.
    update_monitor_hint(chosen, core::trimmed(saved) != "auto" && !chosen);
}

// Picks one message, and the order of the cases is the order of importance: no usable layout, then
// the small layout, a missing monitor and, last, the monitor's scale. A missing monitor is thus
// not mentioned while the small layout is in use.
void Panel::update_monitor_hint(const std::optional<core::Monitor>& m, bool missing) {
    const core::Layout small = core::layouts(cfg_).second;
    std::optional<core::Layout> lay;
    // choose_display reports by an exception that no layout can be used. Here that is an answer
    // and not a failure, so it becomes an empty layout.
    try {
        lay = core::choose_display(cfg_, monitors_, std::nullopt).second;
    } catch (const WindowError&) {
        lay.reset();
    }
    const auto wh = [](const Size& s) { return core::i18n::Fields{{"w", s.width}, {"h", s.height}}; };
    std::string text;
    std::string_view color = FAINT;
    if (!lay && !m) {
        text = t("err.no_monitor_fits");
        color = RED_TEXT;
    } else if (!lay) {
        // Names the client size of the small layout, taken straight from the configuration because
        // no layout was chosen.
        text = t("mon_hint.small", wh(small.client));
        color = RED_TEXT;
    } else if (lay->name == "small" && lay->ready) {
        // The small layout was chosen and is ready, so this is a warning in amber. The same layout
        // when not ready is shown in red in the next case.
        text = t("mon_hint.small_mode", wh(lay->client));
        color = AMBER;
    } else if (lay->name == "small") {
        text = t("mon_hint.small_not_ready", wh(lay->client));
        color = RED_TEXT;
    } else if (missing) {
        text = t("mon_hint.missing");
        color = AMBER;
    } else if (!m) {
        text = t("mon_hint.auto");
    } else if (std::abs(m->scale - 1.0) > 0.01) {
        // Reached when the scale is more than 0.01 away from 1, so a tiny rounding difference does
        // not count. A scale of 1.25 is shown as 125.
        text = t("mon_hint.scale", {{"pct", round_half_even(m->scale * 100.0)}});
        color = AMBER;
    } else {
        text = t("mon_hint.ok");
    }
    w_.settings_hint->setText(qs(text));
    set_label_colors(*w_.settings_hint, color);
}

}  // namespace zelto::ui
