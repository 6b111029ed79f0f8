// The session on the simulated desktop with scripted readings: the mode check,
// start-up failures passing unrecorded, the stop record, and close in every state.
#include "bot/harvest/session.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.hpp"
#include "bot/harvest/harvest_standard_tools.hpp"
#include "support/log_capture.hpp"
#include "support/sim_run.hpp"
#include "support/temp_dir.hpp"

namespace zelto::bot {
namespace {

using testing::game_config;

struct SessionRun : ::testing::Test {
    // Declared before game because config, which initialises game, reads the folder's path;
    // members are built in the order they are declared.
    testing::TempDir dir;
    testing::LogCapture log;
    testing::SimRun game{config()};

    void SetUp() override {
        // Coordinates are not read from the picture here: every map reading gives the city's
        // position.
        game.map_reads = [](const cv::Mat&) { return MapPos{600, 600}; };
    }

    // Builds a configuration from the defaults with the error folder inside the test's own
    // directory. The overrides are applied last, so they win over the values set here.
    core::Config config(std::initializer_list<std::pair<std::string, core::Json>> overrides = {}) const {
        core::Json data = testing::default_config_json();
        testing::set_dotted(data, "bot.game_language", "tr");
        testing::set_dotted(data, "logging.error_dir", (dir.path() / "hatalar").string());
        for (const auto& [key, value] : overrides) testing::set_dotted(data, key, value);
        return core::Config(std::move(data), "config.json");
    }
    // No typed city is passed, and the default harvest tools are left empty; the services come
    // from the simulated run's makers.
    std::unique_ptr<Session> session(const core::Config& cfg, std::shared_ptr<Harvester> resume = nullptr) {
        return std::make_unique<Session>(game.os, cfg, *game.kill_switch, std::move(resume), std::nullopt,
                                         SessionParts{game.makers(), {}});
    }
    // The screenshot files, by name.
    std::vector<std::string> shots() const {
        std::vector<std::string> out;
        const auto folder = dir.path() / "hatalar";
        // The folder may be missing when nothing was saved, and iterating over it would throw.
        if (!std::filesystem::exists(folder)) return out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        // A directory iterator gives no order, so the names are sorted to make the result
        // repeatable.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> lines() const { return log.messages_of("session"); }
    // The map while the session starts up, then what `after` gives once the
    // machine runs.
    void map_then(std::function<cv::Mat()> after) {
        // The choice is made from the log whenever a frame is asked for. Start-up therefore passes
        // its screen check on the map, and only afterwards does the scripted picture, or the
        // exception, reach the running loop.
        game.world.show_source([this, after = std::move(after)] {
            return log.contains("Acilis tamam. MOD: ") ? after() : testing::map_frame();
        });
    }
};

TEST_F(SessionRun, ModeIsTheLowerCasedTextOfTheSetting) {
    struct Case {
        core::Json value;
        std::string mode;   // empty: refused
        std::string error;  // the refusal
    };
    // Letter case is ignored but spaces are not trimmed, and a number is first turned into its
    // text, so 5 is refused by name like any other wrong word.
    const Case cases[] = {
        {"TOPLA", "topla", ""},
        {"Izle", "izle", ""},
        {"bekle", "", "bot.mode gecersiz: 'bekle'. izle ya da topla olmali."},
        {5, "", "bot.mode gecersiz: '5'. izle ya da topla olmali."},
        {" topla", "", "bot.mode gecersiz: ' topla'. izle ya da topla olmali."},
    };
    for (const auto& c : cases) {
        const auto cfg = config({{"bot.mode", c.value}});
        if (c.mode.empty()) {
            try {
                session(cfg);
                ADD_FAILURE() << c.value.dump() << " accepted";
            } catch (const ConfigError& e) {
                EXPECT_EQ(e.what(), c.error);
            }
        } else {
            EXPECT_EQ(session(cfg)->mode(), c.mode);
        }
    }
    core::Json data = testing::default_config_json();
    data["bot"].erase("mode");
    // A setting that is absent is refused as well; there is no silent default mode.
    EXPECT_THROW(session(core::Config(std::move(data), "config.json")), ConfigError);
    // No window was looked for, nothing was captured.
    EXPECT_EQ(game.os.count("top_level"), 0u);
    EXPECT_EQ(game.os.open_captures(), 0);
}

TEST_F(SessionRun, StartUpFailuresPassUnrecorded) {
    struct Case {
        std::string name;
        std::function<void(testing::SimRun&, ServiceMakers&)> script;
        std::string kind;
        // The stop switch may be noticed at more than one point of the start-up, so its case
        // leaves this open.
        std::optional<bool> built;  // whether the context stands after the failure (none: either)
    };
    const Case cases[] = {
        {"no window",
         [](testing::SimRun&, ServiceMakers& m) {
             m.window = [](platform::Platform&, const core::Config&, Clock&) -> core::GameWindow {
                 throw WindowError("Oyun penceresi bulunamadi");
             };
         },
         "WindowError", false},
        {"capture", [](testing::SimRun& g, ServiceMakers&) { g.os.fail("capture.open.first", "yok"); }, "CaptureError",
         false},
        {"self-check", [](testing::SimRun& g, ServiceMakers&) { g.show({testing::unknown_frame()}); }, "StartupError",
         true},
        {"stop switch", [](testing::SimRun& g, ServiceMakers&) { g.kill_switch->request_stop("F12 basildi"); },
         "KillSwitchTriggered", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own simulated desktop, so one scripted failure cannot leak into the
        // next.
        testing::SimRun g{config({{"capture.fallback", "dxgi"}})};
        g.map_reads = game.map_reads;
        g.show({testing::map_frame()});
        ServiceMakers makers = g.makers();
        // The script must run before the session is made, since the session is given a copy of the
        // makers.
        c.script(g, makers);
        log.clear();
        // A paused harvester handed in is not the run's while the run never started.
        Session s(g.os, g.cfg, *g.kill_switch, nullptr, std::nullopt, SessionParts{makers, {}});
        try {
            s.run();
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            EXPECT_EQ(kind_of(e), c.kind) << e.what();
        }
        if (c.built) {
            EXPECT_EQ(s.context() != nullptr, *c.built);
        }
        // No harvester is handed out after a failed start, even where the context was already
        // built.
        EXPECT_EQ(s.harvester(), nullptr);
        s.close();
        // The language line is written before anything can fail; a stop line after it would mean
        // that the failure had been recorded.
        EXPECT_EQ(lines(), (std::vector<std::string>{"Oyun dili: tr"})) << log.dump();
        EXPECT_EQ(g.os.open_captures(), 0);
        EXPECT_FALSE(log.contains("BOT DURDU"));
    }
    // The four cases share one error folder, so this bounds the screenshots of all of them
    // together.
    EXPECT_TRUE(shots().size() <= 1u) << "only the self-check's own screenshot";
}

TEST_F(SessionRun, UnknownScreenStopIsRecordedWithItsScreenshot) {
    auto s = session(config({{"bot.mode", "izle"}}));
    // The map passes the start-up check, so the unknown picture is met by the running loop and
    // counts as a stop, unlike the self-check case above.
    map_then([] { return testing::unknown_frame(); });
    try {
        s->run();
        FAIL() << "no stop";
    } catch (const BotStopped& e) {
        EXPECT_STREQ(e.what(), UNKNOWN_SCREEN_STOP);
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{"Oyun dili: tr", WATCH_READY,
                                                 std::string("BOT DURDU (BotStopped): ") + UNKNOWN_SCREEN_STOP}));
    EXPECT_EQ(log.find("BOT DURDU")->level, core::Level::Error);
    const auto files = shots();
    // One picture comes from meeting the unknown screen and one from the stop. Their order by name
    // is not fixed, so either place is accepted.
    ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    EXPECT_TRUE(files[0].ends_with("_bilinmeyen_ekran.png") || files[1].ends_with("_bilinmeyen_ekran.png"));
    EXPECT_TRUE(files[0].ends_with("_durdu_botstopped.png") || files[1].ends_with("_durdu_botstopped.png"));
    EXPECT_EQ(s->harvester(), nullptr);
    s->close();
    EXPECT_FALSE(log.contains("OZET: "));
    EXPECT_EQ(game.os.open_captures(), 0);
}

TEST_F(SessionRun, StopScreenshotThatCannotBeGrabbedIsOneWarning) {
    auto s = session(config({{"bot.mode", "izle"}}));
    map_then([this]() -> cv::Mat {
        // The stop line is logged before its screenshot is taken. Waiting for that line lets the
        // unknown-screen picture succeed and makes only the later grab fail.
        if (log.contains("BOT DURDU")) throw RuntimeError("ekran kapandi");
        return testing::unknown_frame();
    });
    // The failed grab must not replace the original error: the caller still gets the stop itself.
    EXPECT_THROW(s->run(), BotStopped);
    const auto warning = log.find("Durma ani goruntusu alinamadi: ");
    ASSERT_TRUE(warning) << log.dump();
    EXPECT_EQ(warning->level, core::Level::Warning);
    EXPECT_EQ(lines().back(), warning->message);
    const auto files = shots();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with("_bilinmeyen_ekran.png")) << files[0];
}

TEST_F(SessionRun, StopSwitchInTheLoopIsNotRecorded) {
    auto s = session(config({{"bot.mode", "izle"}}));
    map_then([this] {
        // Requested from the frame source after start-up, so the switch trips inside the loop,
        // when the ready line is already written.
        game.kill_switch->request_stop("F12 basildi");
        return testing::map_frame();
    });
    try {
        s->run();
        FAIL() << "no stop";
    } catch (const KillSwitchTriggered& e) {
        EXPECT_STREQ(e.what(), "F12 basildi");
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{"Oyun dili: tr", WATCH_READY}));
    EXPECT_TRUE(shots().empty());
    s->close();
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(game.os.open_captures(), 0);
}

TEST_F(SessionRun, HarvesterThatCannotBeMadeStopsTheRunOnRecord) {
    // The constructor accepts this text where a number is needed. The error surfaces when run
    // makes the harvester, after the start-up checks, so it is recorded, but before a ready line
    // is written.
    auto s = session(config({{"harvest.max_nodes_per_cell", "iki"}}));
    game.show({testing::map_frame()});
    try {
        s->run();
        FAIL() << "no stop";
    } catch (const ConfigError& e) {
        // The line names the stop's cause: here the conversion the setting failed.
        ASSERT_TRUE(e.cause());
        EXPECT_EQ(lines(), (std::vector<std::string>{"Oyun dili: tr",
                                                     std::string("BOT DURDU (InvalidValueError): ") + e.what()}));
    }
    const auto files = shots();
    ASSERT_EQ(files.size(), 1u);
    // The file name takes the cause's kind in lower case, the same name the stop line shows, and
    // not the ConfigError that reaches the caller.
    EXPECT_TRUE(files[0].ends_with("_durdu_invalidvalueerror.png")) << files[0];
    EXPECT_EQ(s->harvester(), nullptr);
    s->close();
    EXPECT_FALSE(log.contains("OZET: "));
}

TEST_F(SessionRun, PausedHarvesterStaysTheCallersWhenTheStartFails) {
    game.show({testing::map_frame()});
    auto ctx = game.context();
    auto paused = std::make_shared<Harvester>(*ctx, standard_tools());
    paused->pause();
    // The context goes while the harvester lives on, as between a pause and a resume, when the
    // first session is already gone.
    ctx.reset();
    ServiceMakers makers = game.makers();
    makers.window = [](platform::Platform&, const core::Config&, Clock&) -> core::GameWindow {
        throw WindowError("Oyun penceresi bulunamadi");
    };
    Session s(game.os, config(), *game.kill_switch, paused, std::nullopt, SessionParts{makers, {}});
    EXPECT_THROW(s.run(), WindowError);
    // The session takes the harvester over only once it has started. After a failed start the
    // caller still holds it, still paused, and can try again.
    EXPECT_EQ(s.harvester(), nullptr);
    EXPECT_TRUE(paused->paused());
    s.close();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Oyun dili: tr"}));
}

TEST_F(SessionRun, CloseBeforeRunDoesNothing) {
    auto s = session(config());
    s->close();
    EXPECT_TRUE(lines().empty());
    // Nothing was opened, so nothing may be closed: close must cope with a session that has no
    // context yet.
    EXPECT_EQ(game.os.count("capture.close.first"), 0u);
}

}  // namespace
}  // namespace zelto::bot
