// The main window's build: title, header, body, main column, alert card and
// the language menu.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "ui/area/minimap.hpp"
#include "ui/kit/feed_box.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/loggers.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/panel/panel.hpp"
#include "ui/panel/panel_text.hpp"
#include "vision/imageio.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// Keeps the alert message's wrap width in step with the card's width.
class WrapWatch : public QObject {
public:
    // The card is the parent and deletes the watcher with itself; the message is only pointed to,
    // so it must live as long as the card. The scale comes as a function because it is read afresh
    // at each resize, not fixed at build time.
    WrapWatch(QFrame* card, WrapLabel* message, std::function<double()> scale)
        : QObject(card), message_(message), scale_(std::move(scale)) {
        card->installEventFilter(this);
    }

protected:
    // Returning false passes each event on, so the card still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // Event sizes are in device-independent pixels, while alert_wrap takes physical ones:
            // a width of 800 at ratio 1.5 is passed as 1200.
            const double physical =
                static_cast<QResizeEvent*>(event)->size().width() * static_cast<QWidget*>(watched)->devicePixelRatioF();
            // The result is in design units, so it is multiplied by the scale and divided by the
            // pixel ratio before the label gets it: 600 at scale 1.2 and ratio 1.5 becomes 480.
            const double wrap = alert_wrap(physical, scale_());
            // Qt lays the text out in device-independent pixels of the design scale.
            message_->set_wrap(static_cast<int>(wrap * scale_() / static_cast<QWidget*>(watched)->devicePixelRatioF()));
        }
        return false;
    }

private:
    WrapLabel* message_;
    std::function<double()> scale_;
};

}  // namespace

// The first colour paints the track and the second the filled part. Passing SURFACE_2 as the bar
// makes both alike, which hides the bar without removing it.
QString activity_style(std::string_view bar) {
    return QStringLiteral(
               "QProgressBar { background: %1; border: none; border-radius: 2px; }"
               "QProgressBar::chunk { background: %2; border-radius: 2px; }")
        .arg(qs(SURFACE_2), qs(bar));
}

// Builds the whole widget tree under a new root. What was remembered about the earlier widgets is
// cleared first, because the new pill is blank and the new alert hidden. The window must already
// have a layout, and w_.lang_entries and w_.legend_rows must be empty, since the builders append
// to them without clearing.
void Panel::build_ui() {
    const core::Section panel(cfg_, "panel");
    setWindowTitle(qs(window_title(panel.text("app_name"), panel.text("version"), demo_)));
    state_.reset();
    alert_shown_.reset();
    pill_fill_ = {};
    ++builds_;

    w_.root = new QWidget(this);
    layout()->addWidget(w_.root);
    auto* grid = new QGridLayout(w_.root);
    grid->setContentsMargins(design_.px(22), design_.px(18), design_.px(22), design_.px(22));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(design_.px(14));
    grid->setColumnStretch(0, 1);
    // The body in row 2 takes all spare height, so the header keeps its own.
    grid->setRowStretch(2, 1);

    build_header(w_.root, grid);

    w_.body = new AutoScroll(w_.root, true);
    grid->addWidget(w_.body, 2, 0);
    QWidget* inner = w_.body->inner();
    auto* body_grid = new QGridLayout(inner);
    body_grid->setContentsMargins(0, 0, 0, 0);
    body_grid->setSpacing(0);
    // Column 1 is the one build_main fills, so it receives the extra width when the window grows.
    body_grid->setColumnStretch(1, 1);
    body_grid->setRowStretch(0, 1);
    build_sidebar(inner, body_grid);
    build_main(inner, body_grid);

    // No sub-view is open right after a build; null pointers keep later code from reaching widgets
    // of an earlier root.
    w_.tutorial = w_.settings_view = w_.history_view = w_.terms_view = w_.report_view = w_.polygon_view = nullptr;
    // The menu is a direct child of the root and in no layout. Qt stacks later siblings on top, so
    // building it after the header and body lets it open over them.
    build_lang_menu();
    // The row exists only once build_main has run, so compact mode is applied here at the end.
    if (compact_) w_.maprow->hide();
    // A widget created under a window that is already visible starts hidden, so a rebuild needs
    // this call for the root to appear at once.
    w_.root->show();
}

