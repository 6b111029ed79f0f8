/*
 * Turns the user's settings tree into one that can be laid over the base configuration. The tree
 * is flattened to dotted keys, and each key is looked up in a table of rules built for the call
 * from the base: fixed rules for choices, points and areas, plus one clamping rule per slider. A
 * rule either returns the accepted value or throws, which drops that key alone. Once the single
 * values are settled, linked keys are compared and adjusted, and the flat result is folded back
 * into nested objects. The text helpers go through ICU, so lengths count code points and name
 * comparison works beyond ASCII.
 */
#include "core/settings_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <vector>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "base/map.hpp"
#include "core/config_warnings.hpp"
#include "core/json_tree.hpp"
#include "core/user_settings.hpp"

namespace zelto::core {

namespace {

using Rule = std::function<Json(const Json&)>;

[[noreturn]] void bad() { throw InvalidValueError("gecersiz deger"); }

// A whole number from the base configuration (reals are truncated).
std::int64_t to_int(const Json& value) {
    // This also covers unsigned integers, which the JSON library counts as integers. Reals lose
    // their fraction toward zero: 4.9 gives 4 and -1.5 gives -1. Booleans and texts match neither
    // test and throw.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return static_cast<std::int64_t>(std::trunc(value.get<double>()));
    throw InvalidValueError("tam sayi olmali");
}

// The real with six decimals nearest to the exact value (exact ties to even).
double round6(double value) {
    // Printing as decimal text rounds the exact binary value, where multiplying by a million first
    // would add an error of its own. The largest double needs 309 digits before the point, so
    // sign, point, six decimals and the end mark fit in 400. Both calls follow the same C locale
    // and so agree on the decimal point.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.6f", value);
    return std::strtod(buf, nullptr);
}

// Malformed UTF-8 does not fail here: ICU puts U+FFFD in place of bad bytes.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// White space as the trimming of texts knows it: space separators and the
// white-space, block and segment separator classes.
bool is_space(UChar32 c) {
    const auto dir = u_charDirection(c);
    return u_charType(c) == U_SPACE_SEPARATOR || dir == U_WHITE_SPACE_NEUTRAL || dir == U_BLOCK_SEPARATOR ||
           dir == U_SEGMENT_SEPARATOR;
}

icu::UnicodeString trim(const icu::UnicodeString& text) {
    // Positions are UTF-16 units, but moveIndex32 steps over whole code points, so a surrogate
    // pair is never split. In a text of nothing but white space start reaches end, the second loop
    // does not run and the result is empty.
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && is_space(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        const int32_t prev = text.moveIndex32(end, -1);
        if (!is_space(text.char32At(prev))) break;
        end = prev;
    }
    return icu::UnicodeString(text, start, end - start);
}

bool is_map_coordinate(const Json& v) {
    if (!v.is_number_integer()) return false;  // booleans and reals are no coordinates
    // Unsigned values are compared as unsigned, so one too large for a signed 64-bit integer is
    // refused without being converted first.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(MAP_MAX);
    const auto n = v.get<std::int64_t>();
    return n >= 0 && n <= MAP_MAX;
}

bool is_ready(const Json& value, const std::vector<Json>& ready) {
    return std::find(ready.begin(), ready.end(), value) != ready.end();
}

std::vector<Json> ready_codes(const Json& table) {
    std::vector<Json> out;
    for (const auto& entry : table) {
        // Only a literal true counts; 1 or "true" leaves the language out. The contains test has
        // to come first, because reading an absent key of a const object is undefined.
        if (entry.is_object() && entry.contains("ready") && entry["ready"] == true) out.push_back(dig(entry, "code"));
    }
    return out;
}

bool is_monitor_name(const Json& value) {
    if (!value.is_string()) return false;
    const std::string text = value.get<std::string>();
    if (text == "auto") return true;
    icu::UnicodeString u = unicode(text);
    // Counted before toUpper, which changes u in place and can lengthen it ("ß" becomes "SS"). The
    // limit therefore applies to the text as the user wrote it, while the prefix matches in either
    // letter case.
    const int32_t length = u.countChar32();
    const std::string upper = utf8(u.toUpper(icu::Locale::getRoot()));
    return upper.starts_with("\\\\.\\DISPLAY") && length <= 32;
}

}  // namespace

std::string fold_case(std::string_view text) {
    icu::UnicodeString u = unicode(text);
    return utf8(u.foldCase(U_FOLD_CASE_DEFAULT));
}

std::string trim_space(std::string_view text) { return utf8(trim(unicode(text))); }

std::size_t code_points(std::string_view text) { return static_cast<std::size_t>(unicode(text).countChar32()); }

Json in_range(const Json& value, double lo, double hi, double step) {
    double v = num(value);
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    // Clamping comes first, then the step picks the kind of number: with step 1, 2.5 becomes the
    // integer 2 and 3.5 becomes 4; with step 0.05 the value stays a real.
    if (std::isfinite(step) && std::floor(step) == step) return Json(round_half_even(v));
    return Json(round6(v));
}

// One bad point refuses the whole list; nothing is skipped or clamped. An empty list passes, so a
// caller that needs a minimum has to check it, as saved_areas does.
Json map_points(const Json& value, std::int64_t limit) {
    if (!value.is_array() || static_cast<std::int64_t>(value.size()) > limit) bad();
    Json out = Json::array();
    for (const auto& point : value) {
        if (!point.is_array() || point.size() != 2) bad();
        if (!is_map_coordinate(point[0]) || !is_map_coordinate(point[1])) bad();
        out.push_back(Json::array({point[0], point[1]}));
    }
    return out;
}

Json saved_areas(const Json& value, const Json& base) {
    const std::int64_t limit = to_int(dig(base, "manual.max_saved"));
    const std::int64_t name_max = to_int(dig(base, "manual.name_max"));
    if (!value.is_array() || static_cast<std::int64_t>(value.size()) > limit) bad();
    std::vector<std::string> seen;
    Json out = Json::array();
    for (const auto& entry : value) {
        // Exactly two members, both of them known, means an entry with an extra key is refused
        // too.
        if (!entry.is_object() || entry.size() != 2 || !entry.contains("name") || !entry.contains("points")) bad();
        // A name that is not a text becomes the empty name and is refused by the next check,
        // together with names of white space only.
        const icu::UnicodeString name =
            entry["name"].is_string() ? trim(unicode(entry["name"].get<std::string>())) : icu::UnicodeString();
        if (name.isEmpty() || name.countChar32() > name_max) bad();
        // Uniqueness is judged on the folded form, so "Depo" and "DEPO" clash, while the trimmed
        // name is stored with its own letter case.
        const std::string folded = fold_case(utf8(name));
        if (std::find(seen.begin(), seen.end(), folded) != seen.end()) bad();
        Json points = map_points(entry["points"], to_int(dig(base, "manual.max_points")));
        if (points.size() < 3) bad();
        seen.push_back(folded);
        out.push_back(Json{{"name", utf8(name)}, {"points", std::move(points)}});
    }
    return out;
}

Json sanitize_user_settings(const Json& base, const Json& user) {
    // Tables of this call, from the base it is given.
    std::int64_t rings_lo = 0, rings_hi = 0;
    {
        // The choices only supply the ends of a range: [3, 5, 7] gives 3 to 7, and a user's 4 is
        // accepted. The empty case must throw before min_element, whose result could not be
        // dereferenced. Errors here leave the function, since they concern the base and not a
        // user's key.
        const Json& choices = dig(base, "panel.rings_choices");
        if (!choices.is_array() || choices.empty()) throw InvalidValueError("panel.rings_choices bos");
        std::vector<std::int64_t> rings;
        for (const auto& r : choices) rings.push_back(to_int(r));
        rings_lo = *std::min_element(rings.begin(), rings.end());
        rings_hi = *std::max_element(rings.begin(), rings.end());
    }
    const std::vector<Json> ready = ready_codes(dig(base, "panel.languages"));
    const std::vector<Json> game_ready = ready_codes(dig(base, "panel.game_languages"));

    const auto rings_rule = [=](const Json& v) {
        return in_range(v, static_cast<double>(rings_lo), static_cast<double>(rings_hi), 1);
    };
    // Being in this table is what makes a key settable. Several rules hold references to locals
    // and to base, so the table must not outlive this call. In `(bad(), v)` the throw happens
    // first; v only gives both branches the same type.
    std::unordered_map<std::string, Rule> rules = {
        {"panel.language", [&](const Json& v) { return is_ready(v, ready) ? v : (bad(), v); }},
        {"bot.game_language", [&](const Json& v) { return is_ready(v, game_ready) ? v : (bad(), v); }},
        {"window.monitor", [](const Json& v) { return is_monitor_name(v) ? v : (bad(), v); }},
        {"bot.mode", [](const Json& v) { return (v == "topla" || v == "izle") ? v : (bad(), v); }},
        {"bot.scan", [](const Json& v) { return (v == "spiral" || v == "polygon") ? v : (bad(), v); }},
        {"spiral.rings", rings_rule},
        {"spiral.rings_max", rings_rule},
        {"manual.points", [&](const Json& v) { return map_points(v, to_int(dig(base, "manual.max_points"))); }},
        {"manual.preview_city",
         [](const Json& v) {
             // An empty list is accepted as it is. Any other value is wrapped as a list of one
             // point so that map_points can check it, then unwrapped: [3, 4] becomes [[3, 4]] and
             // comes back as [3, 4].
             if (v.is_array() && v.empty()) return Json::array();
             return map_points(Json::array({v}), 1)[0];
         }},
        {"manual.saved", [&](const Json& v) { return saved_areas(v, base); }},
    };

    // The panel's sliders, by key: each holds its range and step and may name
    // a key it must be at least.
    Json sliders = Json::object();
    for (const auto& slider : dig(base, "panel.tuning")) {
        const Json& key = dig(slider, "key");
        sliders[key.is_string() ? key.get<std::string>() : key.dump()] = slider;
    }
    for (const auto& [key, slider] : sliders.items()) {
        // The slider is captured by copy, so the rule does not depend on the loop's variables.
        // Assigning through the key means a slider replaces a fixed rule of the same name.
        rules[key] = [slider](const Json& v) {
            return in_range(v, num(dig(slider, "min")), num(dig(slider, "max")), num(dig(slider, "step")));
        };
    }

    Json flat = Json::object();
    std::vector<std::string> dropped;
    const Json user_flat = flatten(user);
    for (const auto& [key, value] : user_flat.items()) {
        const auto rule = rules.find(key);
        if (rule == rules.end()) {
            dropped.push_back(key);
            continue;
        }
        try {
            flat[key] = rule->second(value);
        } catch (const InvalidValueError&) {
            dropped.push_back(key);
        } catch (const NotFoundError&) {
            dropped.push_back(key);
        } catch (const nlohmann::json::exception&) {
            dropped.push_back(key);
        }
    }

    // The value that will be in force: the user's accepted one if there is one, otherwise the
    // base's. A refused key therefore counts with its base value.
    const auto current = [&](const std::string& key) -> Json {
        return flat.contains(key) ? flat[key] : dig(base, key);
    };
    // The maximum gives way, not the ring count: rings 8 with rings_max 6 yields rings_max 8. This
    // also holds when the user set only one of the two.
    if (num(current("spiral.rings")) > num(current("spiral.rings_max"))) {
        flat["spiral.rings_max"] = current("spiral.rings");
    }
    for (const auto& [key, slider] : sliders.items()) {
        if (!slider.is_object() || !slider.contains("at_least") || !slider["at_least"].is_string()) continue;
        const std::string link = slider["at_least"].get<std::string>();
        // A pair the user left alone is not touched, so nothing from the base is copied into the
        // result on its account.
        if (link.empty() || !(flat.contains(key) || flat.contains(link))) continue;
        if (num(current(key)) < num(current(link))) flat[key] = current(link);
    }

    if (!dropped.empty()) {
        // Sorting makes the same set of refused keys give the same line, whatever order they were
        // met in.
        std::sort(dropped.begin(), dropped.end());
        std::string line = std::string(USER_SETTINGS_NAME) + ": izin verilmeyen/gecersiz ayar yok sayildi: ";
        for (size_t i = 0; i < dropped.size(); ++i) line += (i ? ", " : "") + dropped[i];
        config_warning_once(line);
    }

    Json result = Json::object();
    for (const auto& [key, value] : flat.items()) {
        Json* node = &result;
        size_t start = 0;
        // Each dot goes one object deeper, and indexing creates the object when it is not there
        // yet: "spiral.rings" steps into "spiral", start becomes 7, and the value is stored under
        // "rings".
        for (size_t dot = key.find('.'); dot != std::string::npos; dot = key.find('.', start)) {
            node = &(*node)[key.substr(start, dot - start)];
            start = dot + 1;
        }
        (*node)[key.substr(start)] = value;
    }
    return result;
}

}  // namespace zelto::core
