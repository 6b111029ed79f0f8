/*
 * Drives bot::ObserveState and the plain bot::State over a simulated platform and checks the lines
 * logged under "state". A scripted reader takes the place of real reading: the map position is
 * worked out from a frame's mark, while the box position comes from a fixture member that tests
 * set between runs. What was logged last holds back repeats, so the order of run and on_enter
 * calls in a test decides which lines appear.
 */
#include "bot/runtime/state.hpp"

#include <gtest/gtest.h>

#include "core/killswitch.hpp"
#include "support/log_capture.hpp"
#include "support/sim_run.hpp"
#include "vision/screens.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

vision::Screen screen(std::string name, bool anchor = false) {
    vision::Screen s;
    s.name = std::move(name);
    if (anchor) s.anchors["kaynak_noktasi"] = vision::Match{"kaynak_noktasi", 0.9, 700, 300, 120, 30};
    return s;
}

// Frames that carry their camera position in the scripted reader: a frame is
// its mark, and the marks map to positions.
class Observe : public ::testing::Test {
protected:
    Observe() {
        auto r = std::make_unique<ScriptedReader>();
        // Taken before the unique_ptr moves into the context, since r is empty afterwards; the
        // tests read the call counts through it.
        reader = r.get();
        reader->map = [this](const cv::Mat& f) { return camera_at(frame_mark(f)); };
        // Looks at the box member at call time, so a test can set or reset it between two runs.
        reader->box = [this](const cv::Mat&, const vision::Match& a) {
            EXPECT_EQ(a.name, "kaynak_noktasi");
            return box;
        };
        ctx = std::make_unique<bot::BotContext>(test_config(), os, core::GameWindow{}, nullptr, kill_switch, nullptr,
                                                nullptr, std::move(r), nullptr);
    }

    std::optional<MapPos> camera_at(int mark) {
        if (mark == 0) return std::nullopt;
        return MapPos{mark * 10, mark * 10};
    }
    // A frame whose camera reads (10k, 10k), or nothing for k = 0.
    static cv::Mat frame(int k) { return marked(cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 0)), k); }

    platform::sim::SimPlatform os;
    core::KillSwitch kill_switch{os, "f12"};
    ScriptedReader* reader = nullptr;
    std::optional<MapPos> box;
    std::unique_ptr<bot::BotContext> ctx;
    LogCapture log;
    bot::ObserveState state{"harita"};

    std::vector<std::string> lines() const { return log.messages_of("state"); }
};

}  // namespace

TEST_F(Observe, NothingOffTheCoordinateScreens) {
    // Each screen carries the anchor and a readable frame, so only its name can keep the state
    // from reading.
    for (const char* name : {"sehir", "kita_paneli", "space_var", "bilinmeyen"}) {
        state.run(*ctx, screen(name, true), frame(1));
    }
    EXPECT_EQ(reader->map_reads, 0);
    EXPECT_EQ(reader->box_reads, 0);
    EXPECT_TRUE(lines().empty());
}

TEST_F(Observe, CameraLinesOnlyWhenThePositionChanges) {
    // The first 1 logs X:10 and its repeat is silent. The zeros give no reading but do not wipe
    // the remembered position, so the next 1 is silent too; 2 logs X:20 once.
    for (int k : {1, 1, 0, 0, 1, 2, 2}) state.run(*ctx, screen("harita"), frame(k));
    EXPECT_EQ(lines(), (std::vector<std::string>{"[harita] konum X:10 Y:10", "[harita] konum X:20 Y:20"}));
}

TEST_F(Observe, BoxLines) {
    box = MapPos{640, 610};
    state.run(*ctx, screen("node_kutusu", true), frame(1));
    state.run(*ctx, screen("node_kutusu", true), frame(2));  // camera alone moved: nothing
    // Losing the camera is no reason for a line either while the box still reads 640,610.
    state.run(*ctx, screen("node_kutusu", true), frame(0));
    box.reset();
    // Going from a read box to an unread one is a change in itself and logs once, with ? for the
    // missing camera.
    state.run(*ctx, screen("node_kutusu", true), frame(0));
    state.run(*ctx, screen("node_kutusu", true), frame(3));  // box still unread: nothing
    EXPECT_EQ(lines(), (std::vector<std::string>{"[harita] NODE konumu X:640 Y:610 (kamera: X:10 Y:10)",
                                                 "[harita] NODE konumu okunamadi (kamera: ?)"}));
}

TEST_F(Observe, SwitchingBetweenBoxAndCameraAlwaysLogs) {
    box = MapPos{10, 10};  // the same numbers as the camera: the tag still differs
    state.run(*ctx, screen("harita"), frame(1));
    state.run(*ctx, screen("node_kutusu", true), frame(1));
    state.run(*ctx, screen("harita"), frame(1));
    EXPECT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines()[1], "[harita] NODE konumu X:10 Y:10 (kamera: X:10 Y:10)");
}

TEST_F(Observe, EnteringAgainLogsTheSamePositionAgain) {
    state.run(*ctx, screen("harita"), frame(1));
    // Entering forgets the last logged position; without this call the second run would be a
    // silent repeat.
    state.on_enter(*ctx, screen("harita"));
    state.run(*ctx, screen("harita"), frame(1));
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(Observe, TheBaseStateDoesNothing) {
    bot::State idle("harita");
    idle.on_enter(*ctx, screen("harita"));
    // The screen and frame would give ObserveState something to read, so the zero count shows that
    // the base run ignores them.
    idle.run(*ctx, screen("harita", true), frame(1));
    EXPECT_EQ(idle.name(), "harita");
    EXPECT_EQ(reader->map_reads, 0);
    EXPECT_TRUE(log.messages().empty());
}
