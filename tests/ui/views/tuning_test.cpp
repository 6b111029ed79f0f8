/*
 * Checks the arithmetic and bookkeeping behind the tuning sliders without opening a window. JSON
 * rows become TuningDef objects, which convert between slider positions, stored numbers and
 * displayed texts. TuningValues lays the user's choices over the factory values and applies the
 * link between two keys, while PendingSaves holds changes until they are taken for writing. The
 * displayed texts depend on the global language, so the test that compares them sets it first.
 */
#include "ui/views/tuning.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/i18n.hpp"

namespace zelto::ui {
namespace {

using core::Json;

// Leaves zero and at_least unset; a test that needs a zero text or a link adds it afterwards.
TuningDef def(double min, double max, double step, std::string unit = "s") {
    TuningDef s;
    s.group = "speed";
    s.key = "k";
    s.unit = std::move(unit);
    s.min = min;
    s.max = max;
    s.step = step;
    return s;
}

TEST(TuningDef, PositionsAreWholeStepsFromMinRoundedToTheStepsDecimals) {
    const TuningDef loop = def(0.3, 3.0, 0.1);
    // (3.0 - 0.3) / 0.1 is 27 steps, so positions run from 0 to 27 and the last one is the
    // maximum.
    EXPECT_EQ(loop.positions(), 27);
    EXPECT_EQ(loop.decimals(), 1);
    EXPECT_EQ(loop.value_at(4), 0.7);  // 0.3 + 4 * 0.1 is 0.7000000000000001 unrounded
    EXPECT_EQ(loop.value_at(27), 3.0);
    // A position outside the range is held at the nearer end, 3.0 above and 0.3 below.
    EXPECT_EQ(loop.value_at(99), 3.0);
    EXPECT_EQ(loop.value_at(-1), 0.3);
    EXPECT_EQ(loop.position_of(0.7), 4);
    // 0.74 lies 4.4 steps above the minimum and goes to the nearest position, 4.
    EXPECT_EQ(loop.position_of(0.74), 4);
    EXPECT_EQ(loop.position_of(50.0), 27);

    const TuningDef settle = def(0.3, 1.5, 0.05);
    EXPECT_EQ(settle.positions(), 24);
    EXPECT_EQ(settle.decimals(), 2);
    EXPECT_EQ(settle.value_at(3), 0.45);
    EXPECT_EQ(settle.stored(0.45), Json(0.45));

    const TuningDef ttl = def(0, 120, 5, "min");
    EXPECT_EQ(ttl.decimals(), 0);
    EXPECT_EQ(ttl.stored(15.0), Json(15));
    // A step without decimals stores whole numbers as integers, 15 and not 15.0.
    EXPECT_TRUE(ttl.stored(15.0).is_number_integer());
    EXPECT_EQ(def(1, 1, 1).positions(), 0);
    // A step of 0 gives no positions instead of a division by zero.
    EXPECT_EQ(def(1, 4, 0).positions(), 0);
}

TEST(TuningDef, ValueTextsInTheCurrentLanguage) {
    core::i18n::set_language("en");
    TuningDef watch = def(0, 120, 5, "min");
    watch.zero = "unlimited";
    EXPECT_EQ(watch.value_text(0), "unlimited");
    EXPECT_EQ(watch.value_text(45), "45 min");
    // The step sets the decimals, so 0.05 pads 0.7 to two places.
    EXPECT_EQ(def(0.1, 1.0, 0.05).value_text(0.7), "0.70 s");
    core::i18n::set_language("tr");
    EXPECT_EQ(watch.value_text(0), "s\xc4\xb1n\xc4\xb1rs\xc4\xb1z");
    EXPECT_EQ(def(0.3, 3.0, 0.1).value_text(0.7), "0.7 sn");
}

TEST(TuningDefs, ReadsTheRowsAndNamesABrokenOne) {
    const Json rows = Json::parse(R"([
        {"group": "speed", "key": "a.b_s", "unit": "s", "min": 0.2, "max": 2.0, "step": 0.05, "at_least": "a.c_s"},
        {"group": "memory", "key": "m.t_min", "unit": "min", "min": 0, "max": 120, "step": 5, "zero": "unlimited"}])");
    const auto defs = tuning_defs(rows);
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].at_least, "a.c_s");
    EXPECT_EQ(defs[0].label_key(), "tuning.a.b_s.label");
    EXPECT_EQ(defs[1].zero_key(), "tuning.zero.unlimited");
    EXPECT_EQ(defs[1].group_key(), "tuning.group.memory");
    // In turn: an object instead of a list, an entry that is no object, a boolean where a number
    // belongs, and a row without its key.
    for (const char* broken : {R"({"x": 1})", R"([1])", R"([{"group": "g", "key": "k", "unit": "s", "min": true,
                                 "max": 1, "step": 1}])",
                               R"([{"group": "g", "unit": "s", "min": 0, "max": 1, "step": 1}])"}) {
        EXPECT_THROW(tuning_defs(Json::parse(broken)), ConfigError) << broken;
    }
}

// Puts the values under "t" so that dotted keys such as t.low_s find them.
core::Config config(Json tuning) { return core::Config(Json{{"t", std::move(tuning)}}, "config.json"); }

TEST(TuningValues, ALinkedKeyShowsNoLessThanItsLinkOnceEitherIsTheUsersOwn) {
    TuningDef low = def(0.1, 1.0, 0.05);
    low.key = "t.low_s";
    TuningDef high = def(0.2, 2.0, 0.05);
    high.key = "t.high_s";
    high.at_least = "t.low_s";
    const core::Config factory = config({{"low_s", 0.3}, {"high_s", 0.5}});

    TuningValues values({low, high}, factory, factory);
    EXPECT_EQ(values.shown("t.high_s"), 0.5);
    values.choose("t.low_s", 0.8);
    EXPECT_EQ(values.shown("t.high_s"), 0.8);  // as the settings loader stores it
    values.reset("t.low_s");
    // Choosing the low value raised only what is shown; with that choice gone, the factory's 0.5
    // is back.
    EXPECT_EQ(values.shown("t.high_s"), 0.5);
    values.choose("t.high_s", 0.2);
    EXPECT_EQ(values.shown("t.high_s"), 0.3);

    // The user's own value from the file counts as chosen.
    TuningValues loaded({low, high}, factory, config({{"low_s", 0.3}, {"high_s", 0.9}}));
    EXPECT_EQ(loaded.shown("t.high_s"), 0.9);
    EXPECT_EQ(loaded.default_of("t.high_s"), 0.5);
    EXPECT_THROW(loaded.shown("t.none"), ConfigError);
}

TEST(PendingSaves, OneWaitingValuePerKeyInFirstChangeOrder) {
    PendingSaves saves;
    saves.put("a", 1);
    saves.put("b", 2);
    // The new value takes the place of the old one but keeps its turn, so "a" still comes first
    // below.
    saves.put("a", 3);
    EXPECT_TRUE(saves.waiting("a"));
    saves.put("c", 4);
    saves.cancel("c");
    EXPECT_FALSE(saves.waiting("c"));
    EXPECT_EQ(saves.take("b"), Json(2));
    EXPECT_EQ(saves.take("b"), std::nullopt);
    saves.put("d", 5);
    const auto all = saves.take_all();
    // "b" was taken and "c" cancelled, which leaves "a" and "d".
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (std::pair<std::string, Json>{"a", 3}));
    EXPECT_EQ(all[1], (std::pair<std::string, Json>{"d", 5}));
    EXPECT_TRUE(saves.empty());
}

}  // namespace
}  // namespace zelto::ui
