// The text and digit readers on one core, each on a 1600 x 900 reference frame:
// map coordinates in both reading profiles (the small profile fits the frame to
// 1280 x 720 first), the troop counter, the small-layout box reader, a teleport
// field and the region band.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "support/scene.hpp"
#include "support/scene_text.hpp"
#include "support/test_config.hpp"
#include "vision/box_coords.hpp"
#include "vision/field_digits.hpp"
#include "vision/glyph_reader.hpp"
#include "vision/region_band.hpp"

namespace {

using namespace zelto;
using testing::SceneLayout;

// The configuration is made on the first call and then shared by reference until exit. That first
// call also sets OpenCV to one thread; each benchmark here calls cfg() before its loop, so the
// setting is in place whichever of them runs first.
const core::Config& cfg() {
    static const core::Config c = [] {
        cv::setNumThreads(1);
        return testing::test_config();
    }();
    return c;
}

testing::Scene map_scene() {
    testing::Scene s;
    // The text and the camera name the same point, so the coordinates shown agree with the map
    // drawn under them.
    s.coords = testing::coord_text(1187, 1094);
    s.camera = {1187, 1094};
    return s;
}

void BM_ReadMapCoords900(benchmark::State& state) {
    const auto reader = vision::GlyphReader::from_config(cfg(), "900");
    const cv::Mat frame = testing::reference_frame(map_scene());
    if (!reader.read_map_coords(frame)) state.SkipWithError("no reading");
    for (auto _ : state) benchmark::DoNotOptimize(reader.read_map_coords(frame));
}
BENCHMARK(BM_ReadMapCoords900)->Unit(benchmark::kMillisecond);

void BM_ReadMapCoords720(benchmark::State& state) {
    const auto reader = vision::GlyphReader::from_config(cfg(), "720");
    const cv::Mat frame = testing::reference_frame(map_scene(), SceneLayout::small);
    if (!reader.read_map_coords(frame)) state.SkipWithError("no reading");
    // The fit from 1600 x 900 to 1280 x 720, a factor of 0.8, happens inside the reader, so it is
    // part of the time here and not in the 900 profile.
    for (auto _ : state) benchmark::DoNotOptimize(reader.read_map_coords(frame));
}
BENCHMARK(BM_ReadMapCoords720)->Unit(benchmark::kMillisecond);

void BM_TroopsFull(benchmark::State& state) {
    const auto reader = vision::GlyphReader::from_config(cfg(), "900");
    testing::Scene s = map_scene();
    s.add(testing::troop_counter(3, 5));
    const cv::Mat frame = testing::reference_frame(s);
    // 3 of 5 troops is not full, so the right answer is false. An empty optional also compares
    // unequal to false, so a counter that could not be read would be an error just as a wrong true
    // is.
    if (reader.troops_full(frame) != false) state.SkipWithError("counter misread");
    for (auto _ : state) benchmark::DoNotOptimize(reader.troops_full(frame));
}
BENCHMARK(BM_TroopsFull)->Unit(benchmark::kMillisecond);

void BM_BoxReaderRead(benchmark::State& state) {
    // value() throws if the configuration yields no reader, so nothing is timed with an empty one.
    const auto reader = vision::BoxReader::from_config(cfg()).value();
    testing::Scene s = map_scene();
    s.add(testing::node_box()).add(testing::box_coords(1187, 1094));
    // Rendered in two steps because the result is needed twice: for its frame, and for the place
    // where the label was drawn.
    const auto rendered = testing::render(s, SceneLayout::small);
    const cv::Mat frame = testing::to_reference(rendered.frame);
    const cv::Rect a = rendered.where("kaynak_noktasi").value();
    // The anchor is filled in by hand from the drawn rectangle, with a fixed score of 0.9, so
    // finding the label is not part of the time.
    const vision::Match anchor{"kaynak_noktasi", 0.9, a.x, a.y, a.width, a.height};
    if (!reader.read(frame, anchor)) state.SkipWithError("no reading");
    for (auto _ : state) benchmark::DoNotOptimize(reader.read(frame, anchor));
}
BENCHMARK(BM_BoxReaderRead)->Unit(benchmark::kMillisecond);

void BM_FieldReaderRead(benchmark::State& state) {
    const auto reader = vision::FieldReader::from_config(cfg()).value();
    // One point serves both to draw the field and to read it; moving only one of the two would
    // have the reader look beside the field.
    const cv::Point center(812, 286);
    testing::Scene s = map_scene();
    s.add(testing::teleport_field(center, "1187", true));
    const cv::Mat frame = testing::reference_frame(s);
    if (!reader.read(frame, center)) state.SkipWithError("no reading");
    for (auto _ : state) benchmark::DoNotOptimize(reader.read(frame, center));
}
BENCHMARK(BM_FieldReaderRead)->Unit(benchmark::kMillisecond);

void BM_RegionBandVisible(benchmark::State& state) {
    const auto band = vision::RegionBand::from_config(cfg());
    testing::Scene s = map_scene();
    s.add(testing::region_banner());
    const cv::Mat frame = testing::reference_frame(s);
    // This look before the loop makes sure the banner is found, so the time is that of a positive
    // answer.
    if (!band.visible(frame)) state.SkipWithError("banner not seen");
    for (auto _ : state) benchmark::DoNotOptimize(band.visible(frame));
}
BENCHMARK(BM_RegionBandVisible)->Unit(benchmark::kMillisecond);

}  // namespace
