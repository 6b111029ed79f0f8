// The backdrops (world map, city), the head-up display and the render pass.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>

#include <opencv2/imgproc.hpp>

#include "support/scene.hpp"
#include "support/scene_text.hpp"

namespace zelto::testing {

namespace {

// Map units to reference pixels at the bot's zoom.
constexpr double kPxPerUnitX = 103.0;
constexpr double kPxPerUnitY = 49.0;
constexpr double kMapTop = 1200.0;
constexpr double kFaintGrain = 160.0;
constexpr int kSupersample = 2;

std::uint32_t hash3(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
                      static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL ^
                      (static_cast<std::uint64_t>(seed) + 0x165667B19E3779F9ULL) * 0x27D4EB2F165667C5ULL;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h >> 32);
}

double unit(std::uint32_t h) { return (h & 0xFFFFFF) / double(0xFFFFFF); }

// Smooth noise in [0, 1] anchored to world pixels: lattice values every `cell`
// world pixels, interpolated onto the canvas. `origin` is the world pixel at the
// canvas' top-left corner.
cv::Mat value_noise(cv::Size size, double px, cv::Point2d origin, double cell, std::uint32_t seed) {
    const int i0 = static_cast<int>(std::floor(origin.x / cell)) - 2;
    const int j0 = static_cast<int>(std::floor(origin.y / cell)) - 2;
    const int nx = static_cast<int>(std::ceil(size.width / px / cell)) + 6;
    const int ny = static_cast<int>(std::ceil(size.height / px / cell)) + 6;
    cv::Mat lattice(ny, nx, CV_32F);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) lattice.at<float>(j, i) = static_cast<float>(unit(hash3(i0 + i, j0 + j, seed)));
    const double k = 1.0 / (px * cell);
    cv::Mat m = (cv::Mat_<double>(2, 3) << k, 0, origin.x / cell - i0, 0, k, origin.y / cell - j0);
    cv::Mat out;
    cv::warpAffine(lattice, out, m, size, cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
    return out;
}

// The world pixel at the canvas' top-left corner. Map y grows up the screen, so
// the ground's rows count down from the map's top edge (y = 1200); at the
// default camera (600, 600) both ways agree.
cv::Point2d world_origin(const Canvas& canvas, cv::Point2d camera) {
    const cv::Point2d corner = canvas.to_ref({0.0, 0.0});
    return {camera.x * kPxPerUnitX + corner.x - kRefWidth / 2.0,
            (kMapTop - camera.y) * kPxPerUnitY + corner.y - kRefHeight / 2.0};
}

// Per-pixel mix of two BGR colours by a weight image in [0, 1].
cv::Mat mix(const cv::Mat& weight, const cv::Scalar& a, const cv::Scalar& b) {
    std::vector<cv::Mat> ch(3);
    for (int c = 0; c < 3; ++c) ch[c] = weight * (b[c] - a[c]) + a[c];
    cv::Mat out;
    cv::merge(ch, out);
    return out;
}

}  // namespace

cv::Size client_size(SceneLayout layout) {
    return layout == SceneLayout::small ? cv::Size(1280, 720) : cv::Size(kRefWidth, kRefHeight);
}

// Grass and earth with darker woods: colours kept away from the gem red, the
// march colours and the bright pale tones of popup cards. Drawn at half the
// canvas' resolution and cached, since tests draw many scenes over the same
// stretch of map. The game's ground has detail down to its pixels and no
// smooth spots of a marker's size: its bumps of that size stay faint under a
// grain of single texture pixels, since a smooth light bump as wide as the
// pickaxe badge gives the badge's template a fair match where none is.
static cv::Mat map_texture(cv::Size size, double px, cv::Point2d origin, unsigned seed, bool night) {
    const cv::Mat land = value_noise(size, px, origin, 260.0, seed * 4 + 1);
    const cv::Mat mid = value_noise(size, px, origin, 70.0, seed * 4 + 2);
    const cv::Mat fine = value_noise(size, px, origin, 14.0, seed * 4 + 3);
    const cv::Mat grain = value_noise(size, px, origin, 4.0, seed * 4 + 4);
    cv::Mat out(size, CV_8UC3);
    // The grain is anchored to whole texture pixels of the map, so it moves with the ground.
    const auto gx = static_cast<std::int64_t>(std::lround(origin.x * px));
    const auto gy = static_cast<std::int64_t>(std::lround(origin.y * px));
    const cv::Vec3f grass(62, 132, 96), earth(68, 104, 132), wood(38, 78, 52);
    const float dark = night ? 0.6f : 1.0f;
    for (int y = 0; y < size.height; ++y) {
        const float *l = land.ptr<float>(y), *m = mid.ptr<float>(y), *f = fine.ptr<float>(y), *g = grain.ptr<float>(y);
        auto* o = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < size.width; ++x) {
            const float e = std::clamp(l[x] * 1.6f - 0.35f, 0.0f, 1.0f);
            const float w = std::clamp((m[x] - 0.62f) * 5.0f, 0.0f, 1.0f);
            const cv::Vec3f base = grass * (1.0f - e) + earth * e;
            const auto pixel = static_cast<float>(unit(hash3(gx + x, gy + y, seed * 4 + 5))) - 0.5f;
            const cv::Vec3f c = (base * (1.0f - w) + wood * w) *
                                ((0.86f + 0.22f * m[x] + 0.06f * f[x] + 0.1f * g[x] + 0.3f * pixel) * dark);
            o[x] = cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                             cv::saturate_cast<uchar>(c[2]));
        }
    }
    return out;
}

