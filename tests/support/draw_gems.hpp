#pragma once
// Drawing of the world map's gem nodes for tests, benchmarks and the template
// maker: a cluster of red crystals in day or night look, the pickaxe badge of a
// node being gathered, marches heading to a node in each march colour, and red
// things that are not gems. Every colour stays inside (or, for the look-alikes,
// deliberately outside) the ranges of the gem and march detectors' defaults.
//
// All drawing is into a caller's 8-bit BGR canvas at frame pixels of the
// 1600 x 900 reference frame; nothing is clipped by hand (OpenCV clips).
#include <optional>

#include <opencv2/core.hpp>

namespace zelto::testing {

enum class GemDrawStatus {
    Free,         // a gem node nobody gathers
    Taken,        // a gem node with the pickaxe badge above it
    MarchBlue,    // free, with a blue march heading to it
    MarchGreen,   // free, with a green march heading to it
    MarchWhite,   // free, with a white march heading to it
    NotGemDull,   // a reddish roof: too little saturation for a gem
    NotGemVivid,  // a pure red banner: too much saturation for a gem
    NotGemShape,  // a red ring of gem saturation that looks nothing like crystals
};

enum class MarchDrawColor { Blue, Green, White };

struct GemLook {
    bool night = false;           // darker and a little smaller, as the game draws it at night
    double march_from_deg = -50;  // where a march comes from: 0 right, 90 below, -90 above
    int march_reach_px = 240;     // how far out the march line runs from the node's centre
};

struct DrawnNode {
    cv::Rect box;                    // bounding box of the red pixels drawn (crystals, roof, banner, ring)
    std::optional<cv::Point> badge;  // centre of the pickaxe badge, when one was drawn
};

// Draws a node of the given status centred at `center`.
DrawnNode draw_gem_node(cv::Mat& frame, cv::Point center, GemDrawStatus status, const GemLook& look = {});

// The pickaxe badge (30 x 30: a white pickaxe on a light-blue disc) centred at `center`.
void draw_pickaxe_badge(cv::Mat& frame, cv::Point center);

// A dashed march line heading to the node whose red box is `node`: its first
// dash just beside the box, the others further out along `from_deg`.
void draw_march(cv::Mat& frame, const cv::Rect& node, MarchDrawColor color, double from_deg, int reach_px = 240);

enum class Ground {
    Grass,  // daylight meadow
    Sand,   // daylight desert
    Night,  // the meadow at night
};

// Fills the canvas (a 1600 x 900 one when it is empty) with a textured,
// non-red ground that no detector range picks up; `seed` varies the texture.
void paint_ground(cv::Mat& frame, Ground ground, unsigned seed);

// The BGR colour of an OpenCV 8-bit HSV triple (hue 0..179).
cv::Scalar hsv_color(int h, int s, int v);

}  // namespace zelto::testing
