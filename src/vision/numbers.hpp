#pragma once
// Numbers out of configuration values: an integer setting given as a real is
// cut toward zero; anything that is not a number is an InvalidValueError
// naming the setting.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/errors.hpp"

namespace zelto::vision {

inline double real_value(const core::Json& v, std::string_view what) {
    if (!v.is_number()) throw InvalidValueError("Sayi bekleniyordu: '" + std::string(what) + "' = " + v.dump());
    return v.get<double>();
}

inline int int_value(const core::Json& v, std::string_view what) {
    const double d = std::trunc(real_value(v, what));
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
        throw InvalidValueError("Tam sayi bekleniyordu: '" + std::string(what) + "' = " + v.dump());
    }
    return v.is_number_integer() ? v.get<int>() : static_cast<int>(d);
}

}  // namespace zelto::vision
