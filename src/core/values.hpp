#pragma once
// Settings values read the way the program reads them: a number written with a
// point is a real, any other an integer; readers convert explicitly. Section is
// the one way a unit reads its typed settings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "base/geometry.hpp"
#include "core/config.hpp"

namespace zelto::core {

// An integer from a number (a real is cut toward zero), a truth value, or a
// text that holds an integer; InvalidValueError otherwise.
std::int64_t int_value(const Json& value);
// The same, within int; InvalidValueError outside it.
int whole_int(const Json& value);
// A real from a number, a truth value, or a text that holds a number;
// InvalidValueError otherwise.
double real_value(const Json& value);
// A list of integers (each as int_value gives it, and within int), of exactly
// `count` entries when a count is given; InvalidValueError otherwise.
std::vector<int> int_list(const Json& value, std::optional<std::size_t> count = std::nullopt);
// Whether a value counts as on: everything except false, null, zero, an empty
// text, an empty list and an empty object.
bool truthy(const Json& value);
// The plain text form: a text as it is, numbers in their own form, "True",
// "False", "None", lists and objects as JSON.
std::string text_value(const Json& value);
// A text without the white space around it.
std::string trimmed(const std::string& text);
// Locale-independent lower case (Unicode's root rules), as title matches and
// settings compare names.
std::string lower_text(const std::string& text);

// A section of the configuration read into typed values. Every unit reads its
// settings through one, once, into its typed settings (`from_config`): a missing
// key is a ConfigError worded as Config::get words it, and a value that cannot
// be read as the asked type is a ConfigError naming the file and the key, with
// the conversion's error as its cause.
class Section {
public:
    // The section under a dotted key of `cfg`; a missing key is Config::get's
    // ConfigError. It refers to cfg's data: use it while cfg lives.
    Section(const Config& cfg, std::string_view key);
    // A section of its own (merged settings, a value handed in), named in
    // messages by the file and the dotted key it stands for.
    Section(Json data, std::string file, std::string key);

    const std::string& file() const { return file_; }
    const std::string& key() const { return key_; }
    // The dotted key of a member: "vision.ocr" + "glyph_w" -> "vision.ocr.glyph_w".
    std::string key_of(std::string_view member) const;
    const Json& value() const { return *data_; }

    bool has(std::string_view member) const;
    // The value under a dotted member key.
    const Json& get(std::string_view member) const;
    Section section(std::string_view member) const;
    // The member names of an object section, in order.
    std::vector<std::string> members() const;

    int integer(std::string_view member) const;
    double real(std::string_view member) const;
    bool flag(std::string_view member) const;
    std::string text(std::string_view member) const;
    std::vector<int> integers(std::string_view member, std::optional<std::size_t> count = std::nullopt) const;
    std::pair<int, int> int_pair(std::string_view member) const;
    Size size(std::string_view member) const;
    // [x, y, w, h].
    Rect rect(std::string_view member) const;
    // The same for settings that may be left out.
    int integer_or(std::string_view member, int fallback) const;
    double real_or(std::string_view member, double fallback) const;

    // A value of a shape of the reader's own: `to` turns the value into it and
    // raises InvalidValueError when it cannot, which becomes a ConfigError
    // naming file and key.
    template <typename To>
    auto convert(std::string_view member, To&& to) const -> decltype(to(std::declval<const Json&>()));

    // ConfigError "<file> icinde '<key>' gecersiz: <reason>", for checks of the
    // reader's own.
    [[noreturn]] void fail(std::string_view member, std::string_view reason) const;

private:
    [[noreturn]] void fail_with_cause(std::string_view member, std::string_view reason) const;

    std::shared_ptr<const Json> owned_;
    const Json* data_;
    std::string file_;
    std::string key_;
};

template <typename To>
auto Section::convert(std::string_view member, To&& to) const -> decltype(to(std::declval<const Json&>())) {
    const Json& value = get(member);
    try {
        return to(value);
    } catch (const InvalidValueError& e) {
        fail_with_cause(member, e.what());
    }
}

}  // namespace zelto::core
