#pragma once
// Checks the user's settings before they are laid over the defaults: only the
// keys a user may set survive, numbers are pulled into range, and linked keys
// are kept consistent. A refused key is dropped with one warning, never fatal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace zelto::core {

// The accepted settings of `user` as a nested object; `base` is the built-in
// configuration before "auto" languages are resolved. Neither is changed.
Json sanitize_user_settings(const Json& base, const Json& user);

// A number clamped to [lo, hi] (hi wins when lo > hi); an integer rounded half
// to even when step is whole, else a real rounded to six decimals.
// InvalidValueError "sayi olmali" for booleans and non-numbers.
Json in_range(const Json& value, double lo, double hi, double step);

// A copy of a list of at most `limit` map points [x, y], integers within
// 0..MAP_MAX; InvalidValueError "gecersiz deger" otherwise.
Json map_points(const Json& value, std::int64_t limit);

// A copy of a list of saved areas {"name", "points"} with trimmed, unique
// (after full case folding) names and at least three points each.
Json saved_areas(const Json& value, const Json& base);

// Full Unicode case folding of UTF-8 text.
std::string fold_case(std::string_view text);

// UTF-8 text without the Unicode white space at both ends, trimmed as saved-area
// names are (no-break and ideographic spaces included).
std::string trim_space(std::string_view text);

// The number of Unicode code points of UTF-8 text, as name lengths are counted.
std::size_t code_points(std::string_view text);

}  // namespace zelto::core