// map_texture, cached: tests draw many scenes over the same stretch of map.
namespace {
struct TextureKey {
    cv::Size size;
    double px;
    cv::Point2d origin;
    unsigned seed;
    bool night;
    bool operator==(const TextureKey& o) const {
        return size == o.size && px == o.px && origin == o.origin && seed == o.seed && night == o.night;
    }
};
std::mutex texture_lock;
std::deque<std::pair<TextureKey, cv::Mat>> textures;
}  // namespace

static cv::Mat cached_texture(cv::Size size, double px, cv::Point2d origin, unsigned seed, bool night) {
    const TextureKey key{size, px, origin, seed, night};
    {
        std::lock_guard<std::mutex> hold(texture_lock);
        for (const auto& [k, t] : textures)
            if (k == key) return t;
    }
    cv::Mat texture = map_texture(size, px, origin, seed, night);
    std::lock_guard<std::mutex> hold(texture_lock);
    textures.emplace_back(key, texture);
    if (textures.size() > 10) textures.pop_front();
    return texture;
}

void forget_map_textures() {
    std::lock_guard<std::mutex> hold(texture_lock);
    textures.clear();
}

// The ground of a camera that moves every frame (the game world): a window of a
// cached stretch of map much larger than the screen, at whole texture pixels, so
// that a new position costs a crop instead of the noise.
static cv::Mat ground_window(cv::Size half, double tpx, cv::Point2d origin, unsigned seed, bool night) {
    constexpr int kTile = 512;  // texture pixels
    const cv::Point corner(static_cast<int>(std::lround(origin.x * tpx)),
                           static_cast<int>(std::lround(origin.y * tpx)));
    const auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const cv::Point tile(floor_div(corner.x, kTile), floor_div(corner.y, kTile));
    const cv::Mat stretch = cached_texture({kTile + half.width + 2, kTile + half.height + 2}, tpx,
                                           {tile.x * kTile / tpx, tile.y * kTile / tpx}, seed, night);
    return stretch(cv::Rect(corner - tile * kTile, half));
}

void draw_map(Canvas& canvas, cv::Point2d camera, unsigned seed, bool night, bool moving) {
    cv::Mat& img = canvas.image();
    const cv::Point2d origin = world_origin(canvas, camera);
    const cv::Size half(img.cols / 2, img.rows / 2);
    const double tpx = canvas.px() / 2.0;
    const cv::Mat ground =
        moving ? ground_window(half, tpx, origin, seed, night) : cached_texture(half, tpx, origin, seed, night);
    cv::resize(ground, img, img.size(), 0, 0, cv::INTER_LINEAR);
}

