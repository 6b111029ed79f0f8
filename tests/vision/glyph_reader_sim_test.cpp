// The glyph reader on rendered map screens: the coordinate line of both reading
// profiles, info-box coordinates and the troop counter, on other scenes than the
// ones the templates were cut from.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support/scene.hpp"
#include "support/scene_text.hpp"
#include "support/test_config.hpp"
#include "vision/box_coords.hpp"
#include "vision/glyph_reader.hpp"

namespace zelto::core {
// GoogleTest finds this printer through the namespace of MapPos, so it has to stay in zelto::core.
// The same inline function stands in glyph_parts.hpp, and the two bodies must stay identical if
// both are linked into one program.
inline void PrintTo(const MapPos& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace zelto::core

namespace zelto::vision {
namespace {

using testing::SceneLayout;

// Loaded on the first call and kept until the program ends, so references to it stay valid.
const core::Config& glyph_config() {
    static const core::Config c = testing::test_config();
    return c;
}

// Both readers are built on the first call, whichever profile is asked for. Any name other than
// "900" gives the small profile, and layout_of follows the same rule so that reader and layout
// match.
const GlyphReader& reader(const std::string& profile) {
    static const GlyphReader r900 = GlyphReader::from_config(glyph_config(), "900");
    static const GlyphReader r720 = GlyphReader::from_config(glyph_config(), "720");
    return profile == "900" ? r900 : r720;
}

SceneLayout layout_of(const std::string& profile) {
    return profile == "900" ? SceneLayout::normal : SceneLayout::small;
}

// The text and the camera are set from the same position but are separate fields, so a test can
// replace the text and leave the rest of the scene alone.
testing::Scene map_scene(int x, int y, unsigned seed = 3) {
    testing::Scene s;
    s.coords = testing::coord_text(x, y);
    s.camera = {double(x), double(y)};
    s.seed = seed;
    return s;
}

// Each test of this suite runs once per profile, with the profile's name as its parameter.
class MapCoords : public ::testing::TestWithParam<std::string> {};

TEST_P(MapCoords, ReadsSamplesAcrossTheMap) {
    const std::string profile = GetParam();
    // The samples hold the four corners of the map, numbers of one to four digits, and pairs whose
    // two numbers differ in length, which moves the Y part along the line.
    const std::vector<MapPos> samples = {{0, 0},      {1200, 1200}, {0, 1200},   {1200, 0},  {5, 7},      {10, 100},
                                         {99, 1},     {612, 340},   {1111, 808}, {47, 1199}, {300, 905},  {786, 23},
                                         {1000, 10},  {432, 567},   {890, 12},   {1, 1},     {268, 1043}, {1159, 376},
                                         {704, 1088}, {53, 690},    {921, 921},  {160, 460}, {1200, 77},  {385, 1200}};
    unsigned seed = 11;
    for (const auto& p : samples) {
        testing::Scene s = map_scene(p.x, p.y, seed++);
        // The seed has already been raised here, so the first scene sees 12 and is a night scene,
        // as is every third one after it.
        s.night = seed % 3 == 0;
        const auto got = reader(profile).read_map_coords(testing::reference_frame(s, layout_of(profile)));
        // The assertion has to come first, since the next line dereferences the reading.
        ASSERT_TRUE(got.has_value()) << profile << " " << p.x << "," << p.y;
        EXPECT_EQ(*got, p) << profile;
    }
}

TEST_P(MapCoords, NoiseAndOnePixelShifts) {
    const std::string profile = GetParam();
    // One pixel of the client area: 1.25 reference pixels in the small layout.
    const double px = profile == "900" ? 1.0 : 1.25;
    const std::vector<cv::Point2d> shifts = {{px, 0}, {0, px}, {-px, 0}, {-px, -px}, {0, 0}};
    int k = 0;
    for (const auto& shift : shifts) {
        // Position, scene seed and noise seed all change with the shift, so no two rounds share a
        // picture. The last round, k = 4, is at 748, 823 and still on the map.
        testing::Scene s = map_scene(600 + 37 * k, 419 + 101 * k, 40 + k);
        s.shift = shift;
        s.noise_sigma = 5.0;
        s.noise_seed = 9 + k;
        ++k;
        // The counter was raised just above, so k - 1 is the round that was drawn.
        EXPECT_EQ(reader(profile).read_map_coords(testing::reference_frame(s, layout_of(profile))),
                  (MapPos{600 + 37 * (k - 1), 419 + 101 * (k - 1)}))
            << profile << " shift " << shift;
    }
}

TEST_P(MapCoords, NothingWhenTheTextOrTheMagnifierIsCovered) {
    const std::string profile = GetParam();
    // The scene is taken by value, so each reading works on its own copy.
    const auto read = [&](testing::Scene s) {
        return reader(profile).read_map_coords(testing::reference_frame(s, layout_of(profile)));
    };
    testing::Scene base = map_scene(1024, 768);
    // The uncovered scene has to read first; otherwise the empty results below would prove nothing
    // about the covers.
    ASSERT_TRUE(read(base).has_value());

    // A dialog's corner over the Y digits, the magnifier hidden, a notification
    // over the whole line.
    for (const cv::Rect cover : {cv::Rect(300, 0, 120, 40), cv::Rect(330, 0, 100, 40), cv::Rect(200, 0, 260, 40)}) {
        testing::Scene s = base;
        s.add(testing::cover(cover, cv::Scalar(60, 80, 100)));
        EXPECT_EQ(read(s), std::nullopt) << profile << " " << cover;
    }
    testing::Scene card = base;
    card.add(testing::popup_card({250, 0, 300, 60}));
    EXPECT_EQ(read(card), std::nullopt);
}

TEST_P(MapCoords, OtherTextInTheStripIsNoReading) {
    const std::string profile = GetParam();
    // Only the text is replaced; the ground stays that of 500, 500. A refusal is therefore due to
    // the text.
    const auto read = [&](const std::string& text) {
        testing::Scene s = map_scene(500, 500);
        s.coords = text;
        return reader(profile).read_map_coords(testing::reference_frame(s, layout_of(profile)));
    };
    EXPECT_EQ(read("X:1201 Y:5"), std::nullopt);   // off the map
    EXPECT_EQ(read("X:05 Y:5"), std::nullopt);     // leading zero
    EXPECT_EQ(read("X:12345 Y:5"), std::nullopt);  // five digits
    EXPECT_EQ(read("Y:12 X:34"), std::nullopt);
    EXPECT_EQ(read("X:12"), std::nullopt);
    EXPECT_EQ(read("#C X:12 Y:34"), (MapPos{12, 34}));  // text before "X:" is passed over
    // No coordinate line at all (the city has none).
    testing::Scene city = map_scene(500, 500);
    city.backdrop = testing::Backdrop::city;
    EXPECT_EQ(reader(profile).read_map_coords(testing::reference_frame(city, layout_of(profile))), std::nullopt);
}

TEST_P(MapCoords, MagnifierGapBounds) {
    const std::string profile = GetParam();
    const GlyphReader& r = reader(profile);
    const auto& st = r.line().settings();
    // A frame of the profile's own size, so that columns are those of the fitted frame.
    const cv::Mat frame = testing::render(map_scene(612, 340), layout_of(profile)).frame;
    const auto mag = r.line().magnifier_x(FittedFrame(frame, std::nullopt));
    ASSERT_TRUE(mag);
    const auto parsed = parse_xy(r.classifier(), r.classifier().parts_at(frame(st.coord_roi)));
    ASSERT_TRUE(parsed);
    // The parser counts columns from the left edge of the coordinate region, so the region's x is
    // added to get a frame column.
    const int end = st.coord_roi.x + parsed->last_right;
    const int tw = st.magnifier->size().width;
    const cv::Rect rows(0, st.mag_roi->y, 1, st.mag_roi->height);
    // The patch takes one column of surroundings on each side of the magnifier, hence the start at
    // -1 and the width of tw + 2.
    const cv::Mat patch = frame(cv::Rect(*mag - 1, rows.y, tw + 2, rows.height)).clone();
    // The fill colour is the mean of a small area just right of the magnifier, so the erased
    // places blend into the strip.
    const cv::Scalar ground = cv::mean(frame(cv::Rect(*mag + tw + 2, rows.y + 4, 6, 20)));
    const auto [lo, hi] = st.mag_gap;
    // The cases are one below the lower bound, both bounds, the middle, one above the upper bound,
    // and a magnifier on the wrong side of the text's end.
    for (const int gap : {lo - 1, lo, (lo + hi) / 2, hi, hi + 1, -3}) {
        cv::Mat moved = frame.clone();
        // The original magnifier is removed first, or it would still be found at its old and valid
        // distance.
        moved(cv::Rect(*mag - 1, rows.y, tw + 2, rows.height)).setTo(ground);
        // For a negative gap the cleared place starts at the text's end, as the max keeps it from
        // reaching back over the digits.
        moved(cv::Rect(end + std::max(gap, 1) - 1, rows.y, tw + 2, rows.height)).setTo(ground);
        if (gap > 0)
            patch.copyTo(moved(cv::Rect(end + gap - 1, rows.y, tw + 2, rows.height)));
        else
            patch.copyTo(moved(cv::Rect(end + gap - 1 - tw, rows.y, tw + 2, rows.height)));  // left of the text's end
        // Both bounds belong to the allowed range.
        const bool inside = lo <= gap && gap <= hi;
        EXPECT_EQ(r.read_map_coords(moved).has_value(), inside) << profile << " gap " << gap;
    }
}

// GoogleTest joins suites and parameters at start-up, so the troop counter test further down also
// runs for both profiles.
INSTANTIATE_TEST_SUITE_P(Profiles, MapCoords, ::testing::Values("900", "720"));

TEST(MapCoordsProfiles, TheSmallProfileFitsAnyWidthOnce) {
    const cv::Mat small = testing::render(map_scene(321, 654), SceneLayout::small).frame;  // 1280 x 720 as grabbed
    // The frame goes in at its own 1280 by 720 size, without being scaled to the reference size
    // first.
    EXPECT_EQ(reader("720").read_map_coords(small), (MapPos{321, 654}));
    // The normal profile on the small layout's frame finds nothing where it looks.
    EXPECT_EQ(reader("900").read_map_coords(testing::to_reference(small)), std::nullopt);
}

TEST(MapCoordsProfiles, ConsensusOfSeveralFrames) {
    std::vector<MapReading> readings;
    for (unsigned k = 0; k < 3; ++k) {
        testing::Scene s = map_scene(612, 340);
        s.noise_sigma = 4.0;
        // The scene is the same each time and only the noise differs, as in several grabs of a map
        // that stands still.
        s.noise_seed = 20 + k;
        readings.push_back(reader("900").read_map_coords(testing::reference_frame(s)));
    }
    EXPECT_EQ(agree(readings), (MapPos{612, 340}));
    // Three readings against one still give nothing, so all have to be equal and a majority is not
    // enough.
    readings.push_back(reader("900").read_map_coords(testing::reference_frame(map_scene(612, 341))));
    EXPECT_EQ(agree(readings), std::nullopt);
}

// ---- Info boxes ----------------------------------------------------------------------

Match anchor_of(const testing::Rendered& r, const char* name) {
    const cv::Rect a = r.where(name).value();
    return Match{name, 0.97, a.x, a.y, a.width, a.height};
}

const BoxReader& box_reader() {
    // value() throws if the configuration yields no box reader, which fails the tests that need
    // it.
    static const BoxReader b = BoxReader::from_config(glyph_config()).value();
    return b;
}

// The position is the one written in the box; the map's own coordinate line shows another.
struct BoxCase {
    std::string language;
    bool city;
    MapPos pos;
};

TEST(BoxCoords, NormalLayoutReadsNodeAndCityBoxes) {
    const std::vector<BoxCase> cases = {{"tr", false, {612, 340}}, {"en", false, {0, 1200}},
                                        {"tr", true, {1200, 5}},   {"en", true, {77, 908}},
                                        {"tr", false, {1034, 26}}, {"en", false, {459, 1181}}};
    for (const auto& c : cases) {
        // The map line says 500, 500, which none of the cases uses, so a reader that took the
        // wrong text would be caught.
        testing::Scene s = map_scene(500, 500);
        s.language = c.language;
        s.add(c.city ? testing::own_city_box() : testing::node_box()).add(testing::box_coords(c.pos.x, c.pos.y));
        const auto r = testing::render(s);
        EXPECT_EQ(reader("900").read_box_coords(r.frame, anchor_of(r, c.city ? "sehir_etiket" : "kaynak_noktasi")),
                  c.pos)
            << c.language << " " << c.city;
    }
}

TEST(BoxCoords, SmallLayoutGoesThroughTheBoxReader) {
    // The box reader is handed over as a shared pointer to a copy, so this reader does not depend
    // on the static one.
    const GlyphReader r = GlyphReader::from_config(glyph_config(), "720")
                              .with_box_reader(std::make_shared<const BoxReader>(box_reader()));
    const std::vector<BoxCase> cases = {{"tr", false, {612, 340}},
                                        {"en", true, {1200, 1200}},
                                        {"tr", true, {0, 0}},
                                        {"en", false, {98, 1076}},
                                        {"tr", false, {305, 47}}};
    for (const auto& c : cases) {
        testing::Scene s = map_scene(500, 500);
        s.language = c.language;
        s.add(c.city ? testing::own_city_box() : testing::node_box()).add(testing::box_coords(c.pos.x, c.pos.y));
        const auto rendered = testing::render(s, SceneLayout::small);
        const cv::Mat frame = testing::to_reference(rendered.frame);
        // The anchor comes from the small rendering but is used on the frame scaled to reference
        // size, so its rectangle has to be in reference pixels.
        const Match a = anchor_of(rendered, c.city ? "sehir_etiket" : "kaynak_noktasi");
        EXPECT_EQ(r.read_box_coords(frame, a), c.pos) << c.language << " " << c.city;
        // The direct call has to give the same answer, which tells a fault in the box reader from
        // one in the way it is called.
        EXPECT_EQ(box_reader().read(frame, a), c.pos);
    }
}

TEST(BoxCoords, TheBoxReaderGivesOnlyPositionsOnTheMap) {
    // Each axis goes one past 1200 by itself, then come both far off, a leading zero, and a stray
    // colon after an otherwise valid text.
    for (const std::string text : {"X:1201 Y:5", "X:5 Y:1201", "X:9999 Y:9999", "X:05 Y:5", "X:5 Y:5:"}) {
        testing::Scene s = map_scene(500, 500);
        s.add(testing::node_box()).add(testing::box_text(text));
        const auto rendered = testing::render(s, SceneLayout::small);
        EXPECT_EQ(box_reader().read(testing::to_reference(rendered.frame), anchor_of(rendered, "kaynak_noktasi")),
                  std::nullopt)
            << text;
    }
}

TEST(BoxCoords, CoveredTextOrFarAnchorGivesNothing) {
    for (const auto layout : {SceneLayout::normal, SceneLayout::small}) {
        testing::Scene s = map_scene(500, 500);
        s.add(testing::node_box()).add(testing::box_coords(612, 340));
        testing::Scene covered = s;
        // A notification card over the label's line.
        covered.add(testing::popup_card({700, 230, 300, 60}));
        const auto r = testing::render(covered, layout);
        const cv::Mat frame = testing::to_reference(r.frame);
        const Match a = anchor_of(r, "kaynak_noktasi");
        GlyphReader g = GlyphReader::from_config(glyph_config(), layout == SceneLayout::normal ? "900" : "720");
        // The small layout is read through the box reader, as in the test above, so the refusal is
        // checked on that same path.
        if (layout == SceneLayout::small) g = g.with_box_reader(std::make_shared<const BoxReader>(box_reader()));
        EXPECT_EQ(g.read_box_coords(frame, a), std::nullopt);
        // An anchor at the frame's right edge leaves no region.
        EXPECT_EQ(g.read_box_coords(frame, Match{"x", 0.9, 1500, 300, 100, 20}), std::nullopt);
        // This anchor ends at column -40 and row -20, so it lies wholly outside the frame, and the
        // result is nothing instead of an exception.
        EXPECT_EQ(g.read_box_coords(frame, Match{"x", 0.9, -50, -30, 10, 10}), std::nullopt);
    }
}

// ---- Troop counter ---------------------------------------------------------------------

TEST_P(MapCoords, TroopCounterFullFreeOrUnsure) {
    const std::string profile = GetParam();
    const auto full = [&](const std::string& text, unsigned seed = 5) {
        testing::Scene s = map_scene(500, 500, seed);
        s.add(testing::troop_text(text));
        return reader(profile).troops_full(testing::reference_frame(s, layout_of(profile)));
    };
    // All 20 counters from 0/1 to 5/5 are tried. The expected value is an optional holding true or
    // false, so a free counter that went unread fails as well.
    for (int m = 1; m <= 5; ++m)
        for (int n = 0; n <= m; ++n)
            EXPECT_EQ(full(std::to_string(n) + "/" + std::to_string(m), 3 + n + m), std::optional<bool>(n == m))
                << profile << " " << n << "/" << m;
    // A second digit beside the compared ones: nothing, never "free".
    EXPECT_EQ(full("10/10"), std::nullopt) << profile;
    EXPECT_EQ(full("9/10"), std::nullopt) << profile;
    EXPECT_EQ(full("10/12"), std::nullopt) << profile;
    // No counter, or one without its slash.
    testing::Scene bare = map_scene(500, 500);
    EXPECT_EQ(reader(profile).troops_full(testing::reference_frame(bare, layout_of(profile))), std::nullopt);
    // Two digits without a slash are no counter, even though both could be read.
    EXPECT_EQ(full("3 5"), std::nullopt);
}

}  // namespace
}  // namespace zelto::vision
