/*
 * Runs the building of the bot's services and the self-check that follows it against a simulated
 * desktop. The first group wraps or replaces single makers to prove the order of the steps and
 * that an opened capture is closed when a later step fails. The second group queues frames, runs
 * the check on a built context and compares the outcome, the log lines, the saved screenshots and
 * the simulated time. Many frames carry a number mark, which lets a stubbed reader decide whether
 * a frame is readable and lets a test tell which frame was saved.
 */
#include "bot/runtime/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/capture.hpp"
#include "core/input.hpp"
#include "support/log_capture.hpp"
#include "support/scene.hpp"
#include "support/scene_text.hpp"
#include "support/sim_run.hpp"
#include "support/temp_dir.hpp"
#include "vision/gems.hpp"
#include "vision/screens.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

std::vector<cv::Mat> maps(std::initializer_list<int> marks) {
    std::vector<cv::Mat> out;
    for (int m : marks) out.push_back(marked(map_frame(), m));
    return out;
}

// Frames with an odd mark read (600, 600); even marks do not.
std::optional<MapPos> odd_reads(const cv::Mat& f) {
    if (frame_mark(f) % 2 == 1) return MapPos{600, 600};
    return std::nullopt;
}

// The small layout, placed as the window step would place it.
bot::ServiceMakers small(bot::ServiceMakers m) {
    // Only the window step is replaced. The layout it returns steers the later steps: the reader
    // profile, the need for a box reader and the input scale all follow from it. When combined
    // with noting, this must be applied first, or it would overwrite the noted window step.
    m.window = [](platform::Platform& os, const core::Config& cfg, Clock& clock) {
        const auto hwnd = core::find_game_window(os, "Rise of Kingdoms", "UnityWndClass");
        const core::Monitor monitor = core::list_monitors(os).front();
        const core::Layout layout = core::layouts(cfg).second;
        const Rect client = core::place_window(os, clock, hwnd, monitor, layout.client.width, layout.client.height, 0,
                                               0, 0.0, 1, layout.title_offscreen);
        return core::GameWindow{hwnd, monitor, client, layout};
    };
    return m;
}

// A frame as the game draws it in the small layout's 1280x720 window.
cv::Mat at_720(const cv::Mat& frame) {
    cv::Mat out;
    // INTER_AREA averages the source pixels, which suits shrinking and keeps thin details from
    // dropping out.
    cv::resize(frame, out, cv::Size(1280, 720), 0, 0, cv::INTER_AREA);
    return out;
}

// Written out in full instead of taken from the header, so a change to the user's message has to
// be made here too.
const std::string kHint =
    "Oyunun grafik ayari ORTA mi? Oyun penceresinin ustunde baska pencere var mi? Oyunda acik bir menu/pencere var mi?";

}  // namespace

// ---------------------------------------------------------------- build order

class BuildContext : public ::testing::Test {
protected:
    SimRun game;
    std::vector<std::string> steps;

    // The standard services, each step noted as it runs.
    bot::ServiceMakers noting(bot::ServiceMakers m) {
        // The maker is taken by value, so assigning the wrapper back to the same member does not
        // make it call itself. The name is noted before the maker runs, so a step that throws is
        // still listed. The wrapper keeps the fixture's this pointer and must not outlive it.
        auto wrap = [this](auto fn, std::string name) {
            return [this, fn, name](auto&&... args) {
                steps.push_back(name);
                return fn(std::forward<decltype(args)>(args)...);
            };
        };
        m.window = wrap(m.window, "window");
        m.capture = wrap(m.capture, "capture");
        m.input = wrap(m.input, "input");
        m.reader = wrap(m.reader, "reader");
        m.box_reader = wrap(m.box_reader, "box_reader");
        m.screens = wrap(m.screens, "screens");
        m.gems = wrap(m.gems, "gems");
        return m;
    }
};