// Lays the header out in two rows and six columns: logo, title over tagline, demo chip, language
// button, uptime and state pill. Only column 1 stretches, which pushes the rest to the right edge.
// Grid spacing is zero and the gaps are margins of the items, so a missing chip leaves no hole.
void Panel::build_header(QWidget* root, QGridLayout* grid) {
    const core::Section panel(cfg_, "panel");
    const Design& d = design_;
    w_.head = new QWidget(root);
    grid->addWidget(w_.head, 0, 0);
    auto* head = new QGridLayout(w_.head);
    head->setContentsMargins(0, 0, 0, 0);
    head->setHorizontalSpacing(0);
    head->setVerticalSpacing(0);
    head->setColumnStretch(1, 1);

    logo_ = load_logo();
    w_.logo_label = new QLabel(w_.head);
    // A null pixmap is how load_logo reports that there is no usable image; a diamond glyph then
    // takes its place.
    if (!logo_.isNull()) {
        w_.logo_label->setPixmap(logo_);
        w_.logo_label->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(qs(BG)));
        w_.logo_label->setContentsMargins(0, 0, d.px(12), 0);
    } else {
        w_.logo_label->setTextFormat(Qt::PlainText);
        w_.logo_label->setText(QStringLiteral("\u25c6"));
        w_.logo_label->setFont(d.font(34, true));
        set_label_colors(*w_.logo_label, RUBY);
        w_.logo_label->setContentsMargins(d.px(2), 0, d.px(12), 0);
    }
    head->addWidget(w_.logo_label, 0, 0, 2, 1, Qt::AlignVCenter);

    w_.title = make_label(w_.head, panel.text("app_name"), TEXT, d.font(22, true));
    head->addWidget(w_.title, 0, 1, Qt::AlignLeft);
    auto* sub = new QWidget(w_.head);
    auto* sub_row = new QHBoxLayout(sub);
    sub_row->setContentsMargins(0, 0, 0, 0);
    sub_row->setSpacing(0);
    // A header without room for the whole tagline shortens it.
    auto* tagline = new ElidedLabel(qs(t("app.tagline")), sub);
    tagline->setFont(d.font(12));
    set_label_colors(*tagline, MUTED);
    sub_row->addWidget(tagline);
    QLabel* by = make_label(sub, t("app.by", {{"author", panel.text("author")}}), RUBY, d.font(11, true));
    by->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 0 %4px; }")
                          .arg(qs(RUBY), qs(RUBY_BG))
                          .arg(d.px(9))
                          .arg(d.px(7)));
    by->setFixedHeight(d.px(22));
    sub_row->addSpacing(d.px(10));
    sub_row->addWidget(by);
    sub_row->addStretch(1);
    head->addWidget(sub, 1, 1, Qt::AlignLeft);

    // Outside the demo, or with the chip switched off, w_.demo_chip is not set here, so code that
    // uses it must allow for that.
    if (demo_ && demo_chip_) {
        w_.demo_chip = make_label(w_.head, t("app.demo_chip"), AMBER, d.font(11, true));
        w_.demo_chip->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 0 %4px; }")
                .arg(qs(AMBER), qs(AMBER_BG))
                .arg(d.px(12))
                .arg(d.px(10)));
        // The corner radius of 12 stays below half of this height, 14; Qt drops the rounding when
        // the corners' radii together exceed the side.
        w_.demo_chip->setFixedHeight(d.px(28));
        w_.demo_chip->setContentsMargins(0, 0, 0, 0);
        // The gap to the next item sits on this wrapper, because a margin on the label itself
        // would be painted in the chip's background colour.
        auto* chip_box = new QWidget(w_.head);
        auto* chip_row = new QHBoxLayout(chip_box);
        chip_row->setContentsMargins(0, 0, d.px(12), 0);
        chip_row->addWidget(w_.demo_chip);
        head->addWidget(chip_box, 0, 2, 2, 1, Qt::AlignVCenter);
    }

    w_.btn_lang = make_button(w_.head, std::string(LANG_BUTTON), d.font(12, true),
                              button_style(SURFACE, SURFACE_2, TEXT, d.px(10), BORDER, std::max(1, d.px(1))));
    w_.btn_lang->setFixedSize(d.px(120), d.px(32));
    // The panel is the context object of the connection, so Qt drops it when the panel is
    // destroyed and the captured pointer is not used afterwards.
    connect(w_.btn_lang, &QPushButton::clicked, this, guarded("lang", [this] { toggle_lang_menu(); }));
    auto* lang_box = new QWidget(w_.head);
    auto* lang_row = new QHBoxLayout(lang_box);
    lang_row->setContentsMargins(0, 0, d.px(14), 0);
    lang_row->addWidget(w_.btn_lang);
    head->addWidget(lang_box, 0, 3, 2, 1, Qt::AlignVCenter);

    w_.uptime = make_label(w_.head, "00:00:00", MUTED, d.mono(15));
    w_.uptime->setContentsMargins(0, 0, d.px(14), 0);
    head->addWidget(w_.uptime, 0, 4, 2, 1, Qt::AlignVCenter);

    // The pill starts without text and with a transparent background, which matches the pill_fill_
    // that build_ui has just cleared.
    w_.pill = make_label(w_.head, "", TEXT, d.font(12, true));
    w_.pill->setFixedHeight(d.px(32));
    w_.pill->setAlignment(Qt::AlignCenter);
    w_.pill->setStyleSheet(QStringLiteral("QLabel { border-radius: %1px; padding: 0 %2px; background: transparent; }")
                               .arg(d.px(14))
                               .arg(d.px(12)));
    head->addWidget(w_.pill, 0, 5, 2, 1, Qt::AlignVCenter);
}