// Paved ground with houses on a grid that moves with the camera.
void draw_city(Canvas& canvas, cv::Point2d camera, unsigned seed) {
    cv::Mat& img = canvas.image();
    const cv::Point2d origin = world_origin(canvas, camera);
    const cv::Mat mid = value_noise(img.size(), canvas.px(), origin, 50.0, seed * 7 + 11);
    const cv::Mat fine = value_noise(img.size(), canvas.px(), origin, 6.0, seed * 7 + 12);
    cv::Mat colour = mix(mid, cv::Scalar(92, 118, 128), cv::Scalar(70, 128, 104));
    std::vector<cv::Mat> ch;
    cv::split(colour, ch);
    for (auto& c : ch) c = c.mul(0.85 + 0.25 * fine);
    cv::merge(ch, colour);
    colour.convertTo(img, CV_8UC3);
    const double cell = 150.0;
    const int i0 = static_cast<int>(std::floor(origin.x / cell)) - 1,
              j0 = static_cast<int>(std::floor(origin.y / cell)) - 1;
    for (int j = j0; j < j0 + kRefHeight / cell + 3; ++j)
        for (int i = i0; i < i0 + kRefWidth / cell + 3; ++i) {
            const std::uint32_t h = hash3(i, j, seed + 99);
            if (unit(h) < 0.35) continue;
            const double x = i * cell - origin.x + 20 + (h % 40), y = j * cell - origin.y + 30 + ((h >> 8) % 40);
            const double w = 60 + (h >> 16) % 40, hgt = 45 + (h >> 20) % 30;
            canvas.fill({x, y, w, hgt}, cv::Scalar(120, 150, 170));
            canvas.polygon({{x - 6, y}, {x + w / 2, y - 28}, {x + w + 6, y}}, cv::Scalar(40, 60, 120));
            canvas.fill({x + w / 2 - 8, y + hgt - 22, 16, 22}, cv::Scalar(40, 50, 60));
        }
}

