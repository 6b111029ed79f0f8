/*
 * Turns numbers, flags, points, texts and times into fixed printed forms. The real-valued point
 * form and the rounding error text build on format_real, and format_list builds on quote. No state
 * is kept between calls, and to_chars keeps the text of reals independent of the locale.
 */
#include "base/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/errors.hpp"

namespace zelto {

std::int64_t round_half_even(double value) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even.
    const double rounded = std::nearbyint(value);
    // Converting NaN, an infinity or anything past the int64 range is undefined.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        // The negated test also catches NaN, for which both comparisons are false. The upper bound
        // is exclusive because 2^63 itself does not fit.
        throw InvalidValueError("Tam sayiya yuvarlanamaz: " + format_real(value));
    }
    return static_cast<std::int64_t>(rounded);
}

std::string format_real(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // The shortest digits that read back as the same value, in scientific form.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci.front() == '-';
    if (negative) sci.erase(0, 1);
    const auto e_pos = sci.find('e');
    std::string digits = sci.substr(0, e_pos);
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);
    // Only the bare digits remain, so the branches below place the point from the exponent alone.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());

    std::string out;
    // Exponents -4 to 15 print plainly: 0.0001 stays as it is, while 0.00001 becomes 1e-05.
    if (exponent < -4 || exponent >= 16) {
        // Scientific: d[.ddd]e+XX with at least two exponent digits.
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        const int magnitude = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        // 0.00123 has digits 123 and exponent -3, so two zeros go in front of them.
        out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto int_len = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            // 1500 has digits 15 and exponent 3: int_len is 4, two zeros fill up, giving 1500.0.
            out = digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            // 12.5 has digits 125 and exponent 1, so the point goes after the second digit.
            out = digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return negative ? "-" + out : out;
}

std::string format_bool(bool value) { return value ? "True" : "False"; }

std::string format_point_int(std::int64_t x, std::int64_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string format_point(double x, double y) { return "(" + format_real(x) + ", " + format_real(y) + ")"; }

std::string quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string format_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += quote(items[i]);
    }
    return out + "]";
}

std::string format_time(const std::tm& time, std::string_view strftime_format) {
    char buffer[256];
    const std::string format(strftime_format);
    // strftime returns 0 when the result does not fit the buffer; the text is then empty.
    const size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &time);
    return std::string(buffer, n);
}

}  // namespace zelto
