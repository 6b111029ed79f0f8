#include "core/values.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/errors.hpp"
#include "base/format.hpp"

namespace zelto::core {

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
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) bad(value, "tamsayi");
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value.is_string()) {
        const std::string s = trimmed(value.get<std::string>());
        std::int64_t out = 0;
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
            if (end == s.c_str() + s.size()) return d;
        }
    }
    bad(value, "sayi");
}

bool truthy(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get<std::string>().empty();
    return !value.empty();
}

std::string text_value(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return std::string(kNone);
    if (value.is_boolean()) return format_bool(value.get<bool>());
    if (value.is_number_float()) return format_real(value.get<double>());
    return value.dump();
}

std::string lower_text(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace zelto::core