void draw_hud(Canvas& c, const Scene& scene) {
    const cv::Scalar panel(44, 36, 30), gold(60, 170, 215), pale(225, 225, 215);
    // Profile: portrait, power line, VIP badge.
    c.blend({0, 0, 430, 118}, panel, 0.55);
    c.disc({62, 60}, 50, cv::Scalar(70, 52, 40));
    c.ring({62, 60}, 50, gold, 4);
    c.disc({62, 48}, 20, cv::Scalar(150, 175, 205));
    c.ellipse({62, 92}, {30, 16}, cv::Scalar(120, 80, 60));
    c.text("128.450.210", {128, 44, 160, 22}, {cv::FONT_HERSHEY_SIMPLEX, pale, 1.4, 12, false});
    c.text(c.say("Vali Zelto", "Governor Zelto"), {128, 72, 180, 22}, {cv::FONT_HERSHEY_SIMPLEX, gold, 1.4, 12, false});
    if (scene.vip) {
        const cv::Rect badge(104, 90, 26, 15);
        c.vgradient(badge, cv::Scalar(40, 200, 245), cv::Scalar(20, 110, 170));
        c.border(badge, cv::Scalar(20, 40, 80), 1.2);
        c.text("V9", {104.0, 90.0, 26.0, 15.0}, {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(30, 20, 70), 1.6, 8.5, true});
        c.place("hud_vip", badge);
    }
    // Coordinates strip (the readers draw the text into it) with its magnifier.
    if (scene.backdrop != Backdrop::city) {
        c.blend({222, 4, 190, 28}, cv::Scalar(20, 20, 20), 0.55);
        cv::Point2d at = scene.magnifier;
        if (scene.coords) at.x = draw_coord_line(c, *scene.coords);
        const cv::Rect mag(static_cast<int>(at.x), static_cast<int>(at.y), 18, 16);
        // Gold, so that the light-text mask of the coordinates never takes it for a character;
        // a faint one fades into the strip.
        if (scene.magnifier_alpha > 0) {
            const double a = std::min(scene.magnifier_alpha, 1.0);
            const cv::Scalar ink = gold * a + cv::Scalar(30, 30, 30) * (1.0 - a);
            c.ring({mag.x + 7.0, mag.y + 7.0}, 5.0, ink, 2.0);
            c.line({mag.x + 11.0, mag.y + 11.0}, {mag.x + 16.5, mag.y + 15.0}, ink, 2.6);
            if (a < 1.0) {
                // Faint: washed out and grainy, as the game draws it over a busy map.
                const cv::Rect box = c.to_image(cv::Rect2d(mag)) & cv::Rect(0, 0, c.image().cols, c.image().rows);
                cv::Mat noise(box.size(), CV_16SC3), wide;
                cv::RNG rng(0x6d61);
                rng.fill(noise, cv::RNG::NORMAL, 0.0, (1.0 - a) * kFaintGrain);
                c.image()(box).convertTo(wide, CV_16SC3);
                wide += noise;
                wide.convertTo(c.image()(box), CV_8UC3);
            }
            c.place("buyutec", mag);
        }
    }
    // Left menu and quest panel, one under the other as the game draws them: a
    // strip of map between two dark panels would read as a box's label.
    c.blend({0, 135, 112, 120}, panel, 0.6);
    for (int k = 0; k < 3; ++k) c.disc({56, 160.0 + k * 36}, 14, cv::Scalar(90, 120, 150));
    c.blend({0, 255, 200, 203}, panel, 0.5);
    for (int k = 0; k < 4; ++k)
        c.text(c.say("Gorev", "Quest"), {10, 272.0 + k * 44, 120, 20},
               {cv::FONT_HERSHEY_SIMPLEX, pale, 1.2, 10, false});
    // Resources bar and event icons.
    c.blend({944, 0, 656, 42}, panel, 0.75);
    for (int k = 0; k < 5; ++k) {
        c.disc({972.0 + k * 128, 21}, 13, cv::Scalar(40.0 + 30 * k, 150, 200.0 - 25 * k));
        c.text("12.5M", {990.0 + k * 128, 10, 90, 22}, {cv::FONT_HERSHEY_SIMPLEX, pale, 1.3, 11, false});
    }
    for (int k = 0; k < 5; ++k) {
        c.disc({1250.0 + k * 72, 88}, 28, cv::Scalar(50.0 + 25 * k, 80, 110));
        c.ring({1250.0 + k * 72, 88}, 28, gold, 2.5);
    }
    // Troop list on the right.
    c.blend({1500, 130, 100, 388}, panel, 0.6);
    for (int k = 0; k < 5; ++k) c.fill({1512, 160.0 + k * 68, 76, 54}, cv::Scalar(70, 60, 52));
    // Bottom-left filter, chat strip and the Space button.
    c.blend({0, 692, 404, 90}, panel, 0.5);
    for (int k = 0; k < 5; ++k) c.disc({40.0 + k * 78, 737}, 24, cv::Scalar(80, 95, 110));
    c.blend({92, 846, 384, 48}, cv::Scalar(25, 25, 25), 0.6);
    c.place("sohbet_seridi", {92, 846, 384, 48});  // the chat strip: a click opens the chat
    c.text(c.say("[ZLT] Oyuncu: selam herkese", "[ZLT] Player: hello everyone"), {100, 852, 360, 18},
           {cv::FONT_HERSHEY_SIMPLEX, pale, 1.2, 10, false});
    c.text(c.say("[ZLT] Lider: toplama basladi", "[ZLT] Leader: gathering now"), {100, 872, 360, 18},
           {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(150, 210, 230), 1.2, 10, false});
    if (scene.space) {
        const Backdrop look =
            scene.space_look.value_or(scene.backdrop == Backdrop::city ? Backdrop::city : Backdrop::map);
        const cv::Point2d o(52, 850);
        c.disc(o, 28, cv::Scalar(40, 90, 150));
        c.ring(o, 26.5, gold, 3);
        if (look == Backdrop::city) {
            // Map icon: a folded sheet with a route.
            c.disc(o, 24, cv::Scalar(150, 110, 40));
            c.polygon({{34, 836}, {46, 832}, {58, 838}, {70, 833}, {70, 864}, {58, 869}, {46, 863}, {34, 868}},
                      cv::Scalar(150, 215, 235));
            c.line({46, 832}, {46, 863}, cv::Scalar(60, 90, 120), 2);
            c.line({58, 838}, {58, 869}, cv::Scalar(60, 90, 120), 2);
            c.line({38, 860}, {52, 846}, cv::Scalar(40, 40, 200), 2.5);
            c.line({52, 846}, {66, 842}, cv::Scalar(40, 40, 200), 2.5);
        } else {
            // Castle icon: walls and three towers.
            c.disc(o, 24, cv::Scalar(70, 45, 30));
            const cv::Scalar wall(205, 220, 230);
            c.fill({36, 848, 32, 18}, wall);
            c.fill({34, 836, 9, 30}, wall);
            c.fill({61, 836, 9, 30}, wall);
            c.fill({47, 830, 10, 22}, wall);
            c.polygon({{45, 831}, {52, 820}, {59, 831}}, cv::Scalar(60, 60, 190));
            c.fill({48, 856, 8, 10}, cv::Scalar(40, 40, 40));
        }
        c.place(look == Backdrop::city ? "space_sehir" : "space_harita", {24, 822, 56, 56});
    }
    // Bottom-right buttons.
    c.blend({1088, 800, 512, 100}, panel, 0.5);
    for (int k = 0; k < 6; ++k) {
        c.fill({1100.0 + k * 82, 812, 66, 66}, cv::Scalar(60, 75, 95));
        c.border({1100.0 + k * 82, 812, 66, 66}, gold, 2);
    }
    for (int k = 0; k < 2; ++k) c.disc({1520.0, 722.0 + k * 40}, 16, cv::Scalar(90, 100, 120));
}

std::optional<cv::Rect> Rendered::where(std::string_view name) const {
    for (const auto& p : placements)
        if (p.name == name) return p.rect;
    return std::nullopt;
}

