#pragma once
// What an action fails with, as one comparable text: "Kind: message", or
// "no error" when it returns.
//
//   EXPECT_EQ(error_text([&] { cap.grab(r); }), "CaptureError: Bolge ...");
#include <exception>
#include <string>

#include "base/errors.hpp"

namespace zelto::testing {

template <typename F>
std::string error_text(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return std::string(kind_of(e)) + ": " + e.what();
    }
    return "no error";
}

}  // namespace zelto::testing