TEST_F(BuildContext, StepsInTheirOrder) {
    auto ctx = game.context(noting(game.makers()));
    // box_reader is wrapped as well, so its absence here proves that the normal layout does not
    // ask for it.
    EXPECT_EQ(steps, (std::vector<std::string>{"window", "capture", "input", "reader", "screens", "gems"}));
    EXPECT_EQ(game.profiles, (std::vector<std::string>{"900"}));
    EXPECT_EQ(ctx->game.layout.name, "normal");
    EXPECT_EQ(ctx->input->view_scale, 1.0);
    EXPECT_FALSE(ctx->net_guard);
    EXPECT_EQ(ctx->game.hwnd, game.hwnd);
    EXPECT_EQ(game.os.open_captures(), 1);
    // The context owns the capture, so dropping it must bring the open count from 1 back to 0.
    ctx.reset();
    EXPECT_EQ(game.os.open_captures(), 0) << "the record closes its capture";
}

TEST_F(BuildContext, SmallLayoutScalesInputAndNeedsTheBoxReader) {
    auto ctx = game.context(noting(small(game.makers())));
    EXPECT_EQ(steps,
              (std::vector<std::string>{"window", "capture", "input", "reader", "box_reader", "screens", "gems"}));
    EXPECT_EQ(game.profiles, (std::vector<std::string>{"720"}));
    // 1.25 is 900 / 720, the ratio of the two profiles' heights.
    EXPECT_EQ(ctx->input->view_scale, 1.25);
}

TEST_F(BuildContext, SmallLayoutWithoutBoxTemplatesRefusesAndClosesTheCapture) {
    auto m = small(game.makers());
    // false is the maker's way of saying that the templates are missing. The build turns that into
    // a StartupError for the small layout.
    m.box_reader = [](bot::CoordReader&, const core::Config&) { return false; };
    try {
        game.context(m);
        FAIL() << "no StartupError";
    } catch (const StartupError& e) {
        EXPECT_STREQ(e.what(), "Kucuk ekran modu: kutu koordinati sablonlari eksik (templates/box720).");
    }
    // The capture step ran before the box reader was refused, so the failed build has to close it
    // on the way out.
    EXPECT_EQ(game.os.open_captures(), 0);
    // An unset maker is refused with the same error type as one that returns false, not with a bad
    // function call.
    m.box_reader = nullptr;
    EXPECT_THROW(game.context(m), StartupError);
}

TEST_F(BuildContext, ALaterFailureClosesWhatWasBuilt) {
    // Each step after the capture fails in turn; its own error passes through
    // and the capture is closed, never leaked.
    for (const char* failing : {"input", "reader", "screens", "gems"}) {
        // Fresh makers each round, so exactly one step fails at a time.
        auto m = game.makers();
        const std::string f = failing;
        if (f == "input")
            m.input = [](auto&&...) -> std::unique_ptr<core::GameInput> { throw InputError("girdi yok"); };
        if (f == "reader")
            m.reader = [](const core::Config&, const std::string&) -> std::unique_ptr<bot::CoordReader> {
                throw NotFoundError("Karakter sablonu yok/eksik (templates/glyphs/)");
            };
        if (f == "screens")
            m.screens = [](const core::Config&) -> std::unique_ptr<vision::ScreenRecognizer> {
                throw NotFoundError("Sablon yok: templates/screens");
            };
        if (f == "gems")
            m.gems = [](const core::Config&) -> std::unique_ptr<vision::GemDetector> { throw ConfigError("gems"); };
        try {
            game.context(m);
            ADD_FAILURE() << failing << ": built";
        } catch (const Error& e) {
            // The maker's own error type must arrive unchanged. Wrapping it in a StartupError
            // would hide which kind of failure it was.
            EXPECT_NE(kind_of(e), "StartupError") << failing;
        }
        EXPECT_EQ(game.os.open_captures(), 0) << failing;
        // A count of zero open captures would also hold if none had ever been opened; a recorded
        // close shows that one was.
        EXPECT_GE(game.os.count("capture.close.first"), 1u) << failing;
    }
}

