#pragma once
// The settings view's sliders without Qt: the rows of panel.tuning, the
// positions of a slider, how a value is shown and stored, the linked values
// the settings loader enforces, and the saves that wait for a slider to rest.
#include <optional>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/json_text.hpp"

namespace zelto::ui {

// One row of panel.tuning: the dotted key a slider sets, its range and step.
struct TuningDef {
    std::string group;  // "speed", "nav", "memory": "tuning.group." + group
    std::string key;    // "nav.settle_s"
    std::string unit;   // "s", "units", "steps", "min": "unit." + unit
    double min = 0.0;
    double max = 0.0;
    double step = 1.0;
    std::optional<std::string> at_least;  // never below this key's value
    std::optional<std::string> zero;      // 0 is shown as "tuning.zero." + zero

    // The slider's last position; its positions are 0 .. positions().
    int positions() const;
    // The value at a position: min + position steps, rounded to the step's
    // decimals (0.7, not 0.7000000000000001); clamped to the positions.
    double value_at(int position) const;
    // The position nearest to a value, clamped to the slider.
    int position_of(double value) const;
    // Decimals of the step as written (0.05 -> 2, 0.1 -> 1, 5 -> 0).
    int decimals() const;
    // The value as saved: an integer for a whole step, else a real.
    core::Json stored(double value) const;
    // "0.70 s", "15 min", "unlimited" in the current UI language.
    std::string value_text(double value) const;

    // The locale keys of the row's texts.
    std::string label_key() const { return "tuning." + key + ".label"; }
    std::string hint_key() const { return "tuning." + key + ".hint"; }
    std::string group_key() const { return "tuning.group." + group; }
    std::string unit_key() const { return "unit." + unit; }
    std::optional<std::string> zero_key() const;
};

// The rows of a panel.tuning value, in order. ConfigError (naming the member)
// for a row that is no object or lacks a member or has one of the wrong type.
std::vector<TuningDef> tuning_defs(const core::Json& rows);
// The rows of cfg's panel.tuning.
std::vector<TuningDef> tuning_defs(const core::Config& cfg);

// A number of a configuration as a real; nothing when it is none.
std::optional<double> number_of(const core::Json& value);

// The values the sliders show. Each key holds the value the user chose (or the
// default); a key with `at_least` shows no less than its link once either key
// is the user's own, as the settings loader stores it.
class TuningValues {
public:
    // Values from `current`, defaults from `factory`; a key is the user's own
    // when its current value differs from the default.
    TuningValues(const std::vector<TuningDef>& defs, const core::Config& factory, const core::Config& current);

    // The value shown for key.
    double shown(const std::string& key) const;
    double default_of(const std::string& key) const;
    // The user chose value for key.
    void choose(const std::string& key, double value);
    // key is back at its default.
    void reset(const std::string& key);

private:
    struct Entry {
        std::size_t def;  // index into defs_
        double chosen;
        double fallback;
        bool own;
    };
    const Entry* find(const std::string& key) const;
    const Entry& entry(const std::string& key) const;
    Entry& entry(const std::string& key);

    std::vector<TuningDef> defs_;
    std::vector<Entry> entries_;
};

// Saves that wait for their slider to rest, one per key, in the order the keys
// first changed. A newer value replaces the waiting one.
class PendingSaves {
public:
    void put(const std::string& key, core::Json value);
    // Drops key's waiting save (a reset must not write the old value back).
    void cancel(const std::string& key);
    // key's waiting value, removed.
    std::optional<core::Json> take(const std::string& key);
    // Every waiting save, removed, in order.
    std::vector<std::pair<std::string, core::Json>> take_all();
    bool empty() const { return waiting_.empty(); }
    bool waiting(const std::string& key) const;

private:
    std::vector<std::pair<std::string, core::Json>> waiting_;
};

}  // namespace zelto::ui
