/*
 * Runs the harvest and recover states in a simulated game and checks what leaves them. Work inside
 * run_guarded has net_guard switched on; a network loss there is answered with a reconnect, and a
 * harvest stop comes out as a BotStopped that keeps the first error as its cause. Each scenario is
 * set up after StepGame::ready(), which builds the map view and clears the log the tests count in.
 * The later tests follow the mode line, first by calling on_enter directly and then through a
 * StateMachine.
 */
#include "bot/harvest/harvest_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bot/harvest/harvest_step_fixture.hpp"
#include "bot/runtime/machine.hpp"

namespace zelto::bot {
namespace {

using testing::StepGame;

// What a guarded run ended with: nothing, or the kind and text of what came
// out, and for a BotStopped the kind and text of its cause.
struct Outcome {
    // The dash marks a run that ended without an error, so a case table can expect "nothing" with
    // the same comparison as an error kind.
    std::string kind = "-";
    std::string text;
    std::string cause_kind = "-";
    std::string cause_text;
};

// Turns an exception into plain values to compare. Only Error and its subclasses are caught, so
// anything else goes on to the test and fails it.
Outcome outcome_of(const std::function<void()>& run) {
    Outcome out;
    try {
        run();
    } catch (const Error& e) {
        out.kind = std::string(e.kind());
        out.text = e.what();
        if (e.cause()) {
            try {
                // An exception_ptr can't be read directly; rethrowing it is the way to reach the
                // kind and text of the cause.
                std::rethrow_exception(e.cause());
            } catch (const Error& c) {
                out.cause_kind = std::string(c.kind());
                out.cause_text = c.what();
            }
        }
    }
    return out;
}

const std::string kNoSpace =
    "Bot sehre ulasamiyor: Space butonu gorunmuyor (ekran: bilinmeyen). Lutfen oyunu elle SEHIR ekranina getir, "
    "sonra botu yeniden baslat.";

// A loss that is repaired leaves no error. One that isn't, or a city that can't be reached,
// becomes a BotStopped, while a stop request comes out under its own kind with no cause.
TEST(RunGuarded, NetworkLossRecoversAndHarvestStopsBecomeTheMachinesStop) {
    struct Case {
        const char* name;
        const char* state;  // the state that runs: "harita" or a recoverable screen
        std::function<void(StepGame&)> setup;
        std::string kind;  // what comes out ("-": nothing)
        std::string cause_kind;
        std::string text;
        int reconnects;
    };
    const Case cases[] = {
        {"network lost in the step, back after one confirm", "harita",
         [](StepGame& g) {
             g.game.show("ag_kesildi");
             g.game.after_confirm = {"harita"};
         },
         "-", "-", "", 1},
        {"network lost on the way back to the map", "ag_kesildi",
         [](StepGame& g) {
             g.game.show("ag_kesildi");
             g.game.after_confirm = {"harita"};
         },
         "-", "-", "", 1},
        {"network never back", "harita", [](StepGame& g) { g.game.show("ag_kesildi"); }, "BotStopped", "HarvestStopped",
         "Ag baglantisi 2 denemede geri gelmedi. Internet baglantini kontrol et.", 1},
        {"city unreachable", "sehir", [](StepGame& g) { g.game.show("bilinmeyen"); }, "BotStopped", "CityUnreachable",
         kNoSpace, 0},
        {"stop request during the step's wait", "harita",
         [](StepGame& g) {
             // With no readable position the step has no cell to go to and falls into its short
             // wait, which is where the pending stop request comes out.
             g.game.readable = std::nullopt;
             g.game.run.kill_switch->request_stop("panelden kapatildi");
         },
         "KillSwitchTriggered", "-", "", 0},
    };
    for (const auto& c : cases) {
        // The limit of 2 is the number that returns in the expected text, "2 denemede".
        StepGame g(testing::game_config({{"harvest.network.max_confirms", 2}}));
        // ready() has to run before the setup: it needs a working map, and the setup may take that
        // away.
        auto h = g.ready();
        c.setup(g);
        std::unique_ptr<State> state;
        if (std::string(c.state) == "harita")
            state = std::make_unique<HarvestState>(h);
        else
            state = std::make_unique<RecoverState>(c.state, h);
        // The screen and picture passed in are empty in every case, so the differing results come
        // from the game behind the context.
        const auto out = outcome_of([&] { state->run(*g.game.ctx, vision::Screen{}, cv::Mat()); });
        EXPECT_EQ(out.kind, c.kind) << c.name << "\n" << g.game.log.dump();
        EXPECT_EQ(out.cause_kind, c.cause_kind) << c.name;
        // The stop repeats the text of its cause word for word, so the reason isn't lost in the
        // wrapping.
        if (c.kind == "BotStopped") {
            EXPECT_EQ(out.text, c.text) << c.name;
            EXPECT_EQ(out.cause_text, c.text) << c.name;
        }
        // The guard has to be off again on every way out, also when an exception leaves the state.
        EXPECT_FALSE(g.game.ctx->net_guard) << c.name;
        EXPECT_EQ(h->stats.reconnects, c.reconnects) << c.name;
        // The counter and the log line go by losses met, not by recoveries: "network never back"
        // also expects 1.
        EXPECT_EQ(g.game.log.count("Ag baglantisi bir islemin ortasinda koptu; islem birakildi, yeniden baglaniliyor"),
                  static_cast<std::size_t>(c.reconnects))
            << c.name;
        EXPECT_EQ(h->stats.cells, 0) << c.name << ": the step ended where the loss came";
    }
}

TEST(RunGuarded, GuardIsOnOnlyWhileTheWorkRunsAndOtherErrorsPass) {
    StepGame g;
    auto h = g.ready();
    bool during = false;
    // The flag is read inside the work, since it is already off again when run_guarded returns.
    run_guarded(*h, [&] { during = g.game.ctx->net_guard; });
    EXPECT_TRUE(during);
    EXPECT_FALSE(g.game.ctx->net_guard);
    const auto out = outcome_of([&] { run_guarded(*h, [] { throw BotStopped("zaten durdu"); }); });
    EXPECT_EQ(out.kind, "BotStopped");
    EXPECT_EQ(out.cause_kind, "-") << "not wrapped again";
    // An error that is neither a network loss nor a harvest stop keeps its type, and the guard is
    // still taken down behind it.
    EXPECT_THROW(run_guarded(*h, [] { throw NavigationError("x"); }), NavigationError);
    EXPECT_FALSE(g.game.ctx->net_guard);
}

TEST(HarvestStates, ModeLineOnEnteringTheMapOnly) {
    struct Case {
        const char* name;
        core::Config cfg;
        std::string line;
    };
    const Case cases[] = {
        {"spiral", testing::game_config(), "Toplama modu: spiral tarama basliyor"},
        {"manual area",
         testing::game_config({{"bot.scan", "polygon"},
                               {"manual.points", core::Json::array({{500, 500}, {700, 500}, {700, 700}, {500, 700}})}}),
         "Toplama modu: manuel alan taramasi basliyor"},
    };
    for (const auto& c : cases) {
        StepGame g(c.cfg);
        auto h = g.ready();
        HarvestState map_state(h);
        map_state.on_enter(*g.game.ctx, vision::Screen{});
        EXPECT_EQ(g.game.log.messages_of("state"), std::vector<std::string>{c.line}) << c.name;
        EXPECT_EQ(map_state.name(), "harita");
        RecoverState recover("sehir", h);
        recover.on_enter(*g.game.ctx, vision::Screen{});
        // The log isn't cleared in between, so a size of 1 means that the map's line is still the
        // only one.
        EXPECT_EQ(g.game.log.messages_of("state").size(), 1u) << c.name << ": entering a recover state is silent";
        EXPECT_EQ(recover.name(), "sehir");
    }
}

// Six machine steps: map, map, unknown, map, city, map. The four on the map scan one cell each,
// which gives the 4 cells at the end, and the mode line is due on the first and the last.
TEST(HarvestStates, InTheMachineTheModeLineComesBackAfterEveryOtherScreen) {
    StepGame g;
    auto h = g.ready();
    StateMachine::States states{{"harita", std::make_shared<HarvestState>(h)}};
    for (const auto name : RECOVER_SCREENS)
        states.emplace(std::string(name), std::make_shared<RecoverState>(std::string(name), h));
    StateMachine machine(*g.game.ctx, states);
    const auto mode_lines = [&] { return g.game.log.count("Toplama modu: "); };
    machine.step();
    machine.step();
    EXPECT_EQ(mode_lines(), 1u) << "staying on the map";
    g.game.show("bilinmeyen");
    machine.step();
    g.game.show("harita");
    machine.step();
    // An unknown frame doesn't count as leaving the map, so the map state isn't entered a second
    // time.
    EXPECT_EQ(mode_lines(), 1u) << "an unknown frame between two map frames";
    g.game.show("sehir");
    machine.step();
    // The city's state changes the screen within its own step; the map state is entered again only
    // on the next one.
    EXPECT_EQ(g.game.screen, "harita") << "the city's state went back to the map";
    machine.step();
    EXPECT_EQ(mode_lines(), 2u) << g.game.log.dump();
    EXPECT_EQ(h->stats.cells, 4);
    EXPECT_EQ(g.game.log.messages_of("state"), (std::vector<std::string>{"Toplama modu: spiral tarama basliyor",
                                                                         "Toplama modu: spiral tarama basliyor"}));
}

}  // namespace
}  // namespace zelto::bot
