#pragma once
// JSON as text: reading it with the line and column of the first fault (bytes
// that are not UTF-8 included) and writing the exact layouts of the user
// settings file and of one-line records (the session history).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace zelto::core {

using Json = nlohmann::ordered_json;

// Deeper nesting than any real settings file has; guards the recursive steps
// (flatten, write) against a crafted file.
inline constexpr int MAX_JSON_DEPTH = 256;

// Line and column, both from 1.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

// The position of a byte offset in a text.
TextPosition position_of(std::string_view text, std::size_t offset);

// The offset of the first byte that breaks UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included), or nothing.
std::optional<std::size_t> utf8_error(std::string_view text);

// Why a text is not JSON: a byte that is not UTF-8, or the parser's
// description (without its own position prefix) of the first fault.
struct JsonFault {
    enum class Kind { not_utf8, syntax };
    Kind kind;
    TextPosition at;
    std::string description;  // empty for not_utf8
};

// The JSON value of a text, or where and why it is not one. Nesting deeper
// than MAX_JSON_DEPTH is a fault at line 1, column 1.
std::variant<Json, JsonFault> parse_json_text(std::string_view text);

// The text of the user settings file: two-space indent, CR LF line breaks,
// non-ASCII as itself, reals shortest with ".0", a line break at the end.
// InvalidValueError for a real that is not finite (it would not read back) and
// for text that is not UTF-8.
std::string format_user_settings(const Json& data);

// One line of JSON, without a line break: members and items separated by ", ",
// keys by ": ", no other white space, key order kept, {} and [] for empty
// ones; strings escape only the quote, the backslash and controls below
// U+0020 (non-ASCII stays itself); reals shortest with ".0". InvalidValueError
// for a real that is not finite and for text that is not UTF-8.
std::string format_json_line(const Json& value);

}  // namespace zelto::core
