#pragma once
// The glyph reader: what the bot reads with small character templates and
// colour masks on a reference frame, for one reading profile. It puts together
// the glyph classifier, the coordinate line, the info-box text (and, in the
// small layout, the box reader) and the troop counter.
//
// A reading profile fixes the frame the reader works on: "900" reads the
// reference frame as it comes; "720" lays vision.ocr_profiles.720 over
// vision.ocr and first brings each frame to 1280 x 720, so its regions are in
// those pixels. Readers answer with a value or nothing; they never throw on a
// frame and log nothing.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "core/config.hpp"
#include "core/values.hpp"
#include "vision/box_coords.hpp"
#include "vision/coord_line.hpp"
#include "vision/glyph_classifier.hpp"
#include "vision/template.hpp"
#include "vision/troop_counter.hpp"

namespace zelto::vision {

// A profile's settings, parsed once.
struct GlyphReaderSettings {
    GlyphClassifier::Settings glyphs;
    CoordLine::Settings line;
    BoxText::Settings box;
    TroopCounter::Settings troops;
    std::optional<cv::Size> frame_size;  // none: frames are read as they come
    std::string profile = "900";
};

class GlyphReader {
public:
    // The glyph table as GlyphClassifier takes it. `box_reader`, in the small
    // layout, reads the info boxes.
    GlyphReader(std::map<std::string, cv::Mat> glyphs, GlyphReaderSettings settings,
                std::shared_ptr<const BoxReader> box_reader = nullptr);

    // Builds the reader of a profile from the configuration and the template
    // files. Configuration, file and template failures pass to the caller.
    static GlyphReader from_config(const core::Config& cfg, const std::string& profile = "900");

    // The same reader with the small layout's box reader reading the info boxes.
    GlyphReader with_box_reader(std::shared_ptr<const BoxReader> box_reader) const;

    const GlyphClassifier& classifier() const { return classifier_; }
    const std::map<std::string, cv::Mat>& glyphs() const { return classifier_.glyphs(); }
    const CoordLine& line() const { return line_; }
    const BoxText& box_text() const { return box_; }
    const TroopCounter& troops() const { return troops_; }
    const std::shared_ptr<const BoxReader>& box_reader() const { return box_reader_; }
    const std::optional<cv::Size>& frame_size() const { return frame_size_; }
    const std::string& profile() const { return profile_; }

    // The frame brought to the profile's frame size (the frame itself when its
    // width already matches, or without a frame size).
    cv::Mat fit(const cv::Mat& frame) const;

    // The camera's map coordinates from a reference frame.
    MapReading read_map_coords(const cv::Mat& frame) const;
    // Coordinates right of an info-box label (an anchor in reference pixels);
    // the box reader reads them when there is one.
    MapReading read_box_coords(const cv::Mat& frame, const Match& anchor) const;
    // Whether all troops are out: true, false, or nothing when unsure.
    std::optional<bool> troops_full(const cv::Mat& frame) const;
    std::optional<double> troops_similarity(const cv::Mat& frame) const;

private:
    GlyphClassifier classifier_;
    CoordLine line_;
    BoxText box_;
    TroopCounter troops_;
    std::optional<cv::Size> frame_size_;
    std::string profile_;
    std::shared_ptr<const BoxReader> box_reader_;
};

// The profile's settings (vision.ocr with the profile's entry laid over it, a
// copy apart from the configuration) and its template folder.
std::pair<core::Section, std::filesystem::path> profile_settings(const core::Config& cfg,
                                                                 const std::string& profile = "900");

}  // namespace zelto::vision
