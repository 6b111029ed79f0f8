#pragma once
// Symbolic links for the tests that need one. The Windows build's C++ library
// makes none (and Windows grants them only with a privilege): there such a test
// says so and is skipped; anywhere else a failure is the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace zelto::testing {

inline std::error_code make_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code ec;
    if (std::filesystem::is_directory(target)) {
        std::filesystem::create_directory_symlink(target, link, ec);
    } else {
        std::filesystem::create_symlink(target, link, ec);
    }
    return ec;
}

inline bool links_unsupported(const std::error_code& ec) {
    return ec == std::errc::function_not_supported || ec == std::errc::operation_not_permitted;
}

}  // namespace zelto::testing

// Makes the link `link` to `target`, or skips the rest of the test where links
// cannot be made.
#define ZELTO_LINK_OR_SKIP(target, link)                                                    \
    do {                                                                                    \
        const std::error_code zelto_link_error = ::zelto::testing::make_link(target, link); \
        if (::zelto::testing::links_unsupported(zelto_link_error)) {                        \
            GTEST_SKIP() << "no symbolic links here: " << zelto_link_error.message();       \
        }                                                                                   \
        ASSERT_FALSE(zelto_link_error) << zelto_link_error.message();                       \
    } while (false)
