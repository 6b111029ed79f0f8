#pragma once
// The program's error kinds. Every kind carries a complete message for the user
// and names itself through kind(); messages that print a kind use kind(), never
// RTTI names.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelto {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::exception_ptr cause = nullptr)
        : std::runtime_error(message), cause_(std::move(cause)) {}
    virtual std::string_view kind() const noexcept { return "Error"; }
    // The failure that led to this one, when there was one.
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::exception_ptr cause_;
};

#define ZELTO_ERROR_KIND(Name, Base)                                      \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        std::string_view kind() const noexcept override { return #Name; } \
    }

// The two standard kinds that the image and reading modules raise and that
// callers catch by kind, plus the general run-time kind.
ZELTO_ERROR_KIND(NotFoundError, Error);
ZELTO_ERROR_KIND(InvalidValueError, Error);
ZELTO_ERROR_KIND(RuntimeError, Error);
// A wait that ran past its limit.
ZELTO_ERROR_KIND(TimeoutError, Error);

// Subsystem kinds that cross module borders.
ZELTO_ERROR_KIND(ConfigError, Error);
ZELTO_ERROR_KIND(WindowError, Error);
ZELTO_ERROR_KIND(CaptureError, Error);
ZELTO_ERROR_KIND(CoordError, Error);
ZELTO_ERROR_KIND(InputError, Error);
ZELTO_ERROR_KIND(MouseMoved, InputError);
ZELTO_ERROR_KIND(KillSwitchTriggered, Error);
ZELTO_ERROR_KIND(StartupError, Error);
ZELTO_ERROR_KIND(BotStopped, Error);
ZELTO_ERROR_KIND(NetworkLost, Error);
// Each family's special cases derive from it, so catching the family catches them.
ZELTO_ERROR_KIND(NavigationError, Error);
ZELTO_ERROR_KIND(TeleportBlocked, NavigationError);
ZELTO_ERROR_KIND(CollectError, Error);
ZELTO_ERROR_KIND(ClickMissed, CollectError);
// A node that lies under the game's own interface and cannot be clicked.
ZELTO_ERROR_KIND(UnderUI, CollectError);
ZELTO_ERROR_KIND(HarvestStopped, Error);
ZELTO_ERROR_KIND(CityUnreachable, HarvestStopped);

// The game lost the foreground; by_user tells whether the user took it
// (brought one of the program's own windows to the front).
class FocusLost : public InputError {
public:
    explicit FocusLost(const std::string& message, bool by_user = false) : InputError(message), by_user_(by_user) {}
    std::string_view kind() const noexcept override { return "FocusLost"; }
    bool by_user() const noexcept { return by_user_; }

private:
    bool by_user_;
};

// The kind name of any exception: ours by kind(), foreign ones by a fixed name.
std::string_view kind_of(const std::exception& e) noexcept;

}  // namespace zelto
