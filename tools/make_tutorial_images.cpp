// Makes the tutorial's pictures under <out>/img: the game pictures drawn once
// (the game is not on this machine), the panel pictures per UI language ("tr"
// in img/, the others in img/<code>/): the settings view shot from the real
// widget, the rest drawn in the panel's theme with the panel's own texts.
//   make_tutorial_images data/tutorial
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/values.hpp"
#include "support/test_config.hpp"
#include "ui/area/area_radar.hpp"
#include "ui/area/minimap.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/kit/canvas.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/settings_view.hpp"
#include "ui/views/tuning.hpp"

namespace {

using namespace zelto;
using core::i18n::t;
using ui::qcolor;
using ui::qs;

QColor c(std::string_view hex) { return qcolor(hex); }

// A new QImage holds undefined pixels, so it is filled before anything is painted on it.
QImage canvas(int w, int h, std::string_view bg = ui::BG) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c(bg));
    return image;
}

// Leaves its pen and brush set on the painter. A shape drawn afterwards takes this fill unless it
// sets its own brush.
void card(QPainter& p, QRectF r, std::string_view fill = ui::SURFACE, std::string_view line = ui::BORDER) {
    p.setPen(QPen(c(line), 1.5));
    p.setBrush(c(fill));
    p.drawRoundedRect(r, 14, 14);
}

// Sets pen and font but not the brush. Flags passed by a caller replace the default ones entirely,
// so word wrap is lost unless the caller names it again.
void text(QPainter& p, QRectF r, const std::string& s, int px, std::string_view color, bool bold = false,
          int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap) {
    p.setPen(c(color));
    p.setFont(ui::ui_font(px, bold));
    p.drawText(r, flags, qs(s));
}

// No outline, and the label is centred on a single line, because AlignCenter alone drops the
// wrapping.
void button(QPainter& p, QRectF r, const std::string& s, std::string_view fill, std::string_view ink, int px = 15) {
    p.setPen(Qt::NoPen);
    p.setBrush(c(fill));
    p.drawRoundedRect(r, 12, 12);
    text(p, r, s, px, ink, true, Qt::AlignCenter);
}

// A patch of the game's map: grass, a few rocks and trees.
void map_patch(QPainter& p, QRectF r, unsigned seed) {
    // The clip cuts off blobs that reach over the edge of r; save and restore keep it from
    // affecting what the caller draws next.
    p.save();
    p.setClipRect(r);
    p.fillRect(r, QColor(96, 132, 64));
    for (int i = 0; i < 60; ++i) {
        // A small generator of repeatable numbers: the same seed gives the same patch on each run.
        // The overflow is intended, as unsigned arithmetic wraps. With 32 bits, seed 7 becomes
        // 3429651764; shifted by 8 and taken modulo a width of 490 this is 477, so with left at
        // 480 the first x is 957. The shift drops the low bits, which repeat soonest.
        seed = seed * 1103515245u + 12345u;
        const double x = r.left() + (seed >> 8) % static_cast<unsigned>(r.width());
        seed = seed * 1103515245u + 12345u;
        // The size is cut to a whole number before the modulo, so r must be at least 1 wide and 1
        // high.
        const double y = r.top() + (seed >> 8) % static_cast<unsigned>(r.height());
        p.setPen(Qt::NoPen);
        // Every third blob, starting with the first, is light: 20 of the 60.
        p.setBrush(i % 3 ? QColor(70, 108, 48) : QColor(120, 150, 80));
        p.drawEllipse(QPointF(x, y), 10 + i % 7, 6 + i % 5);
    }
    p.restore();
}

// A gem node: a blue crystal on a grey rock.
void gem(QPainter& p, QPointF at, double size) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 110, 118));
    // Painted from back to front: rock, crystal, shine. Measures follow size: at 34 the tip is 34
    // above `at`, the crystal reaches 17 to each side and the rock ends 23.8 below.
    p.drawEllipse(at + QPointF(0, size * 0.35), size * 0.9, size * 0.35);
    QPolygonF crystal;
    crystal << at + QPointF(0, -size) << at + QPointF(size * 0.5, -size * 0.2) << at + QPointF(size * 0.25, size * 0.4)
            << at + QPointF(-size * 0.25, size * 0.4) << at + QPointF(-size * 0.5, -size * 0.2);
    p.setBrush(QColor(64, 170, 255));
    p.drawPolygon(crystal);
    p.setBrush(QColor(180, 225, 255));
    QPolygonF shine;
    shine << at + QPointF(0, -size) << at + QPointF(size * 0.18, -size * 0.2) << at + QPointF(-size * 0.1, size * 0.3);
    p.drawPolygon(shine);
}

