#pragma once
// The game's screens without the game: a renderer that draws the world map, the
// city, the head-up display and every dialog, box and panel that the bot tells
// apart, at 1600 x 900 and at the small layout's 1280 x 720. The built-in
// templates are cut out of these scenes (tools/make_templates), and the tests
// recognise other scenes than those: other camera positions and backgrounds,
// noise, shifts, partial cover, the small layout scaled up.
//
// Everything is placed in pixels of the 1600 x 900 reference frame; a Canvas
// maps them to its own pixels (the small layout draws everything at 0.8 scale,
// as the game scales its interface with the window). Every element records where
// it drew each template image, so tests know the expected match positions and
// the template maker knows what to cut.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

namespace zelto::testing {

inline constexpr int kRefWidth = 1600;
inline constexpr int kRefHeight = 900;

enum class SceneLayout { normal, small };  // 1600 x 900 and 1280 x 720 client areas

// The layout's word in test names.
inline const char* layout_word(SceneLayout layout) { return layout == SceneLayout::small ? "small" : "normal"; }

// GoogleTest puts a parameter's printout into the listed test name; a word
// reads better than the enum's bytes.
inline void PrintTo(SceneLayout layout, std::ostream* out) { *out << layout_word(layout); }

// The client size the game is set to in a layout.
cv::Size client_size(SceneLayout layout);

// Where one template image was drawn, in reference-frame pixels.
struct Placement {
    std::string name;  // template name, without "@" suffix
    cv::Rect rect;
};

struct TextStyle {
    int font = 0;  // a cv::HersheyFonts value
    cv::Scalar colour{255, 255, 255};
    double weight = 1.5;  // stroke width in reference pixels
    double cap = 0.0;     // capital height in reference pixels; 0 fits the box
    bool centre = true;   // else left-aligned
};

// A drawing surface in reference-frame coordinates. Its image starts uncleared:
// a backdrop is drawn over all of it first.
class Canvas {
public:
    Canvas(cv::Size client, double ui_scale, int supersample, cv::Point2d shift, std::string language);

    cv::Mat& image() { return image_; }
    const cv::Mat& image() const { return image_; }
    // Image pixels per reference pixel.
    double px() const { return px_; }
    const std::string& language() const { return language_; }
    // Picks the caption of the current game language ("en" or anything else: Turkish).
    std::string_view say(std::string_view tr, std::string_view en) const;

    cv::Point2d to_image(cv::Point2d ref) const;
    cv::Rect to_image(const cv::Rect2d& ref) const;
    // The reference coordinate at an image pixel.
    cv::Point2d to_ref(cv::Point2d image_px) const;

    void fill(const cv::Rect2d& r, const cv::Scalar& bgr);
    void vgradient(const cv::Rect2d& r, const cv::Scalar& top, const cv::Scalar& bottom);
    void blend(const cv::Rect2d& r, const cv::Scalar& bgr, double alpha);
    void border(const cv::Rect2d& r, const cv::Scalar& bgr, double width);
    void disc(cv::Point2d centre, double radius, const cv::Scalar& bgr);
    void ellipse(cv::Point2d centre, cv::Size2d axes, const cv::Scalar& bgr);
    void ring(cv::Point2d centre, double radius, const cv::Scalar& bgr, double width);
    void line(cv::Point2d a, cv::Point2d b, const cv::Scalar& bgr, double width);
    void polygon(const std::vector<cv::Point2d>& points, const cv::Scalar& bgr);
    // Darkens everything drawn so far, as a modal dialog does.
    void dim(double keep);
    // A caption inside a box; UTF-8 with the Turkish letters drawn from their
    // base letter and a mark.
    void text(std::string_view utf8, const cv::Rect2d& box, const TextStyle& style);

