// The pixels the x11 test window paints, so a test can check every captured
// pixel against the place it came from.
#pragma once

#include <cstdint>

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

}  // namespace zelto::testing
