// Cuts the readers' character templates out of rendered scenes, through each
// reader's own mask and split, and writes them under data/templates/: the glyphs
// of both reading profiles and the small profile's magnifier, the small-layout
// box characters, and the teleport field digits of both layouts. Run by hand
// after the scene font changes; the output is checked in.
//
//   make_glyph_templates [templates folder]
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/scene.hpp"
#include "support/scene_text.hpp"
#include "support/test_config.hpp"
#include "vision/box_coords.hpp"
#include "vision/field_digits.hpp"
#include "vision/glyph_reader.hpp"

namespace fs = std::filesystem;
using namespace zelto;
using namespace zelto::testing;

namespace {

// Spaces leave no glyph behind, so split results are compared with the text without them: "X:1234
// Y:5678" has 13 characters, of which 12 remain.
std::string without_spaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// Templates that could not be written; the run then fails.
int failures = 0;

// Returns whether the file was written, which Averages::write adds up as 0 or 1. A failed write is
// counted in failures and the run goes on.
bool save(const fs::path& file, const cv::Mat& image) {
    fs::create_directories(file.parent_path());
    cv::Mat out;
    // The averages arrive as floats; convertTo rounds and clamps them to 0..255, so a mean of
    // 127.6 is stored as 128.
    image.convertTo(out, CV_8U);
    if (!cv::imwrite(file.string(), out)) {
        std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
        ++failures;
        return false;
    }
    return true;
}

// Every cut of a character, averaged: the templates then stand for the
// character at any sub-pixel phase of the small layout's scaling.
class Averages {
public:
    // Images under one key must share one size and have a single channel, or the addition throws.
    // Summing in float keeps values past 255: cuts of 255, 255 and 0 add up to 510 and later
    // average to 170.
    void add(const std::string& key, const cv::Mat& image) {
        cv::Mat f;
        image.convertTo(f, CV_32F);
        // A new key starts with an empty Mat and a count of 0, so the sum is allocated from the
        // first image's size.
        auto& [sum, n] = sums_[key];
        if (sum.empty()) sum = cv::Mat::zeros(f.size(), CV_32F);
        sum += f;
        ++n;
    }
    // Files are named after their key. With nothing collected it writes nothing and returns 0.
    int write(const fs::path& folder) const {
        int written = 0;
        for (const auto& [key, entry] : sums_) written += save(folder / (key + ".png"), entry.first / entry.second);
        return written;
    }

private:
    // Running sum and number of cuts per key. Entries come only from add(), so the count is at
    // least 1 when write() divides by it.
    std::map<std::string, std::pair<cv::Mat, int>> sums_;
};

// The reference frame as the bot holds it.
cv::Mat grab(const Scene& scene, SceneLayout layout) { return reference_frame(scene, layout); }

// Returns the number of files written, or -1 at the first text whose split does not fit. The
// averages are saved after the last text, so a bad split leaves the old glyph files in place.
int glyphs(const core::Config& cfg, const fs::path& root, const std::string& profile, SceneLayout layout) {
    const auto [c, folder] = vision::profile_settings(cfg, profile);
    const auto roi = c.integers("coord_roi", 4);
    // The profile's folder, taken relative to the configured templates folder and placed again
    // under root.
    const fs::path out = root / fs::relative(folder, cfg.path("vision.templates_dir")) / "glyphs";
    Averages avg;
    int written = 0;
    for (const std::string text :
         {"X:1234 Y:5678", "X:90 Y:0", "C# X:1 Y:1", "X:5067 Y:8912", "X:34 Y:781", "X:1 Y:1200"}) {
        Scene scene;
        scene.coords = text;
        cv::Mat frame = grab(scene, layout);
        // The "900" profile reads the reference frame as it is. The other one reads it shrunk to
        // the layout's client size, so its coord_roi and glyph limits count in those smaller
        // pixels.
        if (profile != "900") cv::resize(frame, frame, client_size(layout), 0, 0, cv::INTER_AREA);
        const cv::Mat mask = vision::text_mask(frame(cv::Rect(roi[0], roi[1], roi[2], roi[3])), c.integer("text_v_min"),
                                               c.integer("text_s_max"), c.integer("text_h"));
        const auto parts =
            vision::split_glyphs_at(mask, c.integer("max_glyph_w"), c.integer("max_pair_w"), c.integer("speck_max_h"));
        const std::string chars = without_spaces(text);
        // Parts get their character by position alone, so one merged or broken glyph would
        // mislabel those after it. "X:90 Y:0" must give exactly 7 parts.
        if (parts.size() != chars.size()) {
            std::fprintf(stderr, "%s '%s': %zu parts for %zu characters\n", profile.c_str(), text.c_str(), parts.size(),
                         chars.size());
            return -1;
        }
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const std::string ch(1, chars[i]);
            // A character found in char_to_file is filed under the name given there, any other
            // under itself.
            const auto f = vision::char_to_file().find(ch);
            avg.add(f == vision::char_to_file().end() ? ch : f->second,
                    vision::normalize(parts[i].part, c.integer("glyph_w"), c.integer("glyph_h")));
        }
        if (profile != "900" && text == "X:1234 Y:5678") {
            // The magnifier as the small profile sees it: 0.8 of its place.
            const auto rendered = render(scene, layout);
            const cv::Rect at = *rendered.where("buyutec");
            // Only the corner is scaled and rounded, the size is fixed: a magnifier drawn at x =
            // 101 is cut from 81, since 101 * 0.8 = 80.8.
            const cv::Rect cut(static_cast<int>(std::lround(at.x * 0.8)), static_cast<int>(std::lround(at.y * 0.8)), 14,
                               13);
            written += save(out.parent_path() / "buyutec.png", frame(cut));
        }
    }
    return written + avg.write(out);
}