Rendered render(const Scene& scene, SceneLayout layout) {
    const cv::Size client = client_size(layout);
    Canvas canvas(client, double(client.width) / kRefWidth, kSupersample, scene.shift, scene.language);
    switch (scene.backdrop) {
        case Backdrop::map: draw_map(canvas, scene.camera, scene.seed, scene.night, scene.moving_camera); break;
        case Backdrop::city: draw_city(canvas, scene.camera, scene.seed); break;
        case Backdrop::plain: canvas.image().setTo(cv::Scalar(40, 40, 40)); break;
    }
    for (const auto& layer : scene.map_objects) layer(canvas);
    if (!scene.map_drawers.empty()) {
        cv::Mat frame;
        cv::resize(canvas.image(), frame, cv::Size(kRefWidth, kRefHeight), 0, 0, cv::INTER_AREA);
        for (const auto& draw : scene.map_drawers) draw(frame);
        cv::resize(frame, canvas.image(), canvas.image().size(), 0, 0, cv::INTER_LINEAR);
    }
    if (scene.hud) draw_hud(canvas, scene);
    for (const auto& layer : scene.overlays) layer(canvas);
    Rendered out;
    cv::resize(canvas.image(), out.frame, client, 0, 0, cv::INTER_AREA);
    if (scene.noise_sigma > 0) {
        cv::Mat noise(out.frame.size(), CV_16SC3);
        cv::RNG rng(scene.noise_seed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, scene.noise_sigma);
        cv::Mat wide;
        out.frame.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(out.frame, CV_8UC3);
    }
    out.placements = canvas.placements();
    return out;
}

cv::Mat to_reference(const cv::Mat& frame) {
    if (frame.cols == kRefWidth && frame.rows == kRefHeight) return frame;
    cv::Mat out;
    cv::resize(frame, out, cv::Size(kRefWidth, kRefHeight), 0, 0, cv::INTER_CUBIC);
    return out;
}

cv::Mat reference_frame(const Scene& scene, SceneLayout layout) { return to_reference(render(scene, layout).frame); }

std::optional<cv::Size> template_size(std::string_view name, std::string_view language) {
    struct Sizes {
        cv::Size tr, en;  // en empty: the English set lacks it
    };
    static const std::map<std::string, Sizes, std::less<>> table = {
        {"birlik_amblem", {{80, 46}, {80, 46}}},
        {"buyutec", {{18, 16}, {18, 16}}},
        {"hud_vip", {{26, 15}, {26, 15}}},
        {"space_harita", {{56, 56}, {56, 56}}},
        {"space_sehir", {{56, 56}, {56, 56}}},
        {"birlik_kapat", {{29, 25}, {29, 25}}},
        {"yeni_kitalar_kapat", {{32, 30}, {32, 30}}},
        {"sohbet_ok", {{58, 55}, {58, 55}}},
        {"ag_kesildi", {{304, 30}, {340, 30}}},
        {"barbarlar", {{82, 19}, {91, 19}}},
        {"bildirim_baslik", {{130, 32}, {130, 32}}},
        {"eleme_sinavi", {{115, 23}, {}}},
        {"gecit_uyarisi", {{290, 29}, {290, 29}}},
        {"kaynak_noktasi", {{114, 20}, {114, 20}}},
        {"kuyruk", {{56, 18}, {49, 18}}},
        {"sehir_etiket", {{57, 18}, {48, 18}}},
        {"yeni_kitalar_baslik", {{680, 38}, {680, 38}}},
        {"evet", {{188, 42}, {188, 42}}},
        {"hayir", {{188, 42}, {188, 42}}},
        {"hayir_kirmizi", {{199, 43}, {}}},
        {"intikal_et", {{186, 27}, {186, 27}}},
        {"intikal_et_kucuk", {{150, 28}, {150, 28}}},
        {"kesif_yap", {{98, 34}, {98, 34}}},
        {"onayla", {{200, 46}, {200, 46}}},
        {"saldir", {{163, 52}, {163, 52}}},
        {"saldir_kale", {{98, 34}, {98, 34}}},
        {"topla", {{174, 60}, {174, 60}}},
        {"toplu_saldiri", {{88, 44}, {88, 44}}},
        {"yeni_kitalar", {{159, 53}, {159, 53}}},
        {"git", {{40, 39}, {40, 39}}},
        {"x", {{28, 26}, {28, 26}}},
        {"y", {{27, 26}, {27, 26}}},
    };
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    const cv::Size s = language == "en" ? it->second.en : it->second.tr;
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace zelto::testing
