// Gem nodes found on drawn map scenes that the built-in templates were not cut
// from: other grounds and seeds, night, noise, one-pixel shifts, partial cover.
#include <set>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/paths.hpp"
#include "support/draw_gems.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "vision/gems.hpp"
#include "vision/imageio.hpp"

using namespace zelto;
using namespace zelto::vision;
using namespace zelto::testing;

namespace {

using S = GemDrawStatus;

// The three march colours share one detected status, since the detector doesn't report the colour.
// The kinds that are not gems fall to the default, and so would a newly added drawing status until
// it gets a case here.
NodeStatus expected_status(GemDrawStatus s) {
    switch (s) {
        case S::Free: return NodeStatus::BOS;
        case S::Taken: return NodeStatus::DOLU;
        case S::MarchBlue:
        case S::MarchGreen:
        case S::MarchWhite: return NodeStatus::GELEN_VAR;
        default: return NodeStatus::KRISTAL_DEGIL;
    }
}

// What to draw and where; draw() may still shift the position by an offset.
struct Placed {
    GemDrawStatus status;
    cv::Point at;
};

// Eight places clear of the map's screen furniture, far enough apart that no
// node's march passes near another node.
const std::vector<Placed> EVERY_STATUS{
    {S::Free, {560, 250}},        {S::Taken, {860, 250}},        {S::MarchBlue, {1160, 290}},
    {S::MarchGreen, {560, 560}},  {S::MarchWhite, {860, 580}},   {S::NotGemDull, {1160, 560}},
    {S::NotGemVivid, {700, 420}}, {S::NotGemShape, {1020, 430}},
};

// What was really drawn. The box comes back from the drawing code, so the checks don't depend on
// how a node is laid out around its position.
struct Drawn {
    GemDrawStatus status;
    cv::Rect box;
};

// The usual order is ground, then draw, then expect_found: paint a background, put nodes on it
// while keeping their boxes, and compare the detector's result with those boxes.
class GemScenes : public ::testing::Test {
protected:
    // Google Test makes a new fixture for each test, so each one gets its own detector from the
    // test configuration.
    GemDetector detector = GemDetector::from_config(test_config());

    static cv::Mat ground(Ground g, unsigned seed) {
        cv::Mat frame(900, 1600, CV_8UC3);
        paint_ground(frame, g, seed);
        return frame;
    }

    static std::vector<Drawn> draw(cv::Mat& frame, const std::vector<Placed>& nodes, const GemLook& look = {},
                                   cv::Point offset = {}) {
        std::vector<Drawn> out;
        // Draws into the caller's frame and keeps the order of the input, so each result pairs
        // with its node.
        for (const auto& n : nodes) out.push_back({n.status, draw_gem_node(frame, n.at + offset, n.status, look).box});
        return out;
    }

    // Each drawn node is found once, with its status, at its place.
    void expect_found(const cv::Mat& frame, const std::vector<Drawn>& drawn, const std::string& what) const {
        // The count is checked without stopping, so a missing or extra node still gets its details
        // reported below. Together with the search for each drawn node it also catches double
        // detections.
        const auto nodes = detector.detect(frame);
        EXPECT_EQ(nodes.size(), drawn.size()) << what;
        for (const auto& d : drawn) {
            const cv::Point c(d.box.x + d.box.width / 2, d.box.y + d.box.height / 2);
            const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const GemNode& n) {
                // The centre may be off by up to 4 pixels each way, which leaves room for noise,
                // scaling and blob edges but is far less than the distance between nodes.
                return std::abs(n.center().x - c.x) <= 4 && std::abs(n.center().y - c.y) <= 4;
            });
            // Must stop here, because the iterator is dereferenced next. It only leaves this
            // helper; the calling test goes on with its next case.
            ASSERT_NE(it, nodes.end()) << what << ": nothing at " << c;
            EXPECT_EQ(it->status, expected_status(d.status))
                << what << ": " << to_string(it->status) << " at " << c << " gem " << it->gem_score << " kazma "
                << it->pickaxe_score;
        }
        // Nodes must come largest first, equal areas allowed. Starting at 1 keeps the loop from
        // running on an empty result.
        for (size_t i = 1; i < nodes.size(); ++i) EXPECT_GE(nodes[i - 1].blob.area, nodes[i].blob.area);
    }
};

}  // namespace

TEST_F(GemScenes, EveryStatusOnOtherGrounds) {
    // The night flag goes to the node drawing only; the ground carries its own look, so the two
    // have to be set to match.
    const struct {
        Ground ground;
        unsigned seed;
        bool night;
        const char* what;
    } cases[] = {
        {Ground::Grass, 5, false, "cimen"},
        {Ground::Grass, 6, false, "cimen 2"},
        {Ground::Sand, 9, false, "kum"},
        {Ground::Night, 11, true, "gece"},
    };
    for (const auto& c : cases) {
        cv::Mat frame = ground(c.ground, c.seed);
        const auto drawn = draw(frame, EVERY_STATUS, GemLook{.night = c.night});
        expect_found(frame, drawn, c.what);
    }
}