// Reads the configured image, resizes it to the exact device size and hands it to Qt as PNG. A
// path that is not a regular file gives a null pixmap silently; the failures caught below give one
// with a warning, so a bad logo does not stop the build. The path lookup lies outside the try, so
// its errors reach the caller.
QPixmap Panel::load_logo() const {
    const std::filesystem::path path = cfg_.path("panel.logo");
    // The error_code form reports a file system failure as false instead of throwing.
    if (std::error_code ec; !std::filesystem::is_regular_file(path, ec)) return {};
    try {
        const double scale = ui_scale(size_, dpi_);
        // The side counts device pixels. At 144 dpi the ratio set below is 1.5, so a side of 72
        // takes up 48 layout units and is drawn pixel for pixel.
        const int side = logo_side(core::Section(cfg_, "panel").integer("logo_size"), scale);
        // Reading the image unchanged keeps an alpha channel, so a transparent logo shows the
        // label's background behind it.
        const cv::Mat image = vision::read_image(path, cv::IMREAD_UNCHANGED);
        cv::Mat square;
        // Both sides are forced to the same length, so an image that is not square is stretched.
        // Area interpolation averages source pixels, which suits shrinking a larger file.
        cv::resize(image, square, cv::Size(side, side), 0, 0, cv::INTER_AREA);
        std::vector<uchar> png;
        // Going through PNG settles the channel order between OpenCV, which holds blue first, and
        // Qt, and it carries alpha along without a conversion for each format.
        if (!cv::imencode(".png", square, png)) return {};
        QPixmap pixmap;
        // This throw is caught by the InvalidValueError handler below, so undecodable data ends in
        // the same warning as an unreadable file.
        if (!pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG"))
            throw InvalidValueError("PNG verisi okunamadi: " + path.string());
        // Already at its device size: the label must not scale it again.
        pixmap.setDevicePixelRatio(dpi_ / 96.0);
        return pixmap;
    } catch (const NotFoundError& e) {
        panel_log().warning(std::string("Logo yuklenemedi: ") + e.what());
    } catch (const InvalidValueError& e) {
        panel_log().warning(std::string("Logo yuklenemedi: ") + e.what());
    } catch (const cv::Exception& e) {
        panel_log().warning(std::string("Logo yuklenemedi: ") + e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        panel_log().warning(std::string("Logo yuklenemedi: ") + e.what());
    }
    return {};
}

// Makes one button for each configured language. The current language is read once, so the
// highlighted entry is the one in force at build time and does not follow a later change by
// itself.
void Panel::build_lang_menu() {
    const Design& d = design_;
    w_.lang_menu = new QFrame(w_.root);
    w_.lang_menu->setObjectName(QStringLiteral("langmenu"));
    w_.lang_menu->setAttribute(Qt::WA_StyledBackground, true);
    // The floor of 1 keeps the outline visible when scaling would bring it to 0. The value is kept
    // because the margins below subtract it.
    const int border = std::max(1, d.px(1));
    w_.lang_menu->setStyleSheet(
        QStringLiteral("QFrame#langmenu { background: %1; border: %2px solid %3; border-radius: %4px; }")
            .arg(qs(SURFACE))
            .arg(border)
            .arg(qs(BORDER))
            .arg(d.px(12)));
    // Entries 6 from the menu's outer edge (the style's border lies inside
    // it), 1 above and below each but 6 above the first, then a spacer of 5.
    auto* col = new QVBoxLayout(w_.lang_menu);
    // With unscaled values and a border of 1 the margins are 5 on the left, top and right and 1 +
    // 5 - 1 = 5 at the bottom, which puts the entries 6 from the outer edge.
    col->setContentsMargins(d.px(6) - border, d.px(6) - border, d.px(6) - border, d.px(1) + d.px(5) - border);
    // The two units are scaled apart, one below an entry and one above the next. If 1.5 rounds to
    // 2, the gap is 4, where scaling 2 at once would give 3.
    col->setSpacing(d.px(1) + d.px(1));
    const std::string current = core::i18n::current();
    const core::Json& languages = cfg_.get("panel.languages");
    for (const core::Json& entry : languages) {
        // The code is the one field without a fallback: a missing name shows the code instead, and
        // a missing "ready" counts as not ready.
        const std::string code = core::text_value(entry.at("code"));
        const bool ready = entry.contains("ready") && core::truthy(entry["ready"]);
        const bool chosen = code == current;
        const std::string name = entry.contains("name") ? core::text_value(entry["name"]) : code;
        // Each arg() call fills the lowest placeholders still open, so the calls must stay in the
        // order of %1 to %6.
        QPushButton* b =
            make_button(w_.lang_menu, lang_entry_text(name, chosen, ready, t("lang.soon")), d.font(13, chosen),
                        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                                       "text-align: left; padding: 0 %4px; }"
                                       "QPushButton:hover { background: %5; } QPushButton:disabled { color: %6; }")
                            .arg(chosen ? qs(RUBY_BG) : QStringLiteral("transparent"), qs(TEXT))
                            .arg(d.px(8))
                            .arg(d.px(8))
                            .arg(qs(SURFACE_2), qs(FAINT)));
        b->setFixedSize(d.px(210), d.px(34));
        // A language that is not ready stays listed in the faint colour, but a disabled button
        // sends no click, so it cannot be chosen.
        b->setEnabled(ready);
        // The code is captured by value because the loop variable is gone by the time of the
        // click.
        connect(b, &QPushButton::clicked, this, guarded("language", [this, code] { set_language(code); }));
        col->addWidget(b);
        w_.lang_entries.push_back(b);
    }
    // The flag and the menu's visibility are set together, so a rebuild made while the menu was
    // open starts from a closed one.
    w_.lang_menu->hide();
    lang_open_ = false;
}

// Builds the card with a badge, the title over the message, and the OK button. It fills row 0 of
// the main column and starts hidden; a hidden widget takes no room in a Qt layout, so the counters
// move up until an alert is shown.
void Panel::build_alert(QWidget* main, QGridLayout* grid) {
    const Design& d = design_;
    w_.alert = new QFrame(main);
    // The style is bound to this name because labels are QFrames too: a plain QFrame rule would
    // give the title and message a border of their own.
    w_.alert->setObjectName(QStringLiteral("alertcard"));
    w_.alert->setAttribute(Qt::WA_StyledBackground, true);
    w_.alert->setStyleSheet(
        QStringLiteral("QFrame#alertcard { background: %1; border: %2px solid %3; border-radius: %4px; }")
            .arg(qs(RED_BG))
            .arg(std::max(1, d.px(1)))
            .arg(qs(RED))
            .arg(d.px(14)));
    auto* card = new QGridLayout(w_.alert);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    card->setColumnStretch(1, 1);
    QLabel* badge = make_label(w_.alert, "!", BG, d.font(18, true));
    badge->setAlignment(Qt::AlignCenter);
    // Width, height and radius all come from the same d.px(34), so the badge stays round at each
    // scale.
    badge->setFixedSize(d.px(34), d.px(34));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; }")
                             .arg(qs(BG), qs(RED))
                             .arg(circle_radius(d.px(34))));
    auto* badge_box = new QWidget(w_.alert);
    auto* badge_row = new QHBoxLayout(badge_box);
    badge_row->setContentsMargins(d.px(18), d.px(16), d.px(14), d.px(16));
    badge_row->addWidget(badge);
    card->addWidget(badge_box, 0, 0, 2, 1, Qt::AlignVCenter);
    w_.alert_title = make_label(w_.alert, "", RED_TEXT, d.font(16, true));
    w_.alert_title->setContentsMargins(0, d.px(14), 0, 0);
    card->addWidget(w_.alert_title, 0, 1);
    // The width of 640 holds only until the card's first resize, when WrapWatch replaces it.
    w_.alert_msg = make_wrapped(w_.alert, "", TEXT, d.font(13), d.px(640));
    w_.alert_msg->setContentsMargins(0, d.px(2), 0, d.px(14));
    card->addWidget(w_.alert_msg, 1, 1, Qt::AlignLeft);
    w_.alert_ok = make_button(w_.alert, t("common.ok"), d.font(13),
                              button_style({}, RED_BG, RED_TEXT, d.px(10), RED, std::max(1, d.px(1))));
    w_.alert_ok->setFixedSize(d.px(90), d.px(32));
    // The callback is tested at the click, not at build time, so it may be set later; while it is
    // unset the button does nothing.
    connect(w_.alert_ok, &QPushButton::clicked, this, guarded("alert", [this] {
                if (dismiss_alert) dismiss_alert();
            }));
    auto* ok_box = new QWidget(w_.alert);
    auto* ok_row = new QHBoxLayout(ok_box);
    ok_row->setContentsMargins(d.px(18), d.px(18), d.px(18), d.px(18));
    ok_row->addWidget(w_.alert_ok);
    card->addWidget(ok_box, 0, 2, 2, 1, Qt::AlignVCenter);
    // No pointer is kept, since the watcher belongs to the card. It has to come after the message
    // label, which it is given here.
    new WrapWatch(w_.alert, w_.alert_msg, [this] { return scale(); });
    w_.alert->hide();
    grid->addWidget(w_.alert, 0, 0);
}

