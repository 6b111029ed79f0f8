#pragma once
// The panel's modal dialogs: ask (confirm or cancel, ruby), tell (a message
// with one button, amber) and ask_values (a small form whose texts the caller
// parses, ruby). Each is application-modal over its owner and blocks its
// caller in a nested event loop, so the owner's timers keep running. The
// dialogs translate nothing: every text comes from the caller.
//
// Return anywhere confirms, also with the focus on the cancel button; Esc, the
// title bar's close button and the cancel button change nothing.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.hpp"

class QWidget;

namespace zelto::ui {

// The base wrap width of the dialog texts, in pixels: the headline wraps at
// WRAP, the message and the error line at WRAP - 40, banner and note at WRAP + 40.
inline constexpr int WRAP = 400;

// A coloured box above the main one: a headline and a text.
struct Notice {
    std::string headline;
    std::string text;
};

// One labelled entry of a form and its initial text.
struct Field {
    std::string label;
    std::string text;
};

// What a form's parse makes of the entry texts: a value, or an error text to
// show under the entries (the form then stays open). An empty error is success,
// with or without a value.
template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;
};

// Confirmation: true when the user confirmed. An empty cancel text shows no
// cancel button. banner: a ruby box on top; note: a blue box above the main box.
bool ask(QWidget& master, const std::string& title, const std::string& message, const std::string& ok,
         const std::string& cancel, const std::optional<std::filesystem::path>& icon_path = std::nullopt,
         const std::optional<Notice>& banner = std::nullopt, const std::optional<Notice>& note = std::nullopt);

// A message with one button.
void tell(QWidget& master, const std::string& title, const std::string& message, const std::string& ok,
          const std::optional<std::filesystem::path>& icon_path = std::nullopt);

namespace detail {
// Runs a form: check gets the entry texts and returns an error text (empty:
// the form closes). True when it closed by confirming. An exception from check
// is logged and keeps the form open.
bool run_form(QWidget& master, const std::string& title, const std::string& message, const std::vector<Field>& entries,
              const std::function<std::string(const std::vector<std::string>&)>& check, const std::string& ok,
              const std::string& cancel, const std::optional<std::filesystem::path>& icon_path);
}  // namespace detail

// A form of labelled entries: the value parse made of the texts when the user
// confirmed, nothing when cancelled (or when parse gave no value). Without
// entries parse is never called and the result is nothing.
template <typename T>
std::optional<T> ask_values(QWidget& master, const std::string& title, const std::string& message,
                            const std::vector<Field>& entries,
                            const std::function<Parsed<T>(const std::vector<std::string>&)>& parse,
                            const std::string& ok, const std::string& cancel,
                            const std::optional<std::filesystem::path>& icon_path = std::nullopt) {
    std::optional<T> value;
    const bool confirmed = detail::run_form(
        master, title, message, entries,
        [&](const std::vector<std::string>& texts) {
            Parsed<T> parsed = parse(texts);
            if (parsed.error.empty()) value = std::move(parsed.value);
            return parsed.error;
        },
        ok, cancel, icon_path);
    return confirmed ? std::move(value) : std::nullopt;
}

// Where a dialog of `size` goes over its owner, whose content area is `owner`:
// centred across, at a third of the free height down, each offset rounded
// toward minus infinity. When the dialog's outer size (frame included) fits
// the owner's screen `screen` (its available area), it is kept inside it, so
// the confirm button at the bottom right stays reachable; its top-left corner
// never leaves the screen.
Point center_over(const Rect& owner, Size size, Size outer, const Rect& screen);

}  // namespace zelto::ui