int box_chars(const core::Config& cfg, const fs::path& root) {
    // The first argument stays empty because this reader is only used to split the box text, not
    // to recognise it.
    vision::BoxReader cutter({}, vision::BoxReader::Settings::from_config(core::Section(cfg, "vision.box720")));
    Averages avg;
    for (const std::string text : {"X:1234 Y:5678", "X:90 Y:0", "X:5067 Y:8912", "X:34 Y:781"})
        for (int k = 0; k < 25; ++k) {
            // k = 13 gives dx 3, dy 2. At a scale of 0.8 the shifts 0 to 4 land on 0, 0.8, 1.6,
            // 2.4 and 3.2, five different phases; a shift of 5 would land on 4 and repeat the
            // first.
            const int dx = k % 5, dy = k / 5;
            Scene scene;
            scene.add(node_box(kBoxAt + cv::Point(dx, dy))).add(box_text(text));
            const auto rendered = render(scene, SceneLayout::small);
            const cv::Mat frame = to_reference(rendered.frame);
            const cv::Rect a = *rendered.where("kaynak_noktasi");
            // The match is built by hand from the place where the label was drawn, so no template
            // search is needed before the split.
            const auto gs = cutter.glyphs(frame, vision::Match{"kaynak_noktasi", 1.0, a.x, a.y, a.width, a.height});
            const std::string chars = without_spaces(text);
            if (gs.size() != chars.size()) {
                std::fprintf(stderr, "box '%s' +%d: %zu glyphs for %zu characters\n", text.c_str(), k, gs.size(),
                             chars.size());
                return -1;
            }
            for (std::size_t i = 0; i < chars.size(); ++i) {
                // Colons get no template, as the splitter flags them itself. Text and flag must
                // agree on the position, which also catches a shift that leaves the count right.
                if (chars[i] == ':' || gs[i].colon) {
                    if (chars[i] != ':' || !gs[i].colon) {
                        std::fprintf(stderr, "box '%s': colon out of place at %zu\n", text.c_str(), i);
                        return -1;
                    }
                    continue;
                }
                avg.add(std::string(1, chars[i]), gs[i].image);
            }
        }
    return avg.write(root / "box720");
}

int field_digits(const core::Config& cfg, const fs::path& root) {
    vision::FieldReader::Settings s;
    const core::Section c(cfg, "teleport.digits");
    s.white_min = c.integer("white_min");
    s.min_w = c.integer("min_w");
    s.caret_min_h = c.integer("caret_min_h");
    s.right = c.integer("right");
    const vision::FieldReader cutter({}, s);
    int written = 0;
    for (const auto& [layout, suffix] :
         {std::pair{SceneLayout::small, std::string()}, std::pair{SceneLayout::normal, std::string("@900")}}) {
        // A fresh collection per layout; a shared one would save and count the small layout's
        // digits again in the second round.
        Averages avg;
        for (const std::string text : {"1234", "5678", "90", "8765", "4321", "09"})
            for (int k = 0; k < 25; ++k) {
                // The field is drawn and read at the same centre, moved over a 5 x 5 grid: k = 7
                // gives (762, 331).
                const cv::Point center(760 + k % 5, 330 + k / 5);
                Scene scene;
                scene.add(teleport_field(center, text, true));
                const auto gs = cutter.glyphs(grab(scene, layout), center);
                if (gs.size() != text.size()) {
                    std::fprintf(stderr, "field '%s': %zu glyphs\n", text.c_str(), gs.size());
                    return -1;
                }
                for (std::size_t i = 0; i < text.size(); ++i) avg.add(std::string(1, text[i]) + suffix, gs[i]);
            }
        written += avg.write(root / "teleport" / "digits");
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(ZELTO_SOURCE_DIR) / "data" / "templates";
    // The folders in the settings follow root, so glyphs() finds the profile folder relative to
    // the same place it writes to.
    const core::Config cfg = test_config({{"vision.templates_dir", root.string()},
                                          {"vision.box720.dir", (root / "box720").string()},
                                          {"teleport.digits.dir", (root / "teleport" / "digits").string()}});
    int total = 0;
    // All four run, in this order, before the first result is looked at, so a -1 from one does not
    // keep the later ones from writing their files.
    for (const int n : {glyphs(cfg, root, "900", SceneLayout::normal), glyphs(cfg, root, "720", SceneLayout::small),
                        box_chars(cfg, root), field_digits(cfg, root)}) {
        if (n < 0) return 1;
        total += n;
    }
    std::printf("%d templates written under %s\n", total, root.string().c_str());
    return failures == 0 ? 0 : 1;
}
