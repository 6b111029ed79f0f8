#pragma once
// UI texts by locale key ("btn.start") in the current UI language, falling back
// to Turkish and then to the key itself, with named fields ("{n}") filled in.
// Log lines and core error messages are not translated.
#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace zelto::core {
class Config;
}

namespace zelto::core::i18n {

inline constexpr std::string_view DEFAULT = "tr";

// A text worded anew each time it is shown, so a text made before a language
// switch shows in the new language.
class Lazy {
public:
    explicit Lazy(std::function<std::string()> make) : make_(std::move(make)) {}
    std::string str() const { return make_(); }
    operator std::string() const { return make_(); }  // NOLINT: converts like a text

private:
    std::function<std::string()> make_;
};

// One named field value: a text as it is, an integer in decimal, a real in its
// shortest form, a truth value as "True"/"False", a Lazy as its wording at the
// moment the text is filled.
class Value {
public:
    Value(std::string text) : value_(std::move(text)) {}         // NOLINT: implicit by design
    Value(const char* text) : value_(std::string(text)) {}       // NOLINT
    Value(std::string_view text) : value_(std::string(text)) {}  // NOLINT
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T number)
        : value_(std::to_string(number)) {}        // NOLINT
    Value(bool flag);                              // NOLINT
    Value(double real);                            // NOLINT
    Value(Lazy lazy) : value_(std::move(lazy)) {}  // NOLINT

    std::string text() const;

private:
    std::variant<std::string, Lazy> value_;
};

// Field values by name: t("ev.sent", {{"n", 3}, {"xy", "(10, 20)"}}).
using Fields = std::vector<std::pair<std::string, Value>>;

// One language's texts by key. Never changes once built.
using Table = std::unordered_map<std::string, std::string>;

// Fills "{name}" fields ("{{" and "}}" stand for braces). Nothing when a named
// field has no value or the text has a positional field, a format specifier or a
// stray brace: a text is never half filled.
std::optional<std::string> fill(std::string_view text, const Fields& fields);

// Builds a table from a locale file's bytes: UTF-8 JSON object, optional BOM,
// text members only. An unreadable text gives the empty table.
Table parse_table(std::string_view bytes);

// The tables and the current language. The program has one (catalog()); tests
// make their own over a reader of their choosing.
class Catalog {
public:
    // Reads the bytes of one locale file; throws when it cannot.
    using Reader = std::function<std::string(const std::filesystem::path&)>;

    Catalog(std::filesystem::path locales_dir, Reader reader);

    // The cached table of a code; the empty table when its file is missing or broken.
    std::shared_ptr<const Table> table(const std::string& code);
    // Selects code when it has a non-empty table, else "tr".
    void set_language(const std::string& code);
    std::string current() const;
    // Selects the language named by "panel.language"; returns the code in force.
    std::string load(const Config& cfg);
    bool has(const std::string& key);
    std::string t(const std::string& key, const Fields& fields = {});
    std::string t_in(const std::string& code, const std::string& key, const Fields& fields = {});

    // Called with (code, key) whenever a key is missing from the table of the
    // language it was asked in, before the Turkish fallback hides it. Tests use
    // it to catch keys a table lacks; none by default.
    using MissingKeyObserver = std::function<void(const std::string& code, const std::string& key)>;
    void set_missing_key_observer(MissingKeyObserver observer);

private:
    std::filesystem::path locales_dir_;
    Reader reader_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<const Table>> tables_;
    std::string current_{DEFAULT};
    std::shared_ptr<const MissingKeyObserver> missing_;
};

// The program's catalog over LOCALES_DIR, read through the built-in file store.
Catalog& catalog();
// project_root() / "locales".
std::filesystem::path locales_dir();

void set_language(const std::string& code);
std::string current();
std::string load(const Config& cfg);
bool has(const std::string& key);
std::string t(const std::string& key, const Fields& fields = {});
std::string t_in(const std::string& code, const std::string& key, const Fields& fields = {});
// A Lazy whose wording is t(key, fields) at each conversion; the fields are kept.
Lazy lazy_t(std::string key, Fields fields = {});

}  // namespace zelto::core::i18n