    // Records that the template image `name` lies at `rect` (reference pixels,
    // before the scene's shift).
    void place(std::string name, const cv::Rect& rect);
    // Moves the last placement of `name` and its pixels by `by`, filling its old
    // place with `fill`; a zero `by` only takes it away.
    void move_placed(std::string_view name, cv::Point by, const cv::Scalar& fill);
    const std::vector<Placement>& placements() const { return placements_; }

private:
    cv::Mat image_;
    double px_;
    cv::Point2d shift_;
    std::string language_;
    std::vector<Placement> placements_;
};

// One thing drawn over the backdrop (a dialog, a box, a map object).
using Layer = std::function<void(Canvas&)>;
// A map object drawn straight into a 1600 x 900 frame at reference pixels (the
// gem nodes and marches of draw_gems); the scene's shift does not move it.
using FrameDrawer = std::function<void(cv::Mat& frame)>;

enum class Backdrop { map, city, plain };

struct Scene {
    std::string language = "tr";  // the game's language: "tr" or "en"
    Backdrop backdrop = Backdrop::map;
    cv::Point2d camera{600.0, 600.0};  // map coordinates at the screen centre
    unsigned seed = 1;                 // background variation
    bool night = false;                // darker map
    bool hud = true;                   // head-up display
    bool vip = true;                   // VIP badge in the head-up display
    bool space = true;                 // Space button in the head-up display
    // Space button look; by default the map look on the map, the city look in the city.
    std::optional<Backdrop> space_look;
    cv::Point2d magnifier{386.0, 10.0};  // top-left of the magnifier beside the coordinates
    double magnifier_alpha = 1.0;        // below 1 a faint magnifier, 0 none
    // The coordinate line's text (scene_text.hpp); when set, the magnifier follows it.
    std::optional<std::string> coords;
    std::vector<Layer> map_objects;        // drawn on the map, under the head-up display
    std::vector<FrameDrawer> map_drawers;  // then these, also under the head-up display
    std::vector<Layer> overlays;           // drawn over the head-up display, in order
    // Rendering options.
    bool moving_camera = false;   // the ground from a cached stretch of map (the game world's frames)
    cv::Point2d shift{0.0, 0.0};  // moves the whole picture (reference pixels)
    double noise_sigma = 0.0;     // Gaussian noise on the final pixels
    unsigned noise_seed = 7;

    Scene& add(Layer layer) {
        overlays.push_back(std::move(layer));
        return *this;
    }
};

struct Rendered {
    cv::Mat frame;                      // BGR, client size of the layout
    std::vector<Placement> placements;  // in reference pixels, shift included

    // The first placement of a template name, if drawn.
    std::optional<cv::Rect> where(std::string_view name) const;
};

Rendered render(const Scene& scene, SceneLayout layout = SceneLayout::normal);

// What the bot does to a small-layout grab: bicubic scaling to 1600 x 900.
cv::Mat to_reference(const cv::Mat& frame);

// render() and to_reference() in one step.
cv::Mat reference_frame(const Scene& scene, SceneLayout layout = SceneLayout::normal);

// Size of a built-in template image (width x height) in a game language, from the
// template tables; nothing for an unknown name or one the language lacks.
std::optional<cv::Size> template_size(std::string_view name, std::string_view language);

// ---- Elements --------------------------------------------------------------

// The backdrop textures, usable alone (the shift test uses the bare map).
// `moving`: the ground of a camera that moves every frame, cut from a cached
// stretch of map at whole texture pixels.
void draw_map(Canvas& canvas, cv::Point2d camera, unsigned seed, bool night, bool moving = false);
// Lets go of the map textures kept for the next scenes (a long run measuring
// what the program under test holds, not the drawn game).
void forget_map_textures();
void draw_city(Canvas& canvas, cv::Point2d camera, unsigned seed);
// Head-up display; `look` picks the Space button's icon.
void draw_hud(Canvas& canvas, const Scene& scene);

Layer network_lost();
Layer war_warning();
Layer exam_dialog();
Layer alliance_test();
Layer new_troops_window();
Layer troop_panel(bool new_troops_button);
// Info boxes at a top-left corner (reference pixels).
inline const cv::Point kBoxAt{590, 240};
Layer node_box(cv::Point at = kBoxAt, bool gather = true);
Layer barbarian_box(cv::Point at = kBoxAt, bool label = true);
enum class AttackKind { city, fort, rally };
Layer attack_box(AttackKind kind, cv::Point at = kBoxAt);
// The city's own info box: its label and no attack buttons.
Layer own_city_box(cv::Point at = kBoxAt);
Layer blocked_route();
Layer popup_card(cv::Rect rect = {620, 290, 360, 230});
Layer chat_panel();
// The teleport dialog: X and Y fields left of the Git button, each with its label.
struct TeleportLook {
    cv::Point go{1010, 282};                        // centre of the Git button
    cv::Point x_offset{-215, 0}, y_offset{-82, 0};  // field centres from the Git button's
    std::string x, y;                               // the digits in the fields
    char caret = 0;                                 // 'x' or 'y': the field being typed in
};
Layer teleport_dialog(TeleportLook look);
// The dialog's frame around the Git button at `go`, for hit tests.
cv::Rect teleport_dialog_rect(cv::Point go);
// A plain block of one colour over part of the screen.
Layer cover(cv::Rect rect, cv::Scalar bgr);

}  // namespace zelto::testing
