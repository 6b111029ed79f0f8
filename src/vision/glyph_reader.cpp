// The glyph reader: a profile's parts built from the configuration, and each
// reading handed to its part on the fitted frame.
#include "vision/glyph_reader.hpp"

#include "vision/fitted_frame.hpp"
#include "vision/reading.hpp"

namespace zelto::vision {

// The overlay is shallow: a key in the profile's entry replaces the whole base value, a nested
// object included. Profile "900" returns the template folder itself and never looks at "dir";
// another profile appends its "dir" to that folder.
std::pair<core::Section, std::filesystem::path> profile_settings(const core::Config& cfg, const std::string& profile) {
    const core::Section base(cfg, "vision.ocr");
    std::filesystem::path folder = cfg.path("vision.templates_dir");
    // A copy of its own: the settings may outlive the configuration.
    if (profile == "900") return {core::Section(base.value(), base.file(), base.key()), folder};
    const std::string key = "vision.ocr_profiles." + profile;
    // A copy, because the loop below writes the profile's values into it and the configuration
    // must keep its own.
    core::Json settings = base.value();
    const core::Json& over = cfg.get(key);
    if (over.is_object())
        for (auto it = over.begin(); it != over.end(); ++it) settings[it.key()] = it.value();
    core::Section merged(std::move(settings), base.file(), key);
    // Read before the return statement moves merged away.
    const std::string dir = merged.text("dir");
    return {std::move(merged), folder / dir};
}

GlyphReader::GlyphReader(std::map<std::string, cv::Mat> glyphs, GlyphReaderSettings settings,
                         std::shared_ptr<const BoxReader> box_reader)
    : classifier_(std::move(glyphs), settings.glyphs),
      line_(std::move(settings.line)),
      box_(settings.box),
      troops_(settings.troops),
      frame_size_(settings.frame_size),
      profile_(std::move(settings.profile)),
      box_reader_(std::move(box_reader)) {}

GlyphReader GlyphReader::from_config(const core::Config& cfg, const std::string& profile) {
    const auto [c, folder] = profile_settings(cfg, profile);
    GlyphReaderSettings s;
    s.glyphs = GlyphClassifier::Settings::from_config(c);
    // The "900" profile keeps this image under screens; another profile has it directly in its own
    // folder.
    const auto magnifier_file = profile == "900" ? folder / "screens" / "buyutec.png" : folder / "buyutec.png";
    s.line = CoordLine::Settings::from_config(c, magnifier_file);
    s.box = BoxText::Settings::from_config(c);
    s.troops = TroopCounter::Settings::from_config(c);
    if (c.has("frame")) s.frame_size = reading::to_cv(c.size("frame"));
    s.profile = profile;
    // Loaded at the size just put into s.glyphs, since the classifier refuses templates of another
    // size. This has to come before s is moved into the reader.
    auto glyphs = load_glyphs(folder / "glyphs", s.glyphs.glyph_w, s.glyphs.glyph_h);
    return GlyphReader(std::move(glyphs), std::move(s));
}

GlyphReader GlyphReader::with_box_reader(std::shared_ptr<const BoxReader> box_reader) const {
    // Works on a copy, so this reader keeps the box reader it had. Copied cv::Mat members share
    // their pixels with the original.
    GlyphReader out = *this;
    out.box_reader_ = std::move(box_reader);
    return out;
}

cv::Mat GlyphReader::fit(const cv::Mat& frame) const { return fit_frame(frame, frame_size_); }

MapReading GlyphReader::read_map_coords(const cv::Mat& frame) const {
    const cv::Mat bgr = reading::as_bgr(frame);
    // An empty image ends here as "no reading", before a FittedFrame is built on it.
    if (bgr.empty()) return std::nullopt;
    return line_.read_map_coords(FittedFrame(bgr, frame_size_), classifier_);
}

MapReading GlyphReader::read_box_coords(const cv::Mat& frame, const Match& anchor) const {
    const cv::Mat bgr = reading::as_bgr(frame);
    if (bgr.empty()) return std::nullopt;
    // The box reader takes the frame unfitted, with the anchor as given; the fitted frame is made
    // for box_ alone. A box reader that finds nothing is final: box_ is not tried after it.
    if (box_reader_) return box_reader_->read(bgr, anchor);
    return box_.read_box_coords(FittedFrame(bgr, frame_size_), anchor, classifier_);
}

std::optional<double> GlyphReader::troops_similarity(const cv::Mat& frame) const {
    const cv::Mat bgr = reading::as_bgr(frame);
    if (bgr.empty()) return std::nullopt;
    return troops_.troops_similarity(FittedFrame(bgr, frame_size_));
}

std::optional<bool> GlyphReader::troops_full(const cv::Mat& frame) const {
    const cv::Mat bgr = reading::as_bgr(frame);
    if (bgr.empty()) return std::nullopt;
    return troops_.troops_full(FittedFrame(bgr, frame_size_));
}

}  // namespace zelto::vision
