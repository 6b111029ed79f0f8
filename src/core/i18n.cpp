/*
 * Turns a locale key into display text: a Catalog loads each language's JSON table on first use,
 * caches it, and looks the key up there, then in the default table, then settles for the key
 * itself. Named fields are put in last by fill, which yields either a complete text or nothing.
 * The free functions pass their calls to one shared Catalog, and lazy_t repeats the lookup at each
 * conversion. One mutex guards the cache, the current language and the observer; it is not
 * recursive, so methods call table() and the observer without holding it.
 */
#include "core/i18n.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/format.hpp"
#include "core/config.hpp"
#include "core/paths.hpp"
#include "core/resources.hpp"

namespace zelto::core::i18n {

namespace fs = std::filesystem;

// Formatted right here, as numbers are; of the kinds a Value can hold, a Lazy alone is worded
// later.
Value::Value(bool flag) : value_(format_bool(flag)) {}

Value::Value(double real) : value_(format_real(real)) {}

std::string Value::text() const {
    if (const auto* lazy = std::get_if<Lazy>(&value_)) return lazy->str();
    return std::get<std::string>(value_);
}

// Scans once from left to right: "{n} of {{max}}" with n = 3 gives "3 of {max}". Any return of
// nullopt drops what was built so far.
std::optional<std::string> fill(std::string_view text, const Fields& fields) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Outside a field a closing brace counts only when doubled. In "{a}}" the first one ends
        // the field, and the second is then stray and fails the text.
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            return std::nullopt;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        const size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view name = text.substr(i + 1, close - i - 1);
        // Positional fields, format specifiers, conversions and compound names are not
        // used by the tables; a text holding one stays unfilled.
        if (name.empty() || name.find_first_of("{:!.[") != std::string_view::npos ||
            name.find_first_not_of("0123456789") == std::string_view::npos) {
            return std::nullopt;
        }
        // The first field of that name wins if fields holds it twice.
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        if (it == fields.end()) return std::nullopt;
        // The value goes straight to the output and is not scanned again, so braces inside it stay
        // as they are.
        out += it->second.text();
        i = close + 1;
    }
    return out;
}

Table parse_table(std::string_view bytes) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, bom.size()) == bom) bytes.remove_prefix(bom.size());
    Table table;
    try {
        // The parser rejects ill-formed UTF-8; a later duplicate key wins.
        const nlohmann::json doc = nlohmann::json::parse(bytes);
        // A valid document that is not an object, such as an array, also gives the empty table.
        if (!doc.is_object()) return table;
        for (const auto& [key, value] : doc.items()) {
            if (value.is_string()) table[key] = value.get<std::string>();
        }
    } catch (const nlohmann::json::exception&) {
        table.clear();
    }
    return table;
}

namespace {

// A code names a file only when it is a plain file name.
bool plain_file_name(const std::string& code) {
    // The explicit length 4 keeps the NUL in the set; without it the view would end before that
    // character. Separators and the colon are refused so that a code cannot lead out of the locale
    // folder.
    return code != "." && code != ".." && code.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
}

}  // namespace

Catalog::Catalog(fs::path locales_dir, Reader reader)
    : locales_dir_(std::move(locales_dir)), reader_(std::move(reader)) {}

std::shared_ptr<const Table> Catalog::table(const std::string& code) {
    {
        // Held for the lookup alone, so a slow file read does not block other threads. Two threads
        // may then build the same table; the later one replaces the entry, and the shared_ptr
        // keeps the earlier one alive for its holder.
        std::lock_guard guard(lock_);
        if (auto it = tables_.find(code); it != tables_.end()) return it->second;
    }
    // Built whole outside the lock; a reader never sees half a table.
    Table built;
    if (plain_file_name(code)) {
        try {
            built = parse_table(reader_(locales_dir_ / (code + ".json")));
        } catch (const std::exception&) {
            built.clear();
        }
    }
    auto entry = std::make_shared<const Table>(std::move(built));
    std::lock_guard guard(lock_);
    // A failed load is stored too, as an empty table, so a missing file is not tried again on
    // later lookups.
    tables_[code] = entry;
    return entry;
}

void Catalog::set_language(const std::string& code) {
    // table() takes the lock itself, so it must run before the guard below or the thread would
    // deadlock.
    const bool usable = !table(code)->empty();
    std::lock_guard guard(lock_);
    current_ = usable ? code : std::string(DEFAULT);
}

std::string Catalog::current() const {
    std::lock_guard guard(lock_);
    return current_;
}

std::string Catalog::load(const Config& cfg) {
    const Json& value = cfg.get("panel.language");
    // A value that is not text is used in its JSON form: 5 becomes the code "5", which falls back
    // to the default unless such a table exists.
    set_language(value.is_string() ? value.get<std::string>() : value.dump());
    return current();
}

// Looks in the tables directly, so asking here does not notify the missing-key observer.
bool Catalog::has(const std::string& key) {
    return table(current())->contains(key) || table(std::string(DEFAULT))->contains(key);
}

std::string Catalog::t(const std::string& key, const Fields& fields) { return t_in(current(), key, fields); }

std::string Catalog::t_in(const std::string& code, const std::string& key, const Fields& fields) {
    std::string text = key;
    const auto own = table(code);
    if (auto it = own->find(key); it != own->end()) {
        text = it->second;
    } else {
        std::shared_ptr<const MissingKeyObserver> observer;
        {
            // The observer is copied under the lock and called after it is released, so it may use
            // the catalog itself, and replacing it meanwhile does not destroy it during the call.
            std::lock_guard guard(lock_);
            observer = missing_;
        }
        if (observer) (*observer)(code, key);
        const auto fallback = table(std::string(DEFAULT));
        if (auto tr = fallback->find(key); tr != fallback->end()) text = tr->second;
    }
    // Without fields the text is returned untouched, so doubled braces stay doubled.
    if (fields.empty()) return text;
    auto filled = fill(text, fields);
    // When filling fails, the reader sees the text with its placeholders instead of an error.
    return filled ? std::move(*filled) : text;
}

void Catalog::set_missing_key_observer(MissingKeyObserver observer) {
    // An empty function becomes a null pointer, which switches the notification off.
    auto shared = observer ? std::make_shared<const MissingKeyObserver>(std::move(observer)) : nullptr;
    std::lock_guard guard(lock_);
    missing_ = std::move(shared);
}

fs::path locales_dir() { return project_root() / "locales"; }

Catalog& catalog() {
    // Built on the first call, with thread-safe initialization. If the read throws, table() turns
    // that into an empty table.
    static Catalog instance(locales_dir(), [](const fs::path& path) {
        const resources::Bytes bytes = resources::read_bytes(path);
        return std::string(bytes.begin(), bytes.end());
    });
    return instance;
}

void set_language(const std::string& code) { catalog().set_language(code); }
std::string current() { return catalog().current(); }
std::string load(const Config& cfg) { return catalog().load(cfg); }
bool has(const std::string& key) { return catalog().has(key); }
std::string t(const std::string& key, const Fields& fields) { return catalog().t(key, fields); }
std::string t_in(const std::string& code, const std::string& key, const Fields& fields) {
    return catalog().t_in(code, key, fields);
}

Lazy lazy_t(std::string key, Fields fields) {
    // Key and fields are captured by value, so the Lazy can outlive the caller's arguments; a Lazy
    // among the fields is worded anew as well.
    return Lazy([key = std::move(key), fields = std::move(fields)] { return t(key, fields); });
}

}  // namespace zelto::core::i18n
