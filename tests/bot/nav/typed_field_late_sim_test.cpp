// The teleport's read-back of its typed fields against a game that draws each
// digit a few frames late, as it does on a busy machine: the start of the
// value is read on, a field that holds another value is still judged wrong.
// Lateness is counted in the world's frames, so machine speed plays no part.
#include <gtest/gtest.h>

#include "bot/nav/teleporter.hpp"
#include "support/game_world.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_checks.hpp"
#include "support/world_run.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

const MapPos kTarget{587, 396};

class TypedFieldDrawnLate : public ::testing::Test {
protected:
    TempDir shots;
    // Four reads: a digit three frames late shows in the fourth frame after typing.
    WorldRun run{SceneLayout::normal,
                 game_config({{"logging.error_dir", shots.path().string()}, {"teleport.field_read_tries", 4}})};
    GameWorld& world = run.world;
    std::unique_ptr<bot::BotContext> ctx = run.context();
    std::unique_ptr<bot::Teleporter> tp = bot::Teleporter::from_config(*ctx);
    LogCapture log;

    void SetUp() override { world.set_camera({600, 600}); }
    void TearDown() override { expect_no_forbidden_input(world); }

    int git_clicks() {
        int n = 0;
        for (const auto& r : world.inputs())
            if (r.click && r.element == "git") ++n;
        return n;
    }
    MapPos camera() {
        const cv::Point2d c = world.camera();
        return {static_cast<int>(std::nearbyint(c.x)), static_cast<int>(std::nearbyint(c.y))};
    }
};

// Frames of lateness, taken in turn digit by digit over both fields.
const std::vector<std::vector<int>> kLateness = {{1}, {2}, {3}, {1, 2, 3}, {3, 2, 1}, {1, 1, 3}, {2, 3, 1, 1}};

TEST_F(TypedFieldDrawnLate, EveryDigitIsWaitedForWithinTheReads) {
    for (const auto& late : kLateness) {
        SCOPED_TRACE(::testing::PrintToString(late));
        world.set_teleport_fields("", "");
        world.draw_digits_late(late);
        log.clear();
        EXPECT_EQ(tp->go(kTarget.x, kTarget.y), kTarget) << log.dump();
        EXPECT_EQ(camera(), kTarget);
        EXPECT_EQ(log.count("alani dogru degil"), 0u) << log.dump();
        EXPECT_EQ(log.count("denemede yazildi"), 0u);
        // One typing per field: both at the first attempt.
        EXPECT_EQ(log.count("YAZ '587'"), 1u);
        EXPECT_EQ(log.count("YAZ '396'"), 1u);
        EXPECT_EQ(log.count("Isinlanma basarisiz: "), 0u);
        world.set_camera({600, 600});
    }
    EXPECT_EQ(git_clicks(), static_cast<int>(kLateness.size()));
}

struct WrongField {
    const char* name;
    std::string held;  // what the X field holds before typing
    int mistyped = 0;  // the n-th digit typed lands as `as` ('\0': lost)
    char as = 0;
    const char* first;  // the account of the first attempt
};

// Digits drawn 1, 2, 3 frames late in turn.
const WrongField kWrongFields[] = {
    // The old number is drawn at once: wrong at the first read.
    {"old number in front", "12", 0, 0, "alanda okunan 12, istenen 587"},
    // "5", then "59": judged at the first text that is not the start of 587.
    {"wrong digit", "", 2, '9', "alanda okunan 59, istenen 587"},
    // The field holds only the start of the value: wrong once the reads run out.
    {"lost last digit", "", 3, '\0', "alanda okunan 58, istenen 587"},
};

TEST_F(TypedFieldDrawnLate, AFieldHoldingAnotherValueIsStillWrong) {
    for (const auto& c : kWrongFields) {
        SCOPED_TRACE(c.name);
        world.set_teleport_fields(c.held, "");
        world.draw_digits_late({1, 2, 3});
        if (c.mistyped) world.mistype_digit(c.mistyped, c.as);
        log.clear();
        EXPECT_EQ(tp->go(kTarget.x, kTarget.y), kTarget) << log.dump();
        EXPECT_EQ(log.count(std::string("Isinlanma: X alani dogru degil (") + c.first + "); deneme 1/3"), 1u)
            << log.dump();
        // The second attempt clears the field and types it again.
        EXPECT_EQ(log.count("Isinlanma: X 2. denemede yazildi"), 1u) << log.dump();
        EXPECT_EQ(log.count("YAZ '587' (once 5 sil)"), 1u);
        EXPECT_EQ(log.count("Y alani dogru degil"), 0u);
        EXPECT_EQ(world.teleport_fields().first, "587");
        world.set_camera({600, 600});
    }
}

}  // namespace
