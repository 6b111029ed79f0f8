// The teleport field reader and the region band on rendered scenes, and every
// reader on frames that hold nothing readable.
#include <gtest/gtest.h>

#include "support/scene.hpp"
#include "support/scene_text.hpp"
#include "support/test_config.hpp"
#include "vision/box_coords.hpp"
#include "vision/field_digits.hpp"
#include "vision/glyph_reader.hpp"
#include "vision/region_band.hpp"

namespace zelto::vision {
namespace {

using testing::SceneLayout;

// Built on the first call and then shared by the tests here, so the configuration is loaded once
// and the returned reference stays valid.
const core::Config& cfg() {
    static const core::Config c = testing::test_config();
    return c;
}

// value() throws if the configuration yields no field reader, so a broken setup fails at once and
// doesn't look like unreadable fields.
const FieldReader& fields() {
    static const FieldReader f = FieldReader::from_config(cfg()).value();
    return f;
}

// Centre of the field in reference frame pixels, used both for drawing it and for telling the
// reader where to look.
const cv::Point kField{812, 286};

// Draws the field and reads it back at the same point, so a wrong result can't come from a
// misplaced centre.
std::optional<std::string> read_field(const std::string& digits, bool caret, SceneLayout layout, cv::Point at = kField,
                                      double noise = 0.0) {
    testing::Scene s;
    s.camera = {700, 300};
    s.add(testing::teleport_field(at, digits, caret));
    s.noise_sigma = noise;
    return fields().read(testing::reference_frame(s, layout), at);
}

TEST(FieldDigits, TypedValuesWithAndWithoutCaret) {
    const std::vector<std::string> values = {"0", "7", "12", "007", "1200", "345", "9081", "66", "518", "24"};
    for (const auto layout : {SceneLayout::normal, SceneLayout::small})
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Even positions in the list get a caret, odd ones don't. The index also moves the
            // field: the last value, k = 9, is drawn at 812 + 27, 286 + 18.
            const bool caret = k % 2 == 0;
            // Other places on the screen than the templates were cut at.
            const cv::Point at = kField + cv::Point(int(k) * 3, int(k) * 2);
            // The result is compared as text, so "007" must keep its leading zeros.
            EXPECT_EQ(read_field(values[k], caret, layout, at), values[k])
                << values[k] << " caret " << caret << " layout " << int(layout);
        }
}

TEST(FieldDigits, NoiseAndShifts) {
    for (const auto layout : {SceneLayout::normal, SceneLayout::small}) {
        EXPECT_EQ(read_field("4096", true, layout, kField, 4.0), "4096");
        // The centre the teleport computes can be a pixel off.
        testing::Scene s;
        // Drawn once at kField; only the point handed to the reader moves in the loop below.
        s.add(testing::teleport_field(kField, "735", false));
        const cv::Mat frame = testing::reference_frame(s, layout);
        for (const cv::Point off : {cv::Point(1, 0), cv::Point(0, 1), cv::Point(-1, -1)})
            EXPECT_EQ(fields().read(frame, kField + off), "735") << off;
    }
}

TEST(FieldDigits, NothingUnlessEveryGlyphIsSure) {
    // The reader must give no value at all when in doubt. A partial result such as "13" for "1X3"
    // would look like a real number to the caller.
    for (const auto layout : {SceneLayout::normal, SceneLayout::small}) {
        EXPECT_EQ(read_field("", false, layout), std::nullopt);
        EXPECT_EQ(read_field("", true, layout), std::nullopt);        // the caret alone
        EXPECT_EQ(read_field("12345", false, layout), std::nullopt);  // more than max_len
        // A glyph that is no digit.
        EXPECT_EQ(read_field("1X3", false, layout), std::nullopt);
    }
    // A field half under a dialog's edge.
    testing::Scene s;
    // The cover spans rows 256 to 280 and the field's centre is at row 286, so it cuts into the
    // field from above and stops short of the centre.
    s.add(testing::teleport_field(kField, "1234", false))
        .add(testing::cover({kField.x - 20, kField.y - 30, 60, 25}, {200, 200, 200}));
    EXPECT_EQ(fields().read(testing::reference_frame(s), kField), std::nullopt);
    // A centre whose region lies outside the frame.
    EXPECT_EQ(fields().read(testing::reference_frame(s), {3000, 3000}), std::nullopt);
}

TEST(RegionBandScenes, BannerSeenOnEveryGround) {
    // Each scene is checked twice, without and with the banner. The first check shows that the
    // ground alone doesn't trigger the band, so the second result is due to the banner.
    const RegionBand band = RegionBand::from_config(cfg());
    for (const auto layout : {SceneLayout::normal, SceneLayout::small})
        for (unsigned seed : {1u, 5u, 9u}) {
            testing::Scene s;
            s.seed = seed;
            s.night = seed == 5;
            // Each seed also looks at another part of the map: seed 1 gives 100, 1010, seed 5
            // gives 500, 650 and seed 9 gives 900, 290.
            s.camera = {100.0 * seed, 1100.0 - 90 * seed};
            EXPECT_FALSE(band.visible(testing::reference_frame(s, layout))) << seed;
            s.add(testing::region_banner());
            const cv::Mat frame = testing::reference_frame(s, layout);
            EXPECT_TRUE(band.visible(frame)) << seed << " " << int(layout);
            // visible() only says yes or no; the measured white share must also lie strictly above
            // the threshold, and the optional is checked first because it is dereferenced next.
            const auto m = band.measure(frame);
            ASSERT_TRUE(m);
            EXPECT_GT(m->white, band.min_white);
        }
}

TEST(RegionBandScenes, DarkDialogWithoutLetteringIsNoBanner) {
    const RegionBand band = RegionBand::from_config(cfg());
    testing::Scene s;
    // A dark strip across the full width, rows 437 to 462, with no white in it. Darkness alone
    // must not be enough.
    s.add(testing::cover({0, 437, 1600, 26}, {20, 20, 20}));
    EXPECT_FALSE(band.visible(testing::reference_frame(s)));
    testing::Scene dialog;
    dialog.add(testing::network_lost());
    EXPECT_FALSE(band.visible(testing::reference_frame(dialog)));
}

TEST(EveryReader, NeverThrowsOnFramesWithoutText) {
    // Both glyph sets run over the same frames, and only the 720 one carries a box reader, so box
    // reading is tried with and without it.
    const GlyphReader r900 = GlyphReader::from_config(cfg(), "900");
    const GlyphReader r720 =
        GlyphReader::from_config(cfg(), "720")
            .with_box_reader(std::make_shared<const BoxReader>(BoxReader::from_config(cfg()).value()));
    const RegionBand band = RegionBand::from_config(cfg());
    cv::Mat noise(900, 1600, CV_8UC3);
    // The upper bound is exclusive, so this fills in values from 0 to 255.
    cv::randu(noise, 0, 256);
    // Besides blank pictures this holds an empty image, a single pixel, one and four channels,
    // floating point pixels and sizes other than 1600 x 900. Each reader has to cope with them
    // before it touches a pixel.
    const std::vector<cv::Mat> frames = {
        cv::Mat(),
        cv::Mat(1, 1, CV_8UC3, cv::Scalar(255, 255, 255)),
        cv::Mat(900, 1600, CV_8UC3, cv::Scalar(0, 0, 0)),
        cv::Mat(900, 1600, CV_8UC3, cv::Scalar(255, 255, 255)),
        cv::Mat(900, 1600, CV_8UC1, cv::Scalar(128)),
        cv::Mat(900, 1600, CV_8UC4, cv::Scalar(10, 200, 30, 255)),
        cv::Mat(900, 1600, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)),
        cv::Mat(720, 1280, CV_8UC3, cv::Scalar(255, 255, 255)),
        cv::Mat(40, 3000, CV_8UC3, cv::Scalar(255, 255, 255)),
        noise,
    };
    // One anchor lies inside a full frame, one runs over the bottom-right corner, one is wholly at
    // negative positions and one has no size.
    const std::vector<Match> anchors = {Match{"kaynak_noktasi", 0.9, 610, 254, 114, 20},
                                        Match{"x", 0.9, 1590, 895, 114, 20}, Match{"x", 0.9, -200, -50, 10, 10},
                                        Match{"x", 0.9, 0, 0, 0, 0}};
    for (const auto& f : frames) {
        for (const GlyphReader* r : {&r900, static_cast<const GlyphReader*>(&r720)}) {
            // The inner check wants an empty result and the outer one wants no exception, so a
            // reader that returns a made-up value fails as well as one that throws.
            EXPECT_NO_THROW(EXPECT_EQ(r->read_map_coords(f), std::nullopt));
            EXPECT_NO_THROW(EXPECT_EQ(r->troops_full(f), std::nullopt));
            for (const auto& a : anchors) EXPECT_NO_THROW(EXPECT_EQ(r->read_box_coords(f, a), std::nullopt));
        }
        // On the small frames this point lies outside the image, while 0, 0 puts the region partly
        // over the top-left corner.
        EXPECT_NO_THROW(EXPECT_EQ(fields().read(f, kField), std::nullopt));
        EXPECT_NO_THROW(EXPECT_EQ(fields().read(f, {0, 0}), std::nullopt));
        EXPECT_NO_THROW(EXPECT_FALSE(band.visible(f)));
    }
}

}  // namespace
}  // namespace zelto::vision
