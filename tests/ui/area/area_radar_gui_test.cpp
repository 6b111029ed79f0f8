// The area preview's worked examples and a thumbnail as pictures, written
// under the build tree and checked by probe pixels.
#include "ui/area/area_radar.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/test_config.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/kit/theme.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

// The corners run in order round a square of side 100. Its window is 145 units wide from 77.5, the
// numbers the probes below convert with.
const std::vector<MapPos> kSquare{{100, 100}, {200, 100}, {200, 200}, {100, 200}};

QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

TEST(RadarPictures, WorkedExamples) {
    core::i18n::set_language("en");
    Radar radar(nullptr, 440);
    ASSERT_EQ(radar.px(), 440);

    // With nothing to fit, the map starts 24 * 440 / 1248 = 8.46 px in, so pixel 3 lies outside it
    // and pixel 20 inside.
    radar.draw({}, std::nullopt, {}, {10, 9}, true);
    testing::save_screenshot(radar, "radar_empty");
    EXPECT_EQ(at(radar.image(), 3, 3), qcolor(OUTSIDE));
    EXPECT_EQ(at(radar.image(), 20, 220), qcolor(SURFACE));

    radar.draw({}, MapPos{600, 600}, {}, {10, 9}, true);
    testing::save_screenshot(radar, "radar_city");
    EXPECT_EQ(at(radar.image(), 3, 3), qcolor(SURFACE));

    const auto cfg = testing::test_config();
    const bot::Cover cells = area_cells(cfg, kSquare, std::nullopt);
    radar.draw(kSquare, std::nullopt, cells, {10, 9}, true);
    testing::save_screenshot(radar, "radar_square");
    const QImage square = radar.image();
    const double k = 440 / 145.0;
    // Cells step by 10 and 9 from corner 1, so (150, 154) is 5 and 6 steps on, a middle. At y 150
    // the probe would sit about 1.5 px from the border at 149.5.
    EXPECT_EQ(at(square, (150 - 77.5) * k, 440 - (154 - 77.5) * k), qcolor(CELL));      // a covered cell's middle
    EXPECT_EQ(at(square, (100 - 77.5) * k + 7, 440 - (100 - 77.5) * k), qcolor(RUBY));  // corner 1's dot

    // In this order both diagonals are edges and cross. The bounding box is still the square's, so
    // k and 77.5 hold here too.
    radar.draw({{100, 100}, {200, 200}, {200, 100}, {100, 200}}, std::nullopt, {}, {10, 9}, false, {1, 3, 2, 4});
    testing::save_screenshot(radar, "radar_crossing");
    EXPECT_EQ(at(radar.image(), (100 - 77.5) * k + 7, 440 - (100 - 77.5) * k), qcolor(RED_TEXT));
    core::i18n::set_language("tr");
}

TEST(RadarPictures, Thumbnail) {
    Thumb thumb(nullptr, 52, kSquare);
    testing::save_screenshot(thumb, "thumb_square");
    // The outline spans 6 to 46 px, so 26 is inside it and 2 in the margin.
    EXPECT_EQ(at(thumb.image(), 26, 26), qcolor(CELL));
    EXPECT_EQ(at(thumb.image(), 2, 2), qcolor(SURFACE));
}

}  // namespace
}  // namespace zelto::ui
