#pragma once
#include <string>
#include <string_view>

#include "base/errors.hpp"

namespace zelto::platform {

// A failed system call; the message is the system's own text where it has one.
class OsError : public Error {
public:
    explicit OsError(const std::string& message, long code = 0) : Error(message), code_(code) {}
    std::string_view kind() const noexcept override { return "OSError"; }
    // The system's error code (GetLastError, an X error code, ...), 0 when none.
    long code() const noexcept { return code_; }

private:
    long code_;
};

}  // namespace zelto::platform
