/*
 * Runs the state machine over scripted screens on a simulated desktop and clock, and checks what
 * it logs, which states it enters and when it stops. A step grabs a frame, recognises the screen
 * and hands it to the state of that name; run() repeats steps with a pause between them until an
 * exception ends it. Tests of the counting call step() a fixed number of times, while tests of
 * stopping use run(). Frames come in the order given to show(), and the last one repeats once the
 * list is used up.
 */
#include "bot/runtime/machine.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.hpp"
#include "core/killswitch.hpp"
#include "support/log_capture.hpp"
#include "support/scene.hpp"
#include "support/scene_text.hpp"
#include "support/sim_run.hpp"
#include "support/temp_dir.hpp"
#include "vision/screens.hpp"

using namespace zelto;
using namespace zelto::testing;
using bot::StateMachine;

namespace {

// A state that counts what the machine asks of it.
class Recorder : public bot::State {
public:
    using State::State;
    int entered = 0;
    int runs = 0;
    // Left empty, the state only counts; tests fill it to request a stop or throw from inside a
    // running state.
    std::function<void(bot::BotContext&)> on_run;
    void on_enter(bot::BotContext&, const vision::Screen&) override { ++entered; }
    void run(bot::BotContext& ctx, const vision::Screen&, const cv::Mat&) override {
        // Counted before the hook, so a run whose hook throws is counted too.
        ++runs;
        if (on_run) on_run(ctx);
    }
};

class Machine : public ::testing::Test {
protected:
    // Declared before the game because its path goes into the game's configuration, and members
    // are built in declaration order. Destruction runs in reverse, so the directory outlives the
    // game.
    TempDir dir;
    SimRun game{game_config({{"logging.error_dir", (dir / "hatalar").string()}})};
    LogCapture log;

    // Keeps only the machine's messages that start with the prefix; rfind with position 0 can
    // match nowhere but at the start.
    std::vector<std::string> durum() const {
        std::vector<std::string> out;
        for (const auto& m : log.messages_of("machine"))
            if (m.rfind("DURUM: ", 0) == 0) out.push_back(m);
        return out;
    }
    // Runs a watch-mode machine over: the city, the map at (600, 600) twice,
    // the map at (612, 598), a node box at (640, 610), then unknown screens.
    void expect_watch_run(bot::BotContext& ctx) {
        StateMachine machine(ctx);
        EXPECT_THROW(machine.run(), BotStopped);
        // Five recognised frames give three lines, because the three map frames in a row are one
        // state.
        EXPECT_EQ(durum(), (std::vector<std::string>{"DURUM: sehir (butonlar: space_sehir)",
                                                     "DURUM: harita (butonlar: space_harita)",
                                                     "DURUM: node_kutusu (butonlar: space_harita, topla)"}));
        // The second map frame at (600, 600) adds no line: a position is logged when it changes.
        // The node line carries both the node's position and the camera's.
        EXPECT_EQ(log.messages_of("state"),
                  (std::vector<std::string>{"[harita] konum X:600 Y:600", "[harita] konum X:612 Y:598",
                                            "[node_kutusu] NODE konumu X:640 Y:610 (kamera: X:612 Y:598)"}));
        // Three unknown screens are retried and the fourth ends the run, which leaves the single
        // screenshot checked below.
        EXPECT_EQ(log.count("Ekran taninmadi, tekrar bakiliyor ("), 3u);
        EXPECT_EQ(shots().size(), 1u);
    }
    std::vector<std::string> shots() const {
        std::vector<std::string> out;
        // Iterating over a missing directory would throw, and the folder need not exist when no
        // screenshot was saved.
        if (std::filesystem::exists(dir / "hatalar"))
            for (const auto& e : std::filesystem::directory_iterator(dir / "hatalar"))
                out.push_back(e.path().filename().string());
        return out;
    }
};

}  // namespace

TEST_F(Machine, ReadsItsSettingsOnce) {
    auto ctx = game.context();
    StateMachine machine(*ctx);
    EXPECT_EQ(machine.interval(), 1.0);
    EXPECT_EQ(machine.unknown_retries(), 3);
    EXPECT_EQ(machine.unknown_wait(), 1.0);
    EXPECT_EQ(game.os.grabs(), 0) << "nothing is grabbed at construction";
    EXPECT_TRUE(log.messages_of("machine").empty());

    // A fractional count is cut, not rounded: 2.9 gives 2 retries. The interval keeps its
    // fraction.
    SimRun cut(game_config({{"bot.unknown_retries", 2.9}, {"bot.loop_interval_s", 0.3}}));
    auto ctx2 = cut.context();
    EXPECT_EQ(StateMachine(*ctx2).unknown_retries(), 2);
    EXPECT_EQ(StateMachine(*ctx2).interval(), 0.3);
}

