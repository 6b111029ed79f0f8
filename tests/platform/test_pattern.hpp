// The pixels the x11 test window paints, so a test can check every captured
// pixel against the place it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelto::testing {

struct PatternPixel {
    std::uint8_t r, g, b;
};

// Every pixel of a 4096 x 4096 area has its own colour: red and green hold the
// low bits of x and y, blue their high bits, so no shift of a capture goes
// unnoticed.
inline PatternPixel pattern_pixel(int x, int y) {
    return PatternPixel{static_cast<std::uint8_t>(x & 0xff), static_cast<std::uint8_t>(y & 0xff),
                        static_cast<std::uint8_t>((((x >> 8) & 0xf) | (((y >> 8) & 0xf) << 4)) ^ 0x5a)};
}

// How many pixels of a blue-green-red image differ from the pattern as seen
// from client point (dx, dy) on; the first difference is described in `first`.
inline long pattern_mismatches(const std::uint8_t* bgr, int width, int height, std::size_t stride, int dx = 0,
                               int dy = 0, std::string* first = nullptr) {
    long bad = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* px = bgr + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, px += 3) {
            auto want = pattern_pixel(x + dx, y + dy);
            if (px[0] == want.b && px[1] == want.g && px[2] == want.r) continue;
            if (bad++ == 0 && first)
                *first = "at (" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(px[2]) + "," +
                         std::to_string(px[1]) + "," + std::to_string(px[0]);
        }
    }
    return bad;
}

}  // namespace zelto::testing
