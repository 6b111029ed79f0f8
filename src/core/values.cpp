/*
 * Converts JSON values to plain C++ types and reads configuration sections through those
 * conversions. The free functions decide by the value's JSON type and throw InvalidValueError when
 * it does not fit. A Section is a pointer to one node plus the file name and dotted key used in
 * messages; its readers find the member with get and pass it to convert, which rethrows a failed
 * conversion as a ConfigError. Sections over a Config borrow its data, while those built from a
 * value share ownership of it with their copies.
 */
#include "core/values.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"

namespace zelto::core {

// Only ASCII white space is cut; a no-break space stays, unlike in trim_space.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

namespace {

[[noreturn]] void bad(const Json& value, std::string_view what) {
    throw InvalidValueError(std::string(what) + " icin gecersiz deger: " + value.dump());
}

}  // namespace

std::int64_t int_value(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound lies just under 2^63 (about 9.223e18), because casting a real outside the
        // integer's range is undefined. Infinity and NaN are refused for the same reason.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) bad(value, "tamsayi");
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value.is_string()) {
        const std::string s = trimmed(value.get<std::string>());
        std::int64_t out = 0;
        // from_chars accepts a minus but no plus, so a leading plus is stepped over. The number
        // must reach the end of the text: " +12 " gives 12, but "12x" and "1.5" are refused,
        // although the JSON number 1.5 gives 1.
        const char* begin = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), out);
        if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) return out;
    }
    bad(value, "tamsayi");
}

double real_value(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string s = trimmed(value.get<std::string>());
        if (!s.empty()) {
            char* end = nullptr;
            const double d = std::strtod(s.c_str(), &end);
            // strtod stops at the first character it cannot use, so "1.5 m" is refused by this
            // test instead of passing as 1.5.
            if (end == s.c_str() + s.size()) return d;
        }
    }
    bad(value, "sayi");
}

int whole_int(const Json& v) {
    const std::int64_t n = int_value(v);
    // Compared in 64 bits before narrowing: 3000000000 is a valid int_value but does not fit a
    // 32-bit int.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) bad(v, "tamsayi");
    return static_cast<int>(n);
}

std::vector<int> int_list(const Json& value, std::optional<std::size_t> count) {
    if (!value.is_array() || (count && value.size() != *count)) {
        const std::string what =
            count ? std::to_string(*count) + " sayilik bir liste" : std::string("bir sayi listesi");
        throw InvalidValueError(what + " olmali: " + value.dump());
    }
    std::vector<int> out;
    out.reserve(value.size());
    // One unusable entry fails the whole list, and the message then shows that entry, not the
    // list.
    for (const Json& v : value) out.push_back(whole_int(v));
    return out;
}

bool truthy(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    // Any text with content is on, "false" and "0" included.
    if (value.is_string()) return !value.get<std::string>().empty();
    return !value.empty();
}

std::string text_value(const Json& value) {
    // Returned directly because dump would put quotes around it and escape characters.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return std::string(kNone);
    if (value.is_boolean()) return format_bool(value.get<bool>());
    if (value.is_number_float()) return format_real(value.get<double>());
    return value.dump();
}