TEST_F(BuildContext, TheProgramsReadersReadTheGame) {
    Scene scene;
    scene.coords = coord_text(612, 598);
    game.show({render(scene).frame});
    // Uses the standard makers instead of the simulated ones, so the text drawn into the frame is
    // read back by the real glyph reader.
    auto ctx = game.context(game.standard_makers());
    EXPECT_NE(dynamic_cast<bot::GlyphCoordReader*>(ctx->reader.get()), nullptr);
    EXPECT_EQ(ctx->reader->read_map_coords(ctx->grab()), (MapPos{612, 598}));

    // The small layout gets its city-box reader from the built-in templates.
    auto small_ctx = game.context(small(game.standard_makers()));
    auto* glyph = dynamic_cast<bot::GlyphCoordReader*>(small_ctx->reader.get());
    ASSERT_NE(glyph, nullptr);
    EXPECT_NE(glyph->glyphs().box_reader(), nullptr);
    EXPECT_EQ(game.profiles, (std::vector<std::string>{"900", "720"}));
}

TEST_F(BuildContext, NoGameWindowBuildsNothing) {
    game.os.remove_window(game.hwnd);
    EXPECT_THROW(game.context(), WindowError);
    // The window step comes first, so its failure must leave the capture untouched.
    EXPECT_EQ(game.os.count("capture.open.first"), 0u);
}

// ---------------------------------------------------------------- self-check

class SelfCheck : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;

    // The extra settings are applied last and so win over the values set here. Screenshots go to
    // the test's own temporary folder, which is what shots() lists.
    core::Config config(std::initializer_list<std::pair<std::string, core::Json>> more = {}) {
        core::Json data = default_config_json();
        set_dotted(data, "bot.game_language", "tr");
        set_dotted(data, "logging.error_dir", (dir / "hatalar").string());
        for (const auto& [k, v] : more) set_dotted(data, k, v);
        return core::Config(std::move(data), "config.json");
    }
    std::vector<std::filesystem::path> shots() const {
        std::vector<std::filesystem::path> out;
        // Iterating over a missing folder would throw, and a missing folder is the normal case
        // when no screenshot was saved. The order of the entries is unspecified, so tests check
        // for a single file before using the first.
        if (std::filesystem::exists(dir / "hatalar"))
            for (const auto& e : std::filesystem::directory_iterator(dir / "hatalar")) out.push_back(e.path());
        return out;
    }
    std::vector<std::string> lines() const { return log.messages_of("startup"); }
    static std::string message_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const StartupError& e) {
            return e.what();
        }
        // A check that passes by mistake gives this text, so the comparison fails with a readable
        // reason. Other exception types are not caught here.
        return "(no StartupError)";
    }
};

TEST_F(SelfCheck, NoFramesFailsWithoutAScreenshot) {
    // With zero frames nothing is grabbed, so there is no last frame to save, yet the check must
    // still fail instead of passing for lack of evidence.
    SimRun game(config({{"bot.selfcheck_frames", 0}}));
    auto ctx = game.context();
    EXPECT_EQ(message_of([&] { bot::self_check(*ctx); }), "Hicbir karede ekran taninamadi. " + kHint);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Oz-kontrol: ekranlar []; konum 0/0 karede okundu"}));
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(game.os.grabs(), 0);
}

