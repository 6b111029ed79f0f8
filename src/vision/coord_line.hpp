#pragma once
// The coordinate line: "X:" digits "Y:" digits, printed beside the magnifier at
// the top of the map screen, read part by part with the glyph classifier. The
// same grammar reads the coordinates of info boxes in the normal layout
// (box_coords). Several readings count only through agree.
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "base/map.hpp"
#include "core/values.hpp"
#include "vision/fitted_frame.hpp"
#include "vision/glyph_classifier.hpp"
#include "vision/template.hpp"

namespace zelto::vision {

// A pair of map coordinates, or nothing.
using MapReading = std::optional<MapPos>;

// Readings are trusted only when the list is not empty and all are present and
// equal; gives the first reading then.
MapReading agree(const std::vector<MapReading>& readings);

// What the grammar read from a line of parts.
struct CoordText {
    int x = 0;
    int y = 0;
    int last_right = 0;  // right edge (exclusive) of the last Y digit, in the parts' columns
    bool operator==(const CoordText&) const = default;
};

// "X:" digits "Y:" digits, every digit sure, no leading zero, on the map.
// Text before the "X:" is passed over.
std::optional<CoordText> parse_xy(const GlyphClassifier& glyphs, const PartList& parts);

class CoordLine {
public:
    struct Settings {
        cv::Rect coord_roi{228, 6, 146, 24};
        std::optional<Template> magnifier;
        std::optional<cv::Rect> mag_roi;
        double mag_min_score = 0.0;
        std::pair<int, int> mag_gap{0, 0};  // least and most columns from the text's end to the magnifier

        // From a reading profile's settings, with the magnifier template file.
        static Settings from_config(const core::Section& c, const std::filesystem::path& magnifier_file);
    };

    explicit CoordLine(Settings settings) : s_(std::move(settings)) {}
    const Settings& settings() const { return s_; }

    // The camera's map coordinates: the text of coord_roi followed, at the
    // expected gap, by the magnifier.
    MapReading read_map_coords(const FittedFrame& frame, const GlyphClassifier& glyphs) const;
    // Left edge of the magnifier in the fitted frame.
    std::optional<int> magnifier_x(const FittedFrame& frame) const;

private:
    Settings s_;
};

}  // namespace zelto::vision
