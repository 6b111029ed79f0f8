// A configuration load runs at every session start and after every setting the
// panel saves: inflate the built-in defaults, parse, check the user settings,
// merge. These measure that path and the built-in file reads under it.
#include <benchmark/benchmark.h>

#include "core/config.hpp"
#include "core/resources.hpp"
#include "support/temp_dir.hpp"

using namespace zelto;
using namespace zelto::core;

namespace {

void BM_LoadDefaults(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load_config_with(nullptr, "tr"));
}
BENCHMARK(BM_LoadDefaults)->Unit(benchmark::kMicrosecond);

void BM_LoadWithUserSettings(benchmark::State& state) {
    zelto::testing::TempDir tmp;
    const UserSettings settings(tmp.path());
    settings.save("bot.mode", "izle");
    settings.save("spiral.rings", 5);
    settings.save("manual.points", Json::parse("[[10, 10], [200, 10], [200, 300], [10, 300]]"));
    for (auto _ : state) benchmark::DoNotOptimize(load_config_with(&settings, "tr"));
}
BENCHMARK(BM_LoadWithUserSettings)->Unit(benchmark::kMicrosecond);

void BM_SaveUserSetting(benchmark::State& state) {
    zelto::testing::TempDir tmp;
    const UserSettings settings(tmp.path());
    int i = 0;
    for (auto _ : state) settings.save("nav.tolerance", 1 + (i++ % 4));
}
BENCHMARK(BM_SaveUserSetting)->Unit(benchmark::kMicrosecond);

void BM_ReadBuiltInConfig(benchmark::State& state) {
    const auto path = default_config_path();
    for (auto _ : state) benchmark::DoNotOptimize(resources::read_bytes(path));
}
BENCHMARK(BM_ReadBuiltInConfig)->Unit(benchmark::kMicrosecond);

void BM_GlobBuiltInFolder(benchmark::State& state) {
    const auto folder = project_root() / "templates/glyphs";
    for (auto _ : state) benchmark::DoNotOptimize(resources::glob(folder, "*.png"));
}
BENCHMARK(BM_GlobBuiltInFolder)->Unit(benchmark::kMicrosecond);

}  // namespace