TEST_F(GemScenes, MarchesFromEveryDirectionInEveryColour) {
    for (const S status : {S::MarchBlue, S::MarchGreen, S::MarchWhite}) {
        // A node is drawn alone on a new ground for each angle, so a march line can't touch
        // another node and a failure points to one colour and direction.
        for (const double deg : {-90.0, -30.0, 0.0, 45.0, 100.0, 150.0, 180.0, -135.0}) {
            cv::Mat frame = ground(Ground::Grass, 21);
            const DrawnNode node = draw_gem_node(frame, {800, 430}, status, GemLook{.march_from_deg = deg});
            expect_found(frame, {{status, node.box}}, "yon " + std::to_string(deg));
        }
    }
}

TEST_F(GemScenes, NoiseAndOnePixelShifts) {
    for (const cv::Point offset : {cv::Point(1, 0), cv::Point(0, 1), cv::Point(1, 1), cv::Point(-1, 0)}) {
        cv::Mat frame = ground(Ground::Grass, 31);
        const auto drawn = draw(frame, EVERY_STATUS, {}, offset);
        // Signed 16-bit, because noise around zero with a deviation of 6 is negative about half
        // the time and would be cut to 0 in an unsigned image.
        cv::Mat noise(frame.size(), CV_16SC3);
        // The fixed state makes the noise the same for each offset and each run.
        cv::theRNG().state = 77;
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(6));
        cv::Mat noisy;
        // The sum is stored back as 8-bit with saturation, so bright pixels stay at 255 and do not
        // wrap to dark.
        cv::add(frame, noise, noisy, cv::noArray(), CV_8UC3);
        expect_found(noisy, drawn, "kaydirma " + std::to_string(offset.x) + "," + std::to_string(offset.y));
    }
}

TEST_F(GemScenes, NodesPartlyCoveredFromAbove) {
    // A panel hides the upper part of the crystals; the lower halves still match.
    cv::Mat frame = ground(Ground::Sand, 41);
    const DrawnNode node = draw_gem_node(frame, {800, 430}, S::Free);
    // Two fifths of the height in whole pixels: a box 59 high gives 118 / 5 = 23 hidden rows.
    const int cover = node.box.height * 2 / 5;
    // Starts 60 rows above the box and is 60 + cover high, so its last row is just above
    // node.box.y + cover. The 40 pixels on each side make sure no crystal edge shows beside it.
    cv::rectangle(frame, cv::Rect(node.box.x - 40, node.box.y - 60, node.box.width + 80, 60 + cover),
                  cv::Scalar(60, 50, 45), cv::FILLED);
    const auto nodes = detector.detect(frame);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].status, NodeStatus::BOS) << nodes[0].gem_score;
    // The blob must start at the first uncovered row.
    EXPECT_EQ(nodes[0].blob.y, node.box.y + cover);
}

TEST_F(GemScenes, NothingRedOrRedOnlyUnderTheScreenFurniture) {
    cv::Mat frame = ground(Ground::Grass, 51);
    // The bare ground is checked first; otherwise an empty result after drawing would not show
    // that the excluded areas did the work.
    EXPECT_TRUE(detector.detect(frame).empty());
    draw_gem_node(frame, {250, 60}, S::Free);     // under the profile block
    draw_gem_node(frame, {1300, 850}, S::Taken);  // under the buttons
    EXPECT_TRUE(detector.detect(frame).empty());
}