std::string lower_text(const std::string& text) {
    std::string out;
    // With the root locale "I" becomes "i" on every system; Turkish rules would make it a dotless
    // "ı" and break comparisons.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// ---------------------------------------------------------------- Section

namespace {

// The pieces are views into key, which must outlive them. An empty key gives one empty step, not
// none.
std::vector<std::string_view> steps_of(std::string_view key) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto dot = key.find('.', start);
        out.push_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

std::string joined(std::string_view head, std::string_view tail) {
    if (head.empty()) return std::string(tail);
    return std::string(head) + "." + std::string(tail);
}

}  // namespace

Section::Section(const Config& cfg, std::string_view key)
    : data_(&cfg.get(key)), file_(cfg.source().filename().string()), key_(key) {}

Section::Section(Json data, std::string file, std::string key)
    : owned_(std::make_shared<const Json>(std::move(data))),
      data_(owned_.get()),
      file_(std::move(file)),
      key_(std::move(key)) {}

std::string Section::key_of(std::string_view member) const { return joined(key_, member); }

// A member holding null is present. A step into something that is not an object yields false, not
// an error.
bool Section::has(std::string_view member) const {
    const Json* node = data_;
    for (const auto step : steps_of(member)) {
        if (!node->is_object()) return false;
        const auto it = node->find(step);
        if (it == node->end()) return false;
        node = &*it;
    }
    return true;
}

const Json& Section::get(std::string_view member) const {
    const Json* node = data_;
    std::string walked = key_;
    for (const auto step : steps_of(member)) {
        // Records how far the walk got, so the error names the first missing step as well as the
        // whole key: in section "vision", asking for "ocr.glyph_w" without "ocr" reports
        // "vision.ocr" missing and "vision.ocr.glyph_w" wanted.
        walked = joined(walked, step);
        const auto it = node->is_object() ? node->find(step) : node->end();
        if (!node->is_object() || it == node->end())
            throw ConfigError(
                fmt::format("{} icinde '{}' ayari eksik (istenen: '{}').", file_, walked, key_of(member)));
        node = &*it;
    }
    return *node;
}

Section Section::section(std::string_view member) const {
    // Starting from a copy carries owned_ along, so a subsection of an owned value stays usable
    // after its parent is gone. One taken from a Config still needs that Config alive.
    Section out = *this;
    out.data_ = &get(member);
    out.key_ = key_of(member);
    return out;
}

std::vector<std::string> Section::members() const {
    if (!data_->is_object()) fail("", "bir nesne olmali");
    std::vector<std::string> out;
    for (auto it = data_->begin(); it != data_->end(); ++it) out.push_back(it.key());
    return out;
}

void Section::fail(std::string_view member, std::string_view reason) const {
    // An empty member stands for the section itself; key_of("") would leave a trailing dot.
    throw ConfigError(
        fmt::format("{} icinde '{}' gecersiz: {}", file_, member.empty() ? key_ : key_of(member), reason));
}

void Section::fail_with_cause(std::string_view member, std::string_view reason) const {
    // Must be called while an exception is being handled, as in convert's catch block; elsewhere
    // current_exception is null and the cause would be lost.
    throw ConfigError(fmt::format("{} icinde '{}' gecersiz: {}", file_, key_of(member), reason),
                      std::current_exception());
}

int Section::integer(std::string_view member) const { return convert(member, whole_int); }

double Section::real(std::string_view member) const {
    return convert(member, [](const Json& v) { return real_value(v); });
}

// truthy has an answer for each kind of value, so no convert is needed; a missing key still
// raises.
bool Section::flag(std::string_view member) const { return truthy(get(member)); }

std::string Section::text(std::string_view member) const { return text_value(get(member)); }

std::vector<int> Section::integers(std::string_view member, std::optional<std::size_t> count) const {
    return convert(member, [&](const Json& v) { return int_list(v, count); });
}

std::pair<int, int> Section::int_pair(std::string_view member) const {
    // The count of 2 makes integers throw for any other length, so both indexes exist.
    const auto v = integers(member, 2);
    return {v[0], v[1]};
}

Size Section::size(std::string_view member) const {
    const auto v = integers(member, 2);
    return {v[0], v[1]};
}

Rect Section::rect(std::string_view member) const {
    const auto v = integers(member, 4);
    return {v[0], v[1], v[2], v[3]};
}

int Section::integer_or(std::string_view member, int fallback) const {
    // The fallback covers only an absent key. A member that is present but unreadable, null
    // included, still raises ConfigError.
    return has(member) ? integer(member) : fallback;
}

double Section::real_or(std::string_view member, double fallback) const {
    return has(member) ? real(member) : fallback;
}

}  // namespace zelto::core