// `at` is the middle of the round head, not of the figure, which spans from 14 above to 30 below
// it and reaches 28 to the right with the flag. The sizes are fixed pixels.
void troop(QPainter& p, QPointF at) {
    p.setPen(QPen(QColor(40, 30, 20), 2));
    p.setBrush(QColor(200, 60, 50));
    p.drawEllipse(at, 9, 9);
    p.drawLine(at + QPointF(0, 9), at + QPointF(0, 30));
    p.drawLine(at + QPointF(-10, 18), at + QPointF(10, 18));
    p.setBrush(QColor(230, 200, 80));
    p.drawRect(QRectF(at + QPointF(12, -14), QSizeF(16, 11)));
}

// A green tick or a red cross around `at`. The round caps close the corner where the tick's two
// strokes meet.
void mark(QPainter& p, QPointF at, bool good) {
    p.setPen(QPen(good ? c(ui::GREEN) : c(ui::RED), 7, Qt::SolidLine, Qt::RoundCap));
    if (good) {
        p.drawLine(at + QPointF(-16, 0), at + QPointF(-4, 12));
        p.drawLine(at + QPointF(-4, 12), at + QPointF(18, -14));
    } else {
        p.drawLine(at + QPointF(-14, -14), at + QPointF(14, 14));
        p.drawLine(at + QPointF(14, -14), at + QPointF(-14, 14));
    }
}

// Three quality levels on the left with the middle one ticked, and on the right a map on which the
// gems can be seen.
QImage graphics_quality() {
    QImage image = canvas(1000, 560);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    card(p, QRectF(30, 30, 420, 500));
    for (int i = 0; i < 3; ++i) {
        const QRectF box(70, 80 + i * 145, 340, 120);
        const bool chosen = i == 1;
        card(p, box, chosen ? ui::RUBY_BG : ui::SURFACE_2, chosen ? ui::RUBY : ui::BORDER);
        for (int b = 0; b < 3; ++b) {
            // The bars are 20, 42 and 64 high and stand on a common base line. Level i fills its
            // first i + 1 bars, so the chosen middle one shows two in ruby and one in the border
            // colour.
            const double h = 20 + b * 22;
            p.setPen(Qt::NoPen);
            p.setBrush(b <= i ? c(chosen ? ui::RUBY : ui::MUTED) : c(ui::BORDER));
            p.drawRoundedRect(QRectF(110 + b * 40, box.bottom() - 25 - h, 26, h), 4, 4);
        }
        if (chosen) mark(p, QPointF(350, box.center().y()), true);
    }
    map_patch(p, QRectF(480, 30, 490, 500), 7);
    // The strip is partly transparent, so it has to come after the map, and the text after the
    // strip.
    p.fillRect(QRectF(480, 30, 490, 44), QColor(20, 24, 30, 200));
    text(p, QRectF(500, 30, 460, 44), "#1234  X:512  Y:640", 20, "#ffffff", true);
    gem(p, QPointF(600, 220), 34);
    gem(p, QPointF(820, 320), 34);
    gem(p, QPointF(690, 440), 34);
    return image;
}

// The same gem twice: on the left crowded by troops and marked with a cross, on the right in the
// open and ticked.
QImage unit_visuals() {
    QImage image = canvas(1000, 480);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int side = 0; side < 2; ++side) {
        const QRectF r(30 + side * 485, 30, 455, 420);
        // The seed differs by side, so the two patches of grass do not look copied.
        map_patch(p, r, 11 + side);
        gem(p, r.center(), 44);
        // Drawn after the gem so that the troops cover it. Seven of them go from 80 left of the
        // centre to 76 right of it, in three staggered heights.
        if (side == 0)
            for (int i = 0; i < 7; ++i) troop(p, r.center() + QPointF(-80 + i * 26, -30 + (i % 3) * 22));
        card(p, QRectF(r.right() - 70, r.top() + 14, 56, 56), ui::SURFACE, side ? ui::GREEN : ui::RED);
        mark(p, QPointF(r.right() - 42, r.top() + 42), side == 1);
    }
    return image;
}

