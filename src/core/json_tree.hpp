#pragma once
// Walking JSON objects by dotted key ("nav.settle_s"): one step per object level.
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace zelto::core {

// "a.b.c" -> {"a", "b", "c"}; "" -> {""}.
std::vector<std::string> split_key(std::string_view key);
// The steps joined by ".".
std::string join_key(const std::vector<std::string>& steps);

// base with over laid on it: objects merged member by member, anything else replaced.
Json merge(const Json& base, const Json& over);
// Dotted keys to leaf values, in order; arrays are leaves, empty objects vanish.
Json flatten(const Json& d, const std::string& prefix = "");
// The value at a dotted key: NotFoundError for a missing step, InvalidValueError
// for a step into something that is not an object.
const Json& dig(const Json& data, std::string_view key);
// A number as a real; InvalidValueError "sayi olmali" for booleans and the rest.
double num(const Json& value);

}  // namespace zelto::core
