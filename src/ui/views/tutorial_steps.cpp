/*
 * Picks the tutorial file for the UI language, reads its pages and computes picture sizes.
 * read_tutorial passes each image name through inside_folder, so a step carries either a path
 * below the steps file's folder or none. Failed reads, bad JSON and a file without a usable page
 * all give the same empty result, which leaves callers one case to handle.
 */
#include "ui/views/tutorial_steps.hpp"

#include <algorithm>
#include <cmath>

#include "core/i18n.hpp"
#include "core/json_text.hpp"
#include "core/resources.hpp"

namespace zelto::ui {

namespace fs = std::filesystem;

std::optional<fs::path> inside_folder(const fs::path& base, const std::string& rel) {
    // Backslash and colon are refused as plain characters, because only some platforms parse them
    // as separators or drive marks.
    if (rel.empty() || rel.find('\\') != std::string::npos || rel.find(':') != std::string::npos) return std::nullopt;
    const fs::path relative(rel);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    // Normalising first lets "img/../a.png" pass as "a.png", while "img/../../a.png" becomes
    // "../a.png" and is refused by its first part.
    const fs::path normal = relative.lexically_normal();
    if (normal.empty() || *normal.begin() == ".." || normal == ".") return std::nullopt;
    return base / normal;
}

std::optional<std::vector<TutorialStep>> read_tutorial(const fs::path& steps_file) {
    core::Json doc;
    try {
        const core::resources::Bytes bytes = core::resources::read_bytes(steps_file);
        std::string text(bytes.begin(), bytes.end());
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        doc = core::Json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto list = doc.is_object() ? doc.find("steps") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array()) return std::nullopt;
    std::vector<TutorialStep> steps;
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        const auto title = item.find("title");
        if (title == item.end() || !title->is_string()) continue;
        TutorialStep step;
        step.title = title->get<std::string>();
        if (const auto text = item.find("text"); text != item.end() && text->is_string())
            step.text = text->get<std::string>();
        if (const auto image = item.find("image"); image != item.end() && image->is_string()) {
            // Set even when inside_folder refuses the name, so the view can tell a picture it
            // cannot show from a page without one.
            step.image_named = true;
            step.image = inside_folder(steps_file.parent_path(), image->get<std::string>());
        }
        steps.push_back(std::move(step));
    }
    if (steps.empty()) return std::nullopt;
    return steps;
}

fs::path tutorial_file(const core::Config& cfg) {
    const fs::path base = cfg.path("panel.tutorial_file");
    const std::string code = core::i18n::current();
    if (code == core::i18n::DEFAULT) return base;
    const fs::path localized = base.parent_path() / (base.stem().string() + "_" + code + base.extension().string());
    return core::resources::exists(localized) ? localized : base;
}

std::pair<int, int> fit_within(int w, int h, int max_w, int max_h) {
    if (w <= 0 || h <= 0) return {1, 1};
    // The 1.0 keeps small pictures from growing. For 1920x1080 within 800x600 the factors are 1,
    // 0.417 and 0.556; the smallest wins and gives 800x450.
    const double scale =
        std::min({1.0, static_cast<double>(std::max(max_w, 1)) / w, static_cast<double>(std::max(max_h, 1)) / h});
    return {std::max(1, static_cast<int>(std::nearbyint(w * scale))),
            std::max(1, static_cast<int>(std::nearbyint(h * scale)))};
}

}  // namespace zelto::ui
