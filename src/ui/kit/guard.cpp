#include "ui/kit/guard.hpp"

#include <cstdio>
#include <exception>

#include "core/logger.hpp"

namespace zelto::ui {

bool run_guarded(std::string_view where, const std::function<void()>& work) noexcept {
    try {
        work();
        return true;
    } catch (...) {
        try {
            core::get_logger("panel").exception("Arayuz hatasi (" + std::string(where) + ")");
        } catch (...) {
            // The log itself failed: standard error, when there is one, is the last place to say it.
            if (std::FILE* err = core::standard_error()) std::fputs("Arayuz hatasi; kayit yazilamadi\n", err);
        }
        return false;
    }
}

}  // namespace zelto::ui
