#pragma once
// Printed values keep one form everywhere: log lines and messages are read by
// the panel, so these forms are part of the interface.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelto {

// Half-to-even rounding to an integer (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
// InvalidValueError for NaN, infinities and values past the int64 range.
std::int64_t round_half_even(double value);

// Shortest round-trip text of a real, with ".0" where neither a point nor an
// exponent appears: 1.0 -> "1.0", 0.1 -> "0.1", 1e16 -> "1e+16", 1e-05 -> "1e-05".
std::string format_real(double value);

// "True" / "False".
std::string format_bool(bool value);

// "(x, y)" for positions.
std::string format_point_int(std::int64_t x, std::int64_t y);
std::string format_point(double x, double y);
template <std::integral T>
std::string format_point(T x, T y) {
    return format_point_int(x, y);
}

// A quoted text as a list item: 'abc' (quotes and backslashes escaped).
std::string quote(std::string_view text);

// "['a', 'b']"; an empty list is "[]".
std::string format_list(const std::vector<std::string>& items);

// A broken-down time through strftime ("%Y%m%d_%H%M%S" -> "20260314_150926").
std::string format_time(const std::tm& time, std::string_view strftime_format);

// "None" for nothing, else the value's own form.
template <typename T, typename F>
std::string format_optional(const std::optional<T>& value, F&& format) {
    return value ? format(*value) : std::string("None");
}
inline constexpr std::string_view kNone = "None";

}  // namespace zelto
