#pragma once
// Settings values read the way the program reads them: a number written with a
// point is a real, any other an integer; readers convert explicitly.
#include <cstdint>
#include <string>

#include "core/config.hpp"

namespace zelto::core {

// An integer from a number (a real is cut toward zero), a truth value, or a
// text that holds an integer; InvalidValueError otherwise.
std::int64_t int_value(const Json& value);
// A real from a number, a truth value, or a text that holds a number;
// InvalidValueError otherwise.
double real_value(const Json& value);
// Whether a value counts as on: everything except false, null, zero, an empty
// text, an empty list and an empty object.
bool truthy(const Json& value);
// The plain text form: a text as it is, numbers in their own form, "True",
// "False", "None", lists and objects as JSON.
std::string text_value(const Json& value);
// A text without the white space around it.
std::string trimmed(const std::string& text);
// Locale-independent lower case (Unicode's root rules), as title matches and
// settings compare names.
std::string lower_text(const std::string& text);

}  // namespace zelto::core
