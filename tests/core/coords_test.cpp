/*
 * Checks image_to_screen, which rounds an image point to a whole pixel, tests that pixel against
 * the client area and adds the client's origin. Because rounding comes first, a point slightly
 * outside can still be accepted. A pixel outside gives CoordError, and a point with no usable
 * pixel gives InvalidValueError.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/errors.hpp"
#include "core/coords.hpp"

namespace zelto::core {
namespace {

TEST(ImageToScreen, RoundsHalvesToEvenAndOffsetsByTheClientOrigin) {
    struct Case {
        Rect client;
        double x, y;
        int sx, sy;
    };
    // Halves go to the even neighbour: 1598.5 gives 1598, while 2.5 and 1.5 both give 2. -0.5
    // becomes 0, which is inside and lands on the client's left edge at 160.
    const Case cases[] = {
        {{0, 0, 1600, 900}, 1598.5, 899.4, 1598, 899}, {{160, 90, 1600, 900}, -0.5, 0, 160, 90},
        {{-1920, 100, 1600, 900}, 10, 20, -1910, 120}, {{0, 0, 1600, 900}, 2.5, 1.5, 2, 2},
        {{0, 0, 1600, 900}, 1599.4, 0, 1599, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image_to_screen(c.client, c.x, c.y), std::make_pair(c.sx, c.sy)) << c.x << "," << c.y;
    }
}

TEST(ImageToScreen, PointsOutsideTheClientAreaAreCoordErrors) {
    struct Case {
        Rect client;
        double x, y;
        const char* message;
    };
    // 1599.5 rounds to 1600, one past the last column. An area without width or height holds no
    // point, not even (0,0).
    const Case cases[] = {
        {{0, 0, 1600, 900}, 1599.5, 0, "Goruntu noktasi (1600,0) ic alanin (1600x900) disinda."},
        {{0, 0, 1600, 900}, -0.6, 0, "Goruntu noktasi (-1,0) ic alanin (1600x900) disinda."},
        {{0, 0, 1600, 900}, 1600, 12, "Goruntu noktasi (1600,12) ic alanin (1600x900) disinda."},
        {{0, 0, 1600, 900}, 5, 900, "Goruntu noktasi (5,900) ic alanin (1600x900) disinda."},
        {{0, 0, 0, 900}, 0, 0, "Goruntu noktasi (0,0) ic alanin (0x900) disinda."},
        {{0, 0, 1600, 0}, 0, 0, "Goruntu noktasi (0,0) ic alanin (1600x0) disinda."},
    };
    for (const auto& c : cases) {
        try {
            image_to_screen(c.client, c.x, c.y);
            ADD_FAILURE() << c.message;
        } catch (const CoordError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ImageToScreen, APointWithoutAPixelIsAnInvalidValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Rect client{0, 0, 1600, 900};
    EXPECT_THROW(image_to_screen(client, nan, 10), InvalidValueError);
    EXPECT_THROW(image_to_screen(client, 10, -inf), InvalidValueError);
    // Finite, but far too large for an integer pixel.
    EXPECT_THROW(image_to_screen(client, 1e30, 10), InvalidValueError);
}

}  // namespace
}  // namespace zelto::core