TEST_F(Machine, UnknownScreensAreRetriedThenStopTheRun) {
    game.show({unknown_frame()});
    auto ctx = game.context();
    // Read after the context is built, so only the time spent by the run itself is measured.
    const double t0 = game.clock.now();
    StateMachine machine(*ctx);
    try {
        machine.run();
        FAIL() << "run returned";
    } catch (const BotStopped& e) {
        EXPECT_STREQ(e.what(), bot::UNKNOWN_SCREEN_STOP);
    }
    EXPECT_EQ(
        log.messages(core::Level::Warning),
        (std::vector<std::string>{"Ekran taninmadi, tekrar bakiliyor (1/3)", "Ekran taninmadi, tekrar bakiliyor (2/3)",
                                  "Ekran taninmadi, tekrar bakiliyor (3/3)"}));
    // One grab for each of the three retries and one for the look that stops the run.
    EXPECT_EQ(game.os.grabs(), 4);
    // Three retries of 2 s make 6 s; the fourth look throws before any further wait.
    EXPECT_DOUBLE_EQ(game.clock.now() - t0, 6.0) << "each retry waits 1 s in the step and 1 s after the cycle";
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_NE(shots()[0].find("_bilinmeyen_ekran.png"), std::string::npos);
    EXPECT_TRUE(durum().empty());
    EXPECT_EQ(machine.current(), nullptr);
}

TEST_F(Machine, ARecognisedScreenResetsTheCount) {
    game.show({unknown_frame(), unknown_frame(), map_frame(), unknown_frame()});
    auto ctx = game.context();
    StateMachine machine(*ctx);
    // The count goes 1, 2, back to 0 at the map, then 1. Without the reset the last warning would
    // read (3/3).
    for (int k = 0; k < 4; ++k) machine.step();
    EXPECT_EQ(machine.unknown_count(), 1);
    EXPECT_EQ(log.messages(core::Level::Warning).back(), "Ekran taninmadi, tekrar bakiliyor (1/3)");
}

TEST_F(Machine, NoRetriesStopsAtTheFirstUnknownScreen) {
    // With zero retries the first unknown screen is already over the limit, so a single step
    // throws and no retry warning is logged. Screenshots are off because this game's configuration
    // does not point at the temporary directory.
    SimRun strict(game_config({{"bot.unknown_retries", 0}, {"logging.save_error_screenshots", false}}));
    strict.show({unknown_frame()});
    auto ctx = strict.context();
    StateMachine machine(*ctx);
    EXPECT_THROW(machine.step(), BotStopped);
    EXPECT_TRUE(log.messages(core::Level::Warning).empty());
}

TEST_F(Machine, DurumOncePerChangeOfState) {
    auto map_state = std::make_shared<Recorder>("harita");
    auto city_state = std::make_shared<Recorder>("sehir");
    // The three unknown frames in the middle just fit the limit of three retries, so all eight
    // steps complete.
    game.show({map_frame(), map_frame(), unknown_frame(), unknown_frame(), unknown_frame(), map_frame(), city_frame(),
               map_frame()});
    auto ctx = game.context();
    StateMachine machine(*ctx, {{"harita", map_state}, {"sehir", city_state}});
    for (int k = 0; k < 8; ++k) machine.step();
    // The map seen again after the unknown frames gives no new line: an unknown screen does not
    // end the current state. Only the city between two maps makes the map a change again.
    EXPECT_EQ(durum(), (std::vector<std::string>{"DURUM: harita (butonlar: space_harita)",
                                                 "DURUM: sehir (butonlar: space_sehir)",
                                                 "DURUM: harita (butonlar: space_harita)"}));
    // Entered at the first frame and after the city, but run on all four map frames.
    EXPECT_EQ(map_state->entered, 2);
    EXPECT_EQ(map_state->runs, 4);
    EXPECT_EQ(city_state->entered, 1);
    EXPECT_EQ(machine.current(), map_state.get());
}

TEST_F(Machine, OneStateUnderTwoNamesIsOneState) {
    auto shared = std::make_shared<Recorder>("harita");
    game.show({map_frame(), city_frame(), map_frame()});
    auto ctx = game.context();
    // A change is judged by the state object, not by the screen name, so going from map to city
    // and back enters it once and runs it three times.
    StateMachine machine(*ctx, {{"harita", shared}, {"sehir", shared}});
    for (int k = 0; k < 3; ++k) machine.step();
    EXPECT_EQ(durum().size(), 1u);
    EXPECT_EQ(shared->entered, 1);
    EXPECT_EQ(shared->runs, 3);
}

TEST_F(Machine, UnregisteredScreensGetOneObservingStateEach) {
    game.show({map_frame(), city_frame(), map_frame(), city_frame()});
    auto ctx = game.context();
    // No states are registered, so the machine has to supply one for each screen name it meets.
    StateMachine machine(*ctx);
    machine.step();
    const bot::State* first = machine.current();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<const bot::ObserveState*>(first), nullptr);
    machine.step();
    machine.step();
    // The third step is back on the map. The same pointer shows that the state was kept rather
    // than made anew, so whatever it remembers survives a visit to another screen.
    EXPECT_EQ(machine.current(), first) << "the same observing state comes back";
    // One state for the map and one for the city, although the screen changed three times.
    EXPECT_EQ(machine.states().size(), 2u);
    EXPECT_EQ(durum().size(), 3u);
}

