#pragma once
// The tutorial's pages without Qt. A steps file is UTF-8 JSON:
//   {"steps": [{"title": "...", "text": "...", "image": "img/05_panel.png"}, ...]}
// "image" is optional and names a file below the steps file's folder; a path
// that would leave that folder is not followed. Files are read through the
// built-in file store, so the built-in tutorial always decides.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config.hpp"

namespace zelto::ui {

struct TutorialStep {
    std::string title;
    std::string text;
    // The image's full path; none when the step has none or names one outside
    // the tutorial folder.
    std::optional<std::filesystem::path> image;
    bool image_named = false;  // the step names an image (shown or not)
};

// The pages of a steps file; nothing when it is missing, unreadable, not JSON
// or has no page (the view then shows its placeholder). A page without a text
// title is skipped.
std::optional<std::vector<TutorialStep>> read_tutorial(const std::filesystem::path& steps_file);

// base / rel when rel is a relative path that stays below base; else nothing.
std::optional<std::filesystem::path> inside_folder(const std::filesystem::path& base, const std::string& rel);

// The steps file for the current UI language: panel.tutorial_file's stem +
// "_" + code beside it when the language is not the default and that file
// exists (a built-in copy counts), else panel.tutorial_file itself.
std::filesystem::path tutorial_file(const core::Config& cfg);

// The largest size of (w, h) within (max_w, max_h) with its proportions kept,
// never larger than itself; each side at least 1.
std::pair<int, int> fit_within(int w, int h, int max_w, int max_h);

}  // namespace zelto::ui
