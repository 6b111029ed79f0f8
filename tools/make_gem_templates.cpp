// Cuts the gem and pickaxe templates out of drawn map scenes, as they would be
// cut out of screenshots of the game:
//   gems/gem_gunduz.png  81 x 59  a free node in daylight
//   gems/gem_gece.png    68 x 57  a free node at night
//   markers/kazma.png    30 x 30  the pickaxe badge of a node being gathered
// Usage: make_gem_templates [templates folder]  (default: data/templates of the source tree)
#include <cstdio>
#include <filesystem>

#include <opencv2/core.hpp>

#include "support/draw_gems.hpp"
#include "vision/crop.hpp"
#include "vision/imageio.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// A w x h cut centred on `center` of a fresh 1600 x 900 scene.
cv::Mat cut(const cv::Mat& scene, cv::Point center, int w, int h) {
    return vision::crop(scene, center.x - w / 2, center.y - h / 2, w, h).clone();
}

cv::Point middle(const cv::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

void save(const std::filesystem::path& path, const cv::Mat& image) {
    vision::write_image(path, image);
    std::printf("%s %dx%d\n", path.string().c_str(), image.cols, image.rows);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path out =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(ZELTO_SOURCE_DIR) / "data" / "templates";

    cv::Mat day(900, 1600, CV_8UC3);
    paint_ground(day, Ground::Grass, 101);
    const DrawnNode free_day = draw_gem_node(day, {800, 450}, GemDrawStatus::Free);
    save(out / "gems" / "gem_gunduz.png", cut(day, middle(free_day.box), 81, 59));

    cv::Mat night(900, 1600, CV_8UC3);
    paint_ground(night, Ground::Night, 202);
    const DrawnNode free_night = draw_gem_node(night, {800, 450}, GemDrawStatus::Free, GemLook{.night = true});
    save(out / "gems" / "gem_gece.png", cut(night, middle(free_night.box), 68, 57));

    cv::Mat taken(900, 1600, CV_8UC3);
    paint_ground(taken, Ground::Grass, 303);
    const DrawnNode gathered = draw_gem_node(taken, {800, 450}, GemDrawStatus::Taken);
    save(out / "markers" / "kazma.png", cut(taken, *gathered.badge, 30, 30));
    return 0;
}