TEST_F(Machine, ButtonsAreListedSorted) {
    game.show({node_frame()});
    auto ctx = game.context();
    StateMachine machine(*ctx);
    machine.step();
    ASSERT_EQ(durum().size(), 1u);
    EXPECT_EQ(durum()[0], "DURUM: node_kutusu (butonlar: space_harita, topla)");
}

TEST_F(Machine, NoButtonsAreListedAsADash) {
    Scene test;
    // Leaves out the button that the map and city screens list, so the dash stands for an empty
    // list.
    test.space = false;
    test.add(alliance_test());
    game.show({render(test).frame});
    auto ctx = game.context();
    StateMachine machine(*ctx);
    machine.step();
    EXPECT_EQ(durum(), (std::vector<std::string>{"DURUM: birlik_testi (butonlar: -)"}));
}

TEST_F(Machine, AStopBeforeACycleRaisesBeforeTheGrab) {
    game.show({map_frame()});
    auto ctx = game.context();
    StateMachine machine(*ctx);
    game.kill_switch->request_stop("panelden kapatildi");
    try {
        machine.run();
    } catch (const KillSwitchTriggered& e) {
        EXPECT_STREQ(e.what(), "panelden kapatildi");
    }
    // Zero grabs prove that the stop is looked at before the first capture, not after it.
    EXPECT_EQ(game.os.grabs(), 0);
}

TEST_F(Machine, AStopDuringAStateEndsThePauseAtOnce) {
    auto state = std::make_shared<Recorder>("harita");
    // The stop is requested while the state runs; the state still returns normally, and the
    // machine notices the request afterwards.
    state->on_run = [](bot::BotContext& ctx) { ctx.kill_switch.request_stop("F12"); };
    game.show({map_frame()});
    auto ctx = game.context();
    const double t0 = game.clock.now();
    StateMachine machine(*ctx, {{"harita", state}});
    EXPECT_THROW(machine.run(), KillSwitchTriggered);
    EXPECT_EQ(state->runs, 1);
    // The simulated clock has not moved, so the pause after the cycle ended without waiting any of
    // its interval.
    EXPECT_EQ(game.clock.now(), t0);
}

TEST_F(Machine, AStateErrorPassesThroughWithTheStateCurrent) {
    auto state = std::make_shared<Recorder>("harita");
    state->on_run = [](bot::BotContext&) { throw BotStopped("hasat durdu"); };
    game.show({map_frame()});
    auto ctx = game.context();
    StateMachine machine(*ctx, {{"harita", state}});
    EXPECT_THROW(machine.run(), BotStopped);
    // The state becomes current before it is run, so after an error the caller can still tell
    // which state raised it.
    EXPECT_EQ(machine.current(), state.get());
}

// A whole watch-mode run on the simulated desktop: the screens are recognised,
// each change of screen is logged, the map position is observed, and the run
// stops after the allowed unknown screens.
TEST_F(Machine, WatchRunOverRenderedScreens) {
    // Stands in for reading digits: the mark put on each frame selects the position, and an
    // unmarked frame such as the city gives none.
    game.map_reads = [](const cv::Mat& frame) -> std::optional<MapPos> {
        if (frame_mark(frame) == 1) return MapPos{600, 600};
        if (frame_mark(frame) == 2) return MapPos{612, 598};
        return std::nullopt;
    };
    game.box_reads = [](const cv::Mat&, const vision::Match&) { return std::optional(MapPos{640, 610}); };
    // The node frame carries mark 2, so the camera reads as (612, 598) there, apart from the box
    // position of (640, 610).
    game.show({city_frame(), marked(map_frame(), 1), marked(map_frame(), 1), marked(map_frame(), 2),
               marked(node_frame(), 2), unknown_frame()});
    auto ctx = game.context();
    expect_watch_run(*ctx);
}

// The same with the program's own readers on screens that print their
// coordinates: the map position and the node's position are read from pixels.
TEST_F(Machine, WatchRunWithTheProgramsReaders) {
    auto map_at = [](int x, int y) {
        Scene s;
        s.coords = coord_text(x, y);
        return render(s).frame;
    };
    // The node screen prints two positions, the camera's and the one in the box; a reader that
    // mixed them up would change the expected node line.
    Scene node;
    node.coords = coord_text(612, 598);
    node.add(node_box()).add(box_coords(640, 610));
    game.show(
        {city_frame(), map_at(600, 600), map_at(600, 600), map_at(612, 598), render(node).frame, unknown_frame()});
    // Passing the standard makers puts the real readers in place, so the mark-based functions of
    // the test above are not needed and the same expectations must hold.
    auto ctx = game.context(game.standard_makers());
    expect_watch_run(*ctx);
}