// Stacks the alert, the counters, the "now" card and the feed in rows 0 to 3. Only row 3
// stretches, so extra height goes to the feed.
void Panel::build_main(QWidget* body, QGridLayout* body_grid) {
    const Design& d = design_;
    const core::Section panel(cfg_, "panel");
    const core::Section manual(cfg_, "manual");
    w_.main = new QWidget(body);
    body_grid->addWidget(w_.main, 0, 1);
    auto* grid = new QGridLayout(w_.main);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(d.px(14));
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(3, 1);

    build_alert(w_.main, grid);

    // Counters: four equally wide cards.
    w_.cards = new QWidget(w_.main);
    auto* cards = new QGridLayout(w_.cards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setHorizontalSpacing(d.px(14));
    w_.c_sent = new StatCard(w_.cards, d, t("stat.sent"), RUBY);
    w_.c_cells = new StatCard(w_.cards, d, t("stat.cells"));
    w_.c_nodes = new StatCard(w_.cards, d, t("stat.nodes"));
    w_.c_watch = new StatCard(w_.cards, d, t("stat.watch"), AMBER);
    int column = 0;
    for (StatCard* c : {w_.c_sent, w_.c_cells, w_.c_nodes, w_.c_watch}) {
        // With the size hint ignored and a minimum of 1, the equal column stretch alone decides
        // the widths; otherwise a long number or translated title would widen its own card at the
        // others' cost.
        c->setMinimumWidth(1);
        c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cards->addWidget(c, 0, column);
        cards->setColumnStretch(column++, 1);
    }
    grid->addWidget(w_.cards, 1, 0);

    // The "now" card.
    w_.now_card = new Card(w_.main, d, t("card.now"));
    QGridLayout* now = w_.now_card->grid();
    // Spare width is shared 3 to 2: if nothing needs more room, 1000 pixels split into 600 and
    // 400.
    now->setColumnStretch(0, 3);
    now->setColumnStretch(1, 2);
    auto* left = new QWidget(w_.now_card);
    auto* left_col = new QVBoxLayout(left);
    left_col->setContentsMargins(d.px(18), d.px(6), d.px(18), d.px(16));
    left_col->setSpacing(0);
    auto* right = new QWidget(w_.now_card);
    auto* right_col = new QVBoxLayout(right);
    right_col->setContentsMargins(0, d.px(6), d.px(18), d.px(16));
    right_col->setSpacing(d.px(6));
    now->addWidget(left, 1, 0);
    now->addWidget(right, 1, 1, Qt::AlignTop);
    now->addWidget(new QWidget(w_.now_card), 0, 1);  // the title spans the left column only

    w_.phase = make_label(left, "", TEXT, d.font(24, true));
    w_.detail = make_label(left, "", MUTED, d.font(13));
    w_.detail->setContentsMargins(0, d.px(2), 0, d.px(10));
    w_.activity = new QProgressBar(left);
    w_.activity->setTextVisible(false);
    w_.activity->setFixedHeight(d.px(4));
    // A range of 0 to 1 at value 0 is an idle, empty bar. A range of 0 to 0 would make Qt show its
    // moving busy indicator instead.
    w_.activity->setRange(0, 1);
    w_.activity->setValue(0);
    w_.activity->setStyleSheet(activity_style(SURFACE_2));
    left_col->addWidget(w_.phase);
    left_col->addWidget(w_.detail);
    left_col->addWidget(w_.activity);

    w_.maprow = new QWidget(left);
    auto* maprow = new QHBoxLayout(w_.maprow);
    maprow->setContentsMargins(0, d.px(14), 0, 0);
    maprow->setSpacing(d.px(16));
    w_.minimap = new MiniMap(w_.maprow, panel.integer("minimap_size"),
                             {manual.integer("live_half_min"), manual.integer("live_half_max")});
    maprow->addWidget(w_.minimap, 0, Qt::AlignTop);
    auto* legend = new QWidget(w_.maprow);
    auto* legend_col = new QVBoxLayout(legend);
    legend_col->setContentsMargins(0, 0, 0, 0);
    legend_col->setSpacing(0);
    // One table drives the legend: its key selects the translated text and also names the row in
    // w_.legend_rows, so a row can be found later without relying on its position.
    for (const LegendRow& each : LEGEND) {
        auto* row = new QWidget(legend);
        auto* row_line = new QHBoxLayout(row);
        // 1 above and 1 below each row.
        row_line->setContentsMargins(0, d.px(1), 0, d.px(1));
        row_line->setSpacing(d.px(6));
        QLabel* mark = make_label(row, std::string(each.glyph), each.color, d.font(13));
        mark->setFixedWidth(d.px(16));
        mark->setAlignment(Qt::AlignCenter);
        row_line->addWidget(mark);
        row_line->addWidget(make_label(row, t(std::string(each.key)), MUTED, d.font(12)));
        row_line->addStretch(1);
        legend_col->addWidget(row);
        w_.legend_rows.emplace_back(each.key, row);
    }
    w_.map_info = make_wrapped(legend, "", FAINT, d.font(11), d.px(200));
    w_.map_info->setContentsMargins(0, d.px(10), 0, 0);
    legend_col->addWidget(w_.map_info);
    legend_col->addStretch(1);
    maprow->addWidget(legend, 1, Qt::AlignTop);
    left_col->addWidget(w_.maprow);
    left_col->addStretch(1);
    // This row is built with the others but starts hidden, so it can be shown later without
    // building the legend again.
    for (auto& [key, row] : w_.legend_rows)
        if (key == "legend.next") row->hide();

    w_.r_camera = new InfoRow(right, d, t("row.camera"));
    w_.r_troops = new InfoRow(right, d, t("row.troops"));
    w_.r_ring = new InfoRow(right, d, t("row.ring"));
    w_.r_errors = new InfoRow(right, d, t("row.errors"));
    for (InfoRow* r : {w_.r_camera, w_.r_troops, w_.r_ring, w_.r_errors}) right_col->addWidget(r);
    grid->addWidget(w_.now_card, 2, 0);

    // The feed: the only part of the column that grows.
    w_.feed_card = new Card(w_.main, d, t("card.feed"));
    // The card's row 1 holds the feed box and must stretch as well, or the height won in the main
    // grid would not reach the text.
    w_.feed_card->grid()->setRowStretch(1, 1);
    w_.feed = new FeedBox(w_.feed_card);
    // The feed is written for hours: an undo history would keep every line and
    // every trim.
    w_.feed->setUndoRedoEnabled(false);
    w_.feed->setFont(d.font(13));
    w_.feed->setFrameShape(QFrame::NoFrame);
    w_.feed->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Read only, it would be a Tab stop that shows nothing; a click still
    // gives it the keys to scroll and copy.
    w_.feed->setFocusPolicy(Qt::ClickFocus);
    // The 20 is subtracted before scaling: a configured 160 gives d.px(140), not d.px(160) less
    // 20.
    w_.feed->setMinimumHeight(d.px(panel.integer("feed_min_h") - 20));
    // The arg() call binds to the first string only, so the scrollbar rules are appended untouched
    // by the placeholders.
    w_.feed->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; }").arg(qs(SURFACE), qs(TEXT)) +
        scrollbar_style());
    auto* feed_box = new QWidget(w_.feed_card);
    auto* feed_col = new QVBoxLayout(feed_box);
    feed_col->setContentsMargins(d.px(10), d.px(4), d.px(10), d.px(10));
    feed_col->addWidget(w_.feed);
    w_.feed_card->grid()->addWidget(feed_box, 1, 0);
    grid->addWidget(w_.feed_card, 3, 0);

    // The new feed box is empty, so the kept events are written into it again and a rebuild does
    // not lose the lines. This comes last because the box must exist and be set up first.
    write_feed(std::vector<Event>(feed_log_.begin(), feed_log_.end()));
}

}  // namespace zelto::ui