QImage frame_rate() {
    QImage image = canvas(1000, 420);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    card(p, QRectF(30, 30, 940, 360));
    const char* rates[] = {"30 FPS", "60 FPS"};
    for (int i = 0; i < 2; ++i) {
        // The second box spans x 380 to 640, so its middle is 510, the x the tick below uses.
        // Moving the boxes means moving the tick.
        const QRectF box(80 + i * 300, 130, 260, 140);
        card(p, box, i ? ui::RUBY_BG : ui::SURFACE_2, i ? ui::RUBY : ui::BORDER);
        text(p, box, rates[i], 34, i ? ui::TEXT : ui::MUTED, true, Qt::AlignCenter);
    }
    // The tick under the chosen rate, clear of its text.
    mark(p, QPointF(510, 322), true);
    // A smooth arrow of camera movement.
    p.setPen(QPen(c(ui::BLUE), 8, Qt::SolidLine, Qt::RoundCap));
    QPainterPath path(QPointF(700, 280));
    path.cubicTo(QPointF(760, 120), QPointF(850, 300), QPointF(920, 140));
    // drawPath also fills, and the brush still holds the last card's colour; without this line the
    // curve would become a filled shape.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return image;
}

// Two ways side by side: the F12 key, or the mouse pushed into the top left corner of the screen,
// with a stop sign as the result.
QImage shortcuts() {
    QImage image = canvas(1000, 460);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    card(p, QRectF(60, 110, 260, 220), ui::SURFACE_2, ui::MUTED);
    text(p, QRectF(60, 110, 260, 220), "F12", 72, ui::TEXT, true, Qt::AlignCenter);
    text(p, QRectF(340, 180, 100, 80), "/", 60, ui::FAINT, true, Qt::AlignCenter);
    card(p, QRectF(470, 60, 480, 320), ui::SURFACE, ui::BORDER);
    p.setPen(QPen(c(ui::RED), 4, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(470, 60, 70, 70));
    QPolygonF arrow;
    // The pointer's tip lies inside the dashed 70 x 70 corner square, and the other points are
    // offsets from it, so the arrow moves as a whole.
    const QPointF tip(478, 68);
    arrow << tip << tip + QPointF(0, 44) << tip + QPointF(11, 33) << tip + QPointF(20, 52) << tip + QPointF(28, 48)
          << tip + QPointF(19, 30) << tip + QPointF(34, 30);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    p.setPen(QPen(c(ui::RED), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(720, 260), QPointF(540, 140));
    QPolygonF stop;
    for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees gives the octagon flat top and side edges instead of a corner
        // pointing up. The first corner is about (864.7, 276.8), at radius 70 around (800, 250).
        const double a = (22.5 + 45 * i) * M_PI / 180;
        stop << QPointF(800 + 70 * std::cos(a), 250 + 70 * std::sin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c(ui::RED));
    p.drawPolygon(stop);
    p.setBrush(Qt::white);
    // The bar is centred on the same point: 770 + 30 = 800 and 240 + 10 = 250.
    p.drawRect(QRectF(770, 240, 60, 20));
    return image;
}

// The panel in its running state, with made-up counters.
QImage panel_overview() {
    QImage image = canvas(1000, 700);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    text(p, QRectF(30, 16, 400, 40), "Zelto Pro", 24, ui::TEXT, true);
    // t() answers in the language main has set last, so the picture has to be drawn after that
    // call.
    text(p, QRectF(30, 50, 600, 24), t("app.tagline"), 13, ui::MUTED);
    button(p, QRectF(800, 24, 170, 36), t("pill.running"), ui::GREEN_BG, ui::GREEN_TEXT, 13);
    card(p, QRectF(30, 100, 300, 250));
    text(p, QRectF(50, 112, 260, 30), t("card.control"), 13, ui::MUTED, true);
    button(p, QRectF(50, 150, 260, 52), t("btn.start"), ui::SURFACE_2, ui::FAINT);
    button(p, QRectF(50, 214, 125, 44), t("btn.pause"), ui::AMBER_BG, ui::AMBER, 13);
    button(p, QRectF(185, 214, 125, 44), t("btn.end"), ui::RED_BG, ui::RED_TEXT, 13);
    text(p, QRectF(50, 270, 260, 60), "F12 " + t("ctl.brake_hint"), 11, ui::FAINT);
    card(p, QRectF(30, 365, 300, 310));
    text(p, QRectF(50, 377, 260, 30), t("card.settings"), 13, ui::MUTED, true);
    const char* rows[] = {"set.scan", "set.rings", "set.rings_max", "set.game_language", "set.monitor"};
    // Five rows, 48 apart. The last field ends at y 642, inside the card that ends at 675, which
    // leaves no room for a sixth row.
    for (int i = 0; i < 5; ++i) {
        text(p, QRectF(50, 415 + i * 48, 170, 40), t(rows[i]), 13, ui::TEXT);
        card(p, QRectF(225, 420 + i * 48, 85, 30), ui::SURFACE_2);
    }
    const char* stats[] = {"stat.sent", "stat.cells", "stat.nodes", "stat.watch"};
    const char* values[] = {"14", "126", "31", "2"};
    for (int i = 0; i < 4; ++i) {
        // Boxes of 145 at a step of 157 leave gaps of 12; the fourth ends at 966, just within the
        // 970 of the cards below.
        const QRectF r(350 + i * 157, 100, 145, 100);
        card(p, r);
        text(p, QRectF(r.left() + 14, r.top() + 8, r.width() - 20, 30), t(stats[i]), 10, ui::MUTED, true);
        text(p, QRectF(r.left() + 14, r.top() + 40, r.width() - 20, 46), values[i], 30, ui::TEXT, true);
    }
    card(p, QRectF(350, 215, 620, 250));
    text(p, QRectF(370, 225, 300, 30), t("card.now"), 13, ui::MUTED, true);
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            // The larger of the two distances gives square rings: i = 2, j = -1 is ring 2. Opacity
            // falls by 55 per ring, 200, 145, 90, and ring 3 gets the plain colour, so 25 of the
            // 49 cells look scanned.
            const int ring = std::max(std::abs(i), std::abs(j));
            p.fillRect(QRectF(500 + i * 24, 355 + j * 24, 22, 22),
                       ring <= 2 ? QColor(255, 77, 109, 200 - ring * 55) : c(ui::SURFACE_2));
        }
    card(p, QRectF(350, 480, 620, 195));
    text(p, QRectF(370, 490, 300, 30), t("card.feed"), 13, ui::MUTED, true);
    const std::string feed[] = {t("ev.sent", {{"xy", "(512, 640)"}}),
                                t("ev.cell", {{"xy", "(536, 640)"}, {"b", 1}, {"d", 0}}),
                                t("ev.troops_full", {{"xy", "(560, 616)"}})};
    // Matched to the feed lines by index, so both lists must keep the same order and length.
    const std::string_view colors[] = {ui::GREEN_TEXT, ui::BLUE, ui::AMBER};
    // The clock is "12:0" plus i, giving 12:00 to 12:02; it would only stay a valid time up to i =
    // 9.
    for (int i = 0; i < 3; ++i)
        text(p, QRectF(370, 525 + i * 40, 590, 36), "12:0" + std::to_string(i) + "  " + feed[i], 12, colors[i]);
    return image;
}

// The NOW card with the panel's own minimap picture and legend.
QImage now_card() {
    QImage image = canvas(900, 460);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    card(p, QRectF(20, 20, 860, 420));
    text(p, QRectF(44, 30, 300, 34), t("card.now"), 14, ui::MUTED, true);
    // The centre and the cell size here are repeated by hand in the loop below, and 3 and 6 in the
    // ring row. They have to be changed together, or the picture contradicts itself.
    ui::MapData map({600, 600}, {10, 9}, 3, 6, 1800.0);
    for (const auto& [i, j, age] : std::vector<std::tuple<int, int, double>>{{0, 0, 20},
                                                                             {1, 0, 60},
                                                                             {1, 1, 200},
                                                                             {0, 1, 400},
                                                                             {-1, 1, 600},
                                                                             {-1, 0, 800},
                                                                             {-1, -1, 1000},
                                                                             {0, -1, 1200},
                                                                             {1, -1, 1400},
                                                                             {2, -1, 30},
                                                                             {2, 0, 90},
                                                                             {2, 1, 150}})
        map.scanned.push_back({600 + 10 * i, 600 + 9 * j, age});
    // The same place as the last scanned cell, 600 + 10 * 2 and 600 + 9 * 1, and the same numbers
    // as the camera row further down.
    map.camera = MapPos{620, 609};
    map.sent = {{612, 604}, {588, 607}};
    map.watch = {{603, 590}};
    const int side = 340;
    // The map items are laid out from (0, 0), so the origin is moved first and the clip then set
    // in the moved coordinates. Without the restore the legend would be shifted by (44, 76) and
    // clipped away.
    p.save();
    p.translate(44, 76);
    p.setClipRect(QRectF(0, 0, side, side));
    p.fillRect(QRectF(0, 0, side, side), c(ui::SURFACE));
    // The side is passed together with a scale of 340 / 190, about 1.79, so the items grow along
    // with the picture.
    ui::paint_items(p, ui::spiral_items(map, side, side / 190.0));
    p.restore();
    int row = 0;
    for (const ui::LegendRow& each : ui::LEGEND) {
        // The row number only advances for drawn entries, so a skipped one leaves no gap.
        if (each.key == "legend.next") continue;  // the area route only
        const QRectF line(410, 76 + row++ * 30, 440, 28);
        text(p, QRectF(line.left(), line.top(), 24, line.height()), std::string(each.glyph), 16, each.color, false,
             Qt::AlignCenter);
        text(p, line.adjusted(34, 0, 0, 0), t(std::string(each.key)), 14, ui::MUTED);
    }
    const std::pair<std::string, std::string> rows[] = {{t("row.camera"), "X:620  Y:609"},
                                                        {t("row.troops"), t("troops.free")},
                                                        {t("row.ring"), "3 / 6"},
                                                        {t("row.errors"), "2 / 0"}};
    for (int i = 0; i < 4; ++i) {
        // These rows start at y 296, while legend rows start at 76 and are 30 apart. Seven legend
        // rows end at 284 and fit; an eighth would run into this block.
        const QRectF box(410, 296 + i * 34, 440, 30);
        card(p, box, ui::SURFACE_2, ui::SURFACE_2);
        text(p, box.adjusted(14, 0, -14, 0), rows[i].first, 13, ui::MUTED);
        // Label and value share one box, aligned left and right, so together they must stay
        // shorter than its width.
        text(p, box.adjusted(14, 0, -14, 0), rows[i].second, 13, i == 1 ? ui::GREEN_TEXT : ui::TEXT, true,
             Qt::AlignRight | Qt::AlignVCenter);
    }
    return image;
}

// The alert card as the panel shows it: badge, title, message and its OK button.
QImage alert_card() {
    QImage image = canvas(900, 240);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    card(p, QRectF(20, 20, 860, 200), ui::RED_BG, ui::RED);
    p.setPen(Qt::NoPen);
    p.setBrush(c(ui::RED));
    // Centre (72, 120) with radius 22 covers exactly the 44 x 44 square in which the "!" is
    // centred.
    p.drawEllipse(QPointF(72, 120), 22, 22);
    text(p, QRectF(50, 98, 44, 44), "!", 24, ui::BG, true, Qt::AlignCenter);
    text(p, QRectF(114, 44, 580, 40), t("alert.city_title"), 20, ui::RED_TEXT, true);
    // Word wrap is named again because these flags replace the default ones; the message would
    // otherwise run on in one line.
    text(p, QRectF(114, 86, 580, 110), t("alert.city_msg"), 15, ui::TEXT, false,
         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    const QRectF ok(724, 99, 124, 42);
    p.setPen(QPen(c(ui::RED), 1.5));
    // The brush is still the badge's red and would fill the button, hiding its red label.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(ok, 12, 12);
    text(p, ok, t("common.ok"), 16, ui::RED_TEXT, false, Qt::AlignCenter);
    return image;
}

QImage area_editor() {
    QImage image = canvas(1000, 560);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    text(p, QRectF(30, 16, 900, 36), t("poly.title"), 22, ui::TEXT, true);
    text(p, QRectF(30, 52, 940, 30), t("poly.subtitle"), 13, ui::MUTED);
    card(p, QRectF(30, 100, 380, 430));
    text(p, QRectF(50, 110, 300, 30), t("poly.corners"), 14, ui::TEXT, true);
    // The one source for the corner fields, the cell count and the preview. The row loop and the
    // corner count in the status text use a fixed 4, so another number of corners needs changes
    // there too.
    const int corners[][2] = {{480, 520}, {620, 500}, {660, 640}, {520, 680}};
    // The status line counts the area's cells as the editor does.
    std::vector<MapPos> area_points;
    for (const auto& corner : corners) area_points.push_back({corner[0], corner[1]});
    const auto cells = ui::area_cells(testing::test_config(), area_points, std::nullopt).size();
    for (int i = 0; i < 4; ++i) {
        text(p, QRectF(50, 150 + i * 50, 30, 40), std::to_string(i + 1), 14, ui::MUTED, true);
        card(p, QRectF(85, 155 + i * 50, 130, 34), ui::SURFACE_2);
        card(p, QRectF(225, 155 + i * 50, 130, 34), ui::SURFACE_2);
        text(p, QRectF(95, 155 + i * 50, 120, 34), "X " + std::to_string(corners[i][0]), 13, ui::TEXT);
        text(p, QRectF(235, 155 + i * 50, 120, 34), "Y " + std::to_string(corners[i][1]), 13, ui::TEXT);
    }
    button(p, QRectF(50, 365, 200, 40), t("poly.add"), ui::SURFACE_2, ui::TEXT, 13);
    text(p, QRectF(50, 420, 340, 90), t("poly.ok", {{"corners", 4}, {"cells", cells}}), 12, ui::GREEN_TEXT);
    // The preview as the editor draws it (map y growing upwards), from the
    // editor's own drawing at this picture's size.
    card(p, QRectF(430, 100, 540, 430));
    const core::Config cfg = testing::test_config();
    const core::Section spiral(cfg, "spiral");
    const int radar_px = 410;
    // Enlarges the drawing from the configured radar_size to this picture's 410 pixels. The cast
    // keeps the fraction: for a radar_size of 300 it gives about 1.37, where whole numbers would
    // give 1.
    const double scale = radar_px / static_cast<double>(core::Section(cfg, "manual").integer("radar_size"));
    const bot::CellSize cell{spiral.integer("cell_w"), spiral.integer("cell_h")};
    // Gets its cells from the same call as the status line, so the text and the preview show the
    // same area.
    const ui::DrawList radar = ui::radar_items(
        area_points, std::nullopt, ui::area_cells(cfg, area_points, std::nullopt), cell, true, {}, radar_px, scale);
    // Centres the 410 square in the 540 x 430 card, which puts its corner at (495, 110).
    p.drawImage(QPointF(430 + (540 - radar_px) / 2.0, 100 + (430 - radar_px) / 2.0),
                ui::render_items(radar, radar_px, ui::OUTSIDE));
    return image;
}

QImage settings_shot() {
    const core::Config cfg = testing::test_config();
    // The callbacks do nothing, so the view can be built and shown without a running panel behind
    // it. cfg is declared first and therefore outlives the view.
    ui::SettingsView view(
        nullptr, ui::tuning_defs(cfg), cfg, cfg, [](const std::string&, const core::Json&) {},
        [](const std::string&) {}, 400, [] {});
    view.resize(900, 1040);
    view.show();
    // Handles the waiting show and layout events, so that the grab takes the view as laid out at
    // its final size.
    QApplication::processEvents();
    return view.grab().toImage();
}

bool save(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // For PNG a low quality number asks Qt for strong compression; the format is lossless, so only
    // the file size changes. A failure is printed and returned, and the caller decides what
    // follows.
    const bool ok = image.save(path, "PNG", 9);
    std::printf("%s %s\n", ok ? "yazildi" : "YAZILAMADI", path.toUtf8().constData());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is created, as the platform is chosen there. Offscreen lets
    // the tool run without a display; a value already set from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::apply_dark(app);
    if (argc != 2) {
        std::fprintf(stderr, "kullanim: make_tutorial_images <tutorial klasoru>\n");
        return 2;
    }
    const QString img = QString::fromLocal8Bit(argv[1]) + "/img/";
    // These four contain no translated text, so they are made once and stay in img/ for all
    // languages.
    bool ok = save(graphics_quality(), img + "01_grafik_harita.png");
    // save() stands on the left of && so that it runs even after an earlier failure; the other way
    // round, one bad file would skip the rest.
    ok = save(unit_visuals(), img + "03_birim_gorselleri.png") && ok;
    ok = save(frame_rate(), img + "04_kare_hizi.png") && ok;
    ok = save(shortcuts(), img + "09_kisayollar.png") && ok;
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        // Turkish goes into img/ itself and the others into a subfolder such as img/en/, with the
        // same file names in each.
        const QString dir = code == "tr" ? img : img + qs(code) + "/";
        ok = save(panel_overview(), dir + "05_panel.png") && ok;
        ok = save(settings_shot(), dir + "06_ayarlar.png") && ok;
        ok = save(now_card(), dir + "07_su_an.png") && ok;
        ok = save(alert_card(), dir + "08_uyari.png") && ok;
        ok = save(area_editor(), dir + "10_tarama_alani.png") && ok;
    }
    return ok ? 0 : 1;
}