TEST_F(SelfCheck, OnlyUnknownScreensFailWithAScreenshotOfTheLastFrame) {
    SimRun game(config());
    std::vector<cv::Mat> frames;
    // Marks run from 101 to 106, so finding 106 in the saved picture proves it is the last frame.
    for (int k = 1; k <= 6; ++k) frames.push_back(marked(unknown_frame(), 100 + k));
    game.show(frames);
    auto ctx = game.context();
    const double t0 = game.clock.now();
    EXPECT_EQ(message_of([&] { bot::self_check(*ctx); }), "Hicbir karede ekran taninamadi. " + kHint);
    // The second number counts map frames only. Six unknown screens therefore give 0/0, not 0/6.
    EXPECT_EQ(lines().front(),
              "Oz-kontrol: ekranlar ['bilinmeyen', 'bilinmeyen', 'bilinmeyen', 'bilinmeyen', 'bilinmeyen', "
              "'bilinmeyen']; konum 0/0 karede okundu");
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_NE(shots()[0].filename().string().find("_oz_kontrol_ekran_taninmadi.png"), std::string::npos);
    EXPECT_EQ(frame_mark(cv::imread(shots()[0].string())), 106);
    EXPECT_DOUBLE_EQ(game.clock.now() - t0, 2.5) << "five waits of 0.5 s between six frames";
}

TEST_F(SelfCheck, CityFramesPassWithoutTheCoordinateCheck) {
    SimRun game(config());
    // A city is a recognised screen, which is enough to pass. Without a map frame the reader must
    // not be called at all.
    game.show({city_frame()});
    auto ctx = game.context();
    EXPECT_NO_THROW(bot::self_check(*ctx));
    EXPECT_EQ(lines().back(), "Oz-kontrol: harita ekraninda degilim, konum okuma kontrolu atlandi");
    EXPECT_EQ(game.reader->map_reads, 0);
}

TEST_F(SelfCheck, ANudgeThatMakesTheTextReadablePasses) {
    SimRun game(config());
    game.map_reads = odd_reads;
    // Only mark 1 is odd among the first six frames, giving 1/6, which is too few and starts the
    // nudging. Mark 3 is readable, so the first nudge is also the last.
    game.show(maps({1, 2, 2, 2, 2, 2, 3}));  // the seventh frame is the first nudged one
    auto ctx = game.context();
    EXPECT_NO_THROW(bot::self_check(*ctx));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Oz-kontrol: ekranlar ['harita', 'harita', 'harita', 'harita', 'harita', 'harita']; konum "
                           "1/6 karede okundu",
                           "Oz-kontrol: konum okunamadi, kamera kaydiriliyor (1, up)",
                           "Oz-kontrol: 1. kaydirmadan sonra konum okundu (yazinin arkasinda bir nesne varmis)"}));
    // The nudge is a real key hold, and its log line carries the reason for the input.
    const auto hold = log.find("BASILI TUT 'up' ");
    ASSERT_TRUE(hold);
    EXPECT_NE(hold->message.find(" sn | neden: oz-kontrol: konum yazisinin arkasi"), std::string::npos);
    EXPECT_TRUE(shots().empty());
}

TEST_F(SelfCheck, NudgesThatDoNotHelpFail) {
    SimRun game(config());
    game.map_reads = odd_reads;
    std::vector<cv::Mat> frames(5, city_frame());
    // Makes six frames with a single map among them. The five cities do not count as failed reads,
    // hence 0/1 in the message.
    frames.insert(frames.begin() + 2, marked(map_frame(), 2));  // one unreadable map frame
    // Marks 10, 12, 14, 16 and 18 are all even, so each of the five nudges ends in another
    // unreadable frame. The screenshot must show 18, the state after the last nudge, not a frame
    // from the first round.
    for (int k = 0; k < 5; ++k) frames.push_back(marked(map_frame(), 10 + 2 * k));
    game.show(frames);
    auto ctx = game.context();
    EXPECT_EQ(message_of([&] { bot::self_check(*ctx); }), "Haritadayim ama konum okunamiyor (0/1). " + kHint);
    EXPECT_EQ(log.count("kamera kaydiriliyor ("), 5u);
    EXPECT_EQ(log.count("BASILI TUT '"), 5u);
    for (const char* line : {"(1, up)", "(2, up)", "(3, down)", "(4, right)", "(5, left)"})
        EXPECT_TRUE(log.contains(std::string("kamera kaydiriliyor ") + line)) << line;
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_NE(shots()[0].filename().string().find("_oz_kontrol_konum_okunamadi.png"), std::string::npos);
    EXPECT_EQ(frame_mark(cv::imread(shots()[0].string())), 18) << "the last nudged frame";
}

