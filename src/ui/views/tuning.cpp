/*
 * Checks the rows of panel.tuning, converts between slider positions and values, and holds chosen
 * values and waiting saves in plain containers. tuning_defs throws on the first bad row, so a
 * caller never gets a partial list. TuningValues joins those rows with two configurations, one for
 * defaults and one for current values. It keeps what was chosen unchanged and applies an at_least
 * link only when a value is read through shown. PendingSaves is independent of both and knows only
 * keys and JSON values.
 */
#include "ui/views/tuning.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/i18n.hpp"

namespace zelto::ui {

namespace {

std::string member_text(const core::Json& row, const char* name, std::size_t index) {
    const auto it = row.find(name);
    if (it == row.end() || !it->is_string())
        throw ConfigError(fmt::format("config.json: panel.tuning[{}].{} eksik ya da metin degil", index, name));
    return it->get<std::string>();
}

double member_number(const core::Json& row, const char* name, std::size_t index) {
    const auto it = row.find(name);
    const auto number = it == row.end() ? std::nullopt : number_of(*it);
    if (!number) throw ConfigError(fmt::format("config.json: panel.tuning[{}].{} eksik ya da sayi degil", index, name));
    return *number;
}

// A wrong type or an empty string counts as absent here, so unlike member_text a malformed
// optional member does not stop the load.
std::optional<std::string> optional_text(const core::Json& row, const char* name) {
    const auto it = row.find(name);
    if (it == row.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

// Scales up, rounds to a whole number and scales back, which removes binary noise:
// 0.7000000000000001 with one decimal becomes 7, then 0.7.
double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

}  // namespace

std::optional<double> number_of(const core::Json& value) {
    if (!value.is_number()) return std::nullopt;  // booleans are no numbers
    return value.get<double>();
}

int TuningDef::positions() const {
    // The comparisons are negated so that a NaN in the range or step also ends here with 0.
    if (!(step > 0.0) || !(max > min)) return 0;
    // Rounded, not truncated: 0.3 / 0.1 comes out just under 3, and a plain cast would lose the
    // last position.
    return static_cast<int>(std::nearbyint((max - min) / step));
}

int TuningDef::decimals() const {
    if (std::floor(step) == step) return 0;
    // Looks for the fewest decimals that leave the step unchanged. For 0.05, one decimal gives 0,
    // which differs, and two give 0.05, so the answer is 2.
    for (int d = 1; d < 9; ++d)
        if (rounded(step, d) == step) return d;
    return 9;
}

double TuningDef::value_at(int position) const {
    position = std::clamp(position, 0, positions());
    return rounded(min + position * step, decimals());
}

int TuningDef::position_of(double value) const {
    // Converting NaN or an infinity to int is undefined, so such values go to position 0 before
    // the cast.
    if (!(step > 0.0) || !std::isfinite(value)) return 0;
    return std::clamp(static_cast<int>(std::nearbyint((value - min) / step)), 0, positions());
}

core::Json TuningDef::stored(double value) const {
    if (decimals() == 0) return core::Json(round_half_even(value));
    return core::Json(rounded(value, decimals()));
}

std::optional<std::string> TuningDef::zero_key() const {
    if (!zero) return std::nullopt;
    return "tuning.zero." + *zero;
}

std::string TuningDef::value_text(double value) const {
    // The exact comparison works for values from value_at, since its rounding turns a tiny
    // remainder such as 5.5e-17 into a true 0.
    if (zero && value == 0.0) return core::i18n::t(*zero_key());
    return fmt::format("{:.{}f} {}", value, decimals(), core::i18n::t(unit_key()));
}

std::vector<TuningDef> tuning_defs(const core::Json& rows) {
    if (!rows.is_array()) throw ConfigError("config.json: panel.tuning bir liste degil");
    std::vector<TuningDef> defs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const core::Json& row = rows[i];
        if (!row.is_object()) throw ConfigError(fmt::format("config.json: panel.tuning[{}] bir nesne degil", i));
        TuningDef def;
        def.group = member_text(row, "group", i);
        def.key = member_text(row, "key", i);
        def.unit = member_text(row, "unit", i);
        def.min = member_number(row, "min", i);
        def.max = member_number(row, "max", i);
        def.step = member_number(row, "step", i);
        def.at_least = optional_text(row, "at_least");
        def.zero = optional_text(row, "zero");
        defs.push_back(std::move(def));
    }
    return defs;
}

std::vector<TuningDef> tuning_defs(const core::Config& cfg) { return tuning_defs(cfg.get("panel.tuning")); }

TuningValues::TuningValues(const std::vector<TuningDef>& defs, const core::Config& factory, const core::Config& current)
    : defs_(defs) {
    entries_.reserve(defs_.size());
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        const TuningDef& def = defs_[i];
        // A default that is no number falls back to the row's minimum. A current value that is no
        // number takes the default and so does not count as the user's own.
        const double fallback = number_of(factory.get(def.key)).value_or(def.min);
        const double value = number_of(current.get(def.key)).value_or(fallback);
        entries_.push_back(Entry{i, value, fallback, value != fallback});
    }
}

const TuningValues::Entry* TuningValues::find(const std::string& key) const {
    for (const auto& e : entries_)
        if (defs_[e.def].key == key) return &e;
    return nullptr;
}

const TuningValues::Entry& TuningValues::entry(const std::string& key) const {
    if (const Entry* e = find(key)) return *e;
    throw ConfigError("config.json: panel.tuning icinde " + key + " yok");
}

TuningValues::Entry& TuningValues::entry(const std::string& key) {
    // as_const picks the const overload; without it this function would call itself without end.
    return const_cast<Entry&>(std::as_const(*this).entry(key));
}

double TuningValues::shown(const std::string& key) const {
    const Entry& e = entry(key);
    const TuningDef& def = defs_[e.def];
    double value = e.chosen;
    const Entry* link = def.at_least ? find(*def.at_least) : nullptr;
    // The link's chosen value is used, not its shown one, so a chain of links is followed for one
    // step only. With 5 chosen here and 8 in the link, 8 is shown; the 5 is kept and shows again
    // once the link drops to 3.
    if (link != nullptr && link != &e && (e.own || link->own) && value < link->chosen) value = link->chosen;
    return value;
}

double TuningValues::default_of(const std::string& key) const { return entry(key).fallback; }

void TuningValues::choose(const std::string& key, double value) {
    Entry& e = entry(key);
    e.chosen = value;
    // Set even when the value equals the default, which the constructor would not count as the
    // user's own.
    e.own = true;
}

void TuningValues::reset(const std::string& key) {
    Entry& e = entry(key);
    e.chosen = e.fallback;
    e.own = false;
}

void PendingSaves::put(const std::string& key, core::Json value) {
    for (auto& [k, v] : waiting_) {
        if (k == key) {
            // Replaced in place, so the key keeps its turn: putting a, b and then a again still
            // yields a before b.
            v = std::move(value);
            return;
        }
    }
    waiting_.emplace_back(key, std::move(value));
}

void PendingSaves::cancel(const std::string& key) {
    std::erase_if(waiting_, [&](const auto& item) { return item.first == key; });
}

std::optional<core::Json> PendingSaves::take(const std::string& key) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->first == key) {
            // Moved out before the erase, which destroys the element and invalidates the iterator.
            core::Json value = std::move(it->second);
            waiting_.erase(it);
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, core::Json>> PendingSaves::take_all() { return std::exchange(waiting_, {}); }

bool PendingSaves::waiting(const std::string& key) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& item) { return item.first == key; });
}

}  // namespace zelto::ui
