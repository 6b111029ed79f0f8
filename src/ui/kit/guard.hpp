#pragma once
// No exception may cross Qt's event loop. Every slot, timer callback and event
// handler of the panel runs its work through run_guarded, which logs an error
// on the logger "panel" and carries on.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zelto::ui {

// Runs work; an exception is logged as "Arayuz hatasi (<where>)" with its
// trace and goes no further. Returns whether work finished without one.
bool run_guarded(std::string_view where, const std::function<void()>& work) noexcept;

// A callable for connect() and QTimer that runs f through run_guarded. f takes
// the signal's arguments, or none.
template <typename F>
auto guarded(std::string where, F f) {
    return [where = std::move(where), f = std::move(f)](auto&&... args) mutable -> void {
        run_guarded(where, [&] {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>) {
                f(std::forward<decltype(args)>(args)...);
            } else {
                f();
            }
        });
    };
}

}  // namespace zelto::ui
