/*
 * Turns text into JSON values and JSON values back into text. Reading checks the bytes for UTF-8
 * first, then parses, and reports a failure of either step as a JsonFault. Writing goes through
 * write_checked, which runs the recursive write_json in one of two layouts and turns its
 * exceptions into InvalidValueError. No state is kept between calls.
 */
#include "core/json_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"

namespace zelto::core {

namespace {

// Thrown out of the parser callback to abandon Json::parse at once. It is not a parse_error, so
// parse_json_text can give it a message of its own.
struct TooDeep {};

// The parser's description without its own position prefix.
std::string describe(const nlohmann::json::parse_error& e) {
    const std::string what = e.what();
    const auto column = what.find("column ");
    if (column != std::string::npos) {
        const auto colon = what.find(": ", column);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    return what;
}

// A real that has no JSON form.
struct NotFinite {
    double value;
};

// The two layouts the program writes: the user settings file's (members on
// lines of their own, two-space indent, CR LF) and the one-line form of the
// session history (", " between members, ": " after keys).
enum class TextLayout { indented, one_line };

// Appends value to out, calling itself for members and items with indent two larger. The indent is
// that of the line holding the opening bracket: at 0, members start after CR LF and two spaces,
// and the closing bracket after CR LF alone. In the one-line layout both pads are empty, so indent
// has no effect.
void write_json(std::string& out, const Json& value, TextLayout layout, int indent) {
    const bool lines = layout == TextLayout::indented;
    const std::string pad = lines ? "\r\n" + std::string(static_cast<size_t>(indent) + 2, ' ') : "";
    const std::string close_pad = lines ? "\r\n" + std::string(static_cast<size_t>(indent), ' ') : "";
    const char* between = lines ? "," : ", ";
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            // Empty before the first member and the separator from then on, so no comma trails the
            // last one.
            const char* sep = "";
            for (const auto& [key, member] : value.items()) {
                out += sep;
                out += pad;
                // The key goes through the library's dump for its quotes and escapes; invalid
                // UTF-8 in a key throws here just as it does in a string value.
                out += Json(key).dump(-1, ' ', false);
                out += ": ";
                write_json(out, member, layout, indent + 2);
                sep = between;
            }
            out += close_pad;
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            const char* sep = "";
            for (const auto& item : value) {
                out += sep;
                out += pad;
                write_json(out, item, layout, indent + 2);
                sep = between;
            }
            out += close_pad;
            out += ']';
            return;
        }
        case Json::value_t::number_float: {
            const double real = value.get<double>();
            // The library's own dump would write null for NaN or infinity, silently changing the
            // value, so the writer stops instead.
            if (!std::isfinite(real)) throw NotFinite{real};
            out += format_real(real);
            return;
        }
        case Json::value_t::string:
            // Only the quote, the backslash and controls are escaped; other
            // characters stay themselves. Invalid UTF-8 throws.
            out += value.dump(-1, ' ', false);
            return;
        default:
            out += value.dump();  // integers, booleans, null
            return;
    }
}

// The value in one layout; `what` names it in the errors ("Ayar", "JSON").
std::string write_checked(const Json& value, TextLayout layout, std::string_view what) {
    // The text is built in a local string, so a failure halfway through hands no partial JSON to
    // the caller.
    std::string out;
    try {
        write_json(out, value, layout, 0);
    } catch (const NotFinite& e) {
        throw InvalidValueError(fmt::format("{} degeri sonlu bir sayi olmali: {}", what, format_real(e.value)));
    } catch (const nlohmann::json::exception& e) {
        throw InvalidValueError(fmt::format("{} metni UTF-8 degil, yazilamadi: {}", what, e.what()));
    }
    return out;
}

}  // namespace

TextPosition position_of(std::string_view text, std::size_t offset) {
    // An offset past the end is treated as the end of the text.
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return {line, offset - line_start + 1};
}

// Decodes one sequence at a time: the lead byte gives the length and the first bits of the code
// point, and each continuation byte adds six more. E2 82 AC starts as 2, becomes 0x82, then
// 0x20AC. A fault is reported at the lead byte, even when a later byte of the sequence is the
// wrong one.
std::optional<std::size_t> utf8_error(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            // Continuation bytes in lead position, C0 and C1 (which could only start overlong
            // forms) and F5 to FF end up here.
            return i;
        }
        // A sequence cut off by the end of the text is a fault too; the test also keeps the loop
        // below inside the text.
        if (i + len > s.size()) return i;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return i;
        }
        i += len;
    }
    return std::nullopt;
}

std::variant<Json, JsonFault> parse_json_text(std::string_view text) {
    // This check comes before the parser so that a bad byte gets its own fault kind rather than a
    // syntax message.
    if (const auto bad = utf8_error(text)) return JsonFault{JsonFault::Kind::not_utf8, position_of(text, *bad), {}};
    try {
        Json::parser_callback_t guard = [](int depth, Json::parse_event_t event, Json&) {
            // The outermost object or array arrives with depth 0, so 256 nested levels pass and
            // the 257th throws.
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                depth >= MAX_JSON_DEPTH) {
                throw TooDeep{};
            }
            return true;
        };
        return Json::parse(text.begin(), text.end(), guard);
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte counts the bytes read, the faulty one included.
        return JsonFault{JsonFault::Kind::syntax, position_of(text, e.byte > 0 ? e.byte - 1 : 0), describe(e)};
    } catch (const TooDeep&) {
        return JsonFault{JsonFault::Kind::syntax, {}, fmt::format("{} seviyeden derin ic ice yapi", MAX_JSON_DEPTH)};
    }
}

std::string format_user_settings(const Json& data) {
    // The layout puts line breaks only between and around members, so the final one is added here.
    return write_checked(data, TextLayout::indented, "Ayar") + "\r\n";
}

std::string format_json_line(const Json& value) { return write_checked(value, TextLayout::one_line, "JSON"); }

}  // namespace zelto::core
