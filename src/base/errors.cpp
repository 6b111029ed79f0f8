/*
 * Maps an exception to a fixed kind name by trying dynamic casts in turn; the first match wins.
 */
#include "base/errors.hpp"

#include <new>
#include <system_error>

namespace zelto {

std::string_view kind_of(const std::exception& e) noexcept {
    if (auto* own = dynamic_cast<const Error*>(&e)) return own->kind();
    // Must precede the runtime_error test: system_error derives from it and would be named
    // RuntimeError.
    if (dynamic_cast<const std::system_error*>(&e)) return "OSError";
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
    if (dynamic_cast<const std::invalid_argument*>(&e)) return "InvalidValueError";
    if (dynamic_cast<const std::out_of_range*>(&e)) return "InvalidValueError";
    if (dynamic_cast<const std::runtime_error*>(&e)) return "RuntimeError";
    return "Error";
}

}  // namespace zelto