TEST_F(SelfCheck, EnoughReadsPassWithoutNudging) {
    SimRun game(config({{"bot.selfcheck_frames", 3}}));
    game.map_reads = odd_reads;
    // Marks 1 and 3 are readable, so 2/3 is reached without every frame being read, and the camera
    // stays where it is.
    game.show(maps({1, 2, 3}));
    auto ctx = game.context();
    EXPECT_NO_THROW(bot::self_check(*ctx));
    EXPECT_EQ(log.count("kamera kaydiriliyor"), 0u);
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{"Oz-kontrol: ekranlar ['harita', 'harita', 'harita']; konum 2/3 karede okundu"}));
}

TEST_F(SelfCheck, NoCoordinateCheckSwitchedOffOrInTheSmallLayout) {
    // A minimum of zero switches the coordinate check off, so a map frame passes whatever the
    // reader makes of it.
    SimRun off(config({{"bot.selfcheck_min_coord_reads", 0}}));
    off.show({map_frame()});
    auto ctx = off.context();
    EXPECT_NO_THROW(bot::self_check(*ctx));

    SimRun small_game(config());
    small_game.show({at_720(map_frame())});
    auto small_ctx = small_game.context(small(small_game.makers()));
    EXPECT_NO_THROW(bot::self_check(*small_ctx));
    EXPECT_EQ(log.count("kamera kaydiriliyor"), 0u);
    // Both runs share one log. On a map, leaving out the coordinate check is silent, so neither
    // run may have added the notice about skipping it.
    EXPECT_EQ(log.count("atlandi"), 0u);

    // Away from the map the notice does appear, in the small layout too. The count of 1 relies on
    // the zero checked above.
    small_game.show({at_720(city_frame())});
    EXPECT_NO_THROW(bot::self_check(*small_ctx));
    EXPECT_EQ(log.count("Oz-kontrol: harita ekraninda degilim, konum okuma kontrolu atlandi"), 1u);
}

TEST_F(SelfCheck, EmptyNudgeListReadsTheLastFrameAgain) {
    SimRun game(config({{"nav.read_nudges", core::Json::array()}, {"bot.selfcheck_frames", 2}}));
    int reads = 0;
    // Unreadable at first sight, readable on the second look at the last frame.
    game.map_reads = [&reads](const cv::Mat&) -> std::optional<MapPos> {
        // Reads one and two belong to the two checked frames. The third happens without any key
        // hold, so it looks at the last frame again, and its success is enough to pass.
        if (++reads == 3) return MapPos{1, 2};
        return std::nullopt;
    };
    game.show(maps({2, 2}));
    auto ctx = game.context();
    EXPECT_NO_THROW(bot::self_check(*ctx));
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(log.count("BASILI TUT"), 0u);
}

TEST_F(SelfCheck, AStopDuringAWaitPassesThrough) {
    SimRun game(config());
    game.show({map_frame()});
    auto ctx = game.context();
    // Requested before the check starts, so the stop is met at the first wait. It must come out as
    // KillSwitchTriggered and not be turned into a StartupError.
    game.kill_switch->request_stop("F12");
    EXPECT_THROW(bot::self_check(*ctx), KillSwitchTriggered);
    EXPECT_EQ(game.os.grabs(), 1) << "the first frame is taken at once, the wait before the second stops";
}

TEST_F(SelfCheck, BrokenNudgeListIsAConfigError) {
    // The single entry holds a direction and nothing else. Such a list is reported as a
    // configuration mistake, kept apart from the StartupError for a screen that cannot be read.
    SimRun game(config({{"nav.read_nudges", core::Json::parse(R"([["up"]])")}}));
    game.show({marked(map_frame(), 2)});
    auto ctx = game.context();
    EXPECT_THROW(bot::self_check(*ctx), ConfigError);
}