TEST_F(GemScenes, BuiltInTemplates) {
    const auto& tpls = detector.gem_templates();
    // Stops here on a wrong count, since the loop below uses the same index for the expected list.
    ASSERT_EQ(tpls.size(), 4u);
    const struct {
        const char* name;
        // The order matters too: full pictures first, then their lower halves with the same width
        // and the height halved and rounded up, 57 to 29 and 59 to 30.
        cv::Size size;
    } expected[] = {
        {"gem_gece", {68, 57}}, {"gem_gunduz", {81, 59}}, {"gem_gece_alt", {68, 29}}, {"gem_gunduz_alt", {81, 30}}};
    for (size_t i = 0; i < tpls.size(); ++i) {
        EXPECT_EQ(tpls[i].name, expected[i].name);
        EXPECT_EQ(tpls[i].size(), expected[i].size);
        double lo = 0, hi = 0;
        // Works on one channel only, so this also relies on the loaded templates being
        // single-channel, though the files are colour. A nearly flat template would have no
        // pattern to match.
        cv::minMaxLoc(tpls[i].image, &lo, &hi);
        EXPECT_GT(hi - lo, 40.0) << tpls[i].name << " is flat";
    }
    // Nothing else lies in the two folders; every file is a colour PNG.
    const auto data = std::filesystem::path(ZELTO_SOURCE_DIR) / "data" / "templates";
    const std::pair<const char*, std::set<std::string>> folders[] = {
        {"gems", {".gitkeep", "gem_gece.png", "gem_gunduz.png"}}, {"markers", {"kazma.png"}}};
    for (const auto& [folder, names] : folders) {
        // The whole sets are compared, so a file added to or removed from either folder has to be
        // entered above as well.
        std::set<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(data / folder)) {
            found.insert(e.path().filename().string());
            if (e.path().extension() == ".png") {
                // Read unchanged, because the usual colour mode would turn a grey or alpha PNG
                // into three channels and hide the difference.
                EXPECT_EQ(read_image(e.path(), cv::IMREAD_UNCHANGED).type(), CV_8UC3) << e.path();
            }
        }
        EXPECT_EQ(found, names) << folder;
    }
    EXPECT_EQ(detector.pickaxe().name, "kazma");
    EXPECT_EQ(detector.pickaxe().size(), cv::Size(30, 30));
    // The settings of the built-in configuration.
    EXPECT_EQ(detector.red(), (HsvRange{165, 8, 100, 255, 45, 255}));
    // These values pin the built-in settings exactly, thresholds included, so tuning the
    // configuration means changing them here.
    EXPECT_EQ(detector.exclude().size(), 10u);
    EXPECT_EQ(detector.min_area(), 800);
    EXPECT_EQ(detector.merge_px(), 9);
    EXPECT_EQ(detector.verify_threshold(), 0.45);
    EXPECT_EQ(detector.pad_px(), 20);
    EXPECT_EQ(detector.pickaxe_threshold(), 0.56);
    EXPECT_EQ(detector.pickaxe_above_px(), 40);
    EXPECT_EQ(detector.min_median_s(), 150.0);
    EXPECT_EQ(detector.max_median_s(), 215.0);
    EXPECT_TRUE(detector.march().has_value());
}

TEST_F(GemScenes, BuiltInCopiesNeedNoDiskFile) {
    // The program folder holds no templates/ on disk: these come from the table.
    const auto path = core::project_root() / "templates" / "gems" / "gem_gunduz.png";
    // With a file on disk the read below could succeed without the built-in copy and would prove
    // nothing.
    ASSERT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(read_image(path).size(), cv::Size(81, 59));
}

TEST_F(GemScenes, ConfigurationFaults) {
    // Works on its own copy of the settings. A missing key has to be an error and not silently
    // become a default.
    auto missing = default_config_json();
    missing["vision"]["gem_blob"].erase("merge_px");
    EXPECT_THROW(GemDetector::from_config(core::Config(missing, "config.json")), ConfigError);

    // The folder starts out empty, so the gems folder is reported first. The built-in copies don't
    // stand in for a folder named in the settings.
    TempDir dir;
    auto elsewhere = default_config_json();
    elsewhere["vision"]["templates_dir"] = dir.path().string();
    try {
        GemDetector::from_config(core::Config(elsewhere, "config.json"));
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Sablon yok: " + (dir.path() / "gems").string());
    }
    // Gems there but no pickaxe.
    write_image(dir / "gems" / "g.png", cv::Mat(20, 20, CV_8UC3, cv::Scalar(1, 2, 3)));
    // With a gem template in place, loading gets one step further and stops at the missing
    // pickaxe, so the message now names that file.
    try {
        GemDetector::from_config(core::Config(elsewhere, "config.json"));
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Resim bulunamadi: " + (dir.path() / "markers" / "kazma.png").string());
    }
}

TEST_F(GemScenes, SmallLayoutScaledUp) {
    // The game drawn at 1280 x 720 and scaled up to the reference frame, as the
    // bot does with every grab in the small layout.
    cv::Mat frame = ground(Ground::Grass, 61);
    // The boxes are taken at 1600 x 900 and stay valid, because the frame is scaled down by 1.25
    // and back up to the same size. Only the detail lost on the way is left for the detector to
    // cope with.
    const auto drawn = draw(frame, EVERY_STATUS);
    cv::Mat small, scaled;
    cv::resize(frame, small, cv::Size(1280, 720), 0, 0, cv::INTER_AREA);
    cv::resize(small, scaled, cv::Size(1600, 900), 0, 0, cv::INTER_CUBIC);
    expect_found(scaled, drawn, "kucuk duzen");
}
