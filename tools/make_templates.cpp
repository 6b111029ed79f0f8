// Cuts the built-in screen, button, chat and per-language templates out of
// rendered scenes and writes them under data/templates/. Run by hand after the
// scenes change; the output is checked in. Any file can later be replaced by an
// image cut from the real game under the same name.
//
//   make_templates [templates folder]
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "support/scene.hpp"

namespace fs = std::filesystem;
using namespace zelto::testing;

namespace {

// One template to cut. File and name are separate because several files can come from the same
// drawn item: "screens/kuyruk" and "screens/kuyruk@720" both cut "kuyruk", from different layouts.
struct Cut {
    std::string file;  // relative to the templates folder, without ".png"
    std::string name;  // template name drawn in the scene
    // Called by write(), once per language, so building the list draws nothing.
    std::function<Scene(const std::string& lang)> scene;
    SceneLayout layout = SceneLayout::normal;
    // True cuts the template for "tr" and "en" under lang/<language>/. False cuts it once, from
    // the Turkish scene, straight under the templates folder.
    bool per_language = true;
};

// A scene with no added layer, enough for the items that belong to the map or city view itself.
Scene base(const std::string& lang, Backdrop backdrop = Backdrop::map) {
    Scene s;
    s.language = lang;
    s.backdrop = backdrop;
    return s;
}

// The same scene with one window or panel on top, which is what the templates inside a dialog are
// cut from.
Scene with(const std::string& lang, Layer layer, Backdrop backdrop = Backdrop::map) {
    Scene s = base(lang, backdrop);
    s.add(std::move(layer));
    return s;
}

// The rows above the blank line pass false and are shared by the languages; those below it leave
// per_language at true. Rows whose file ends in "@720" are rendered in the small layout, and a new
// one must name that layout too, since the suffix alone changes nothing.
std::vector<Cut> cuts() {
    const auto map = [](const std::string& l) { return base(l); };
    const auto city = [](const std::string& l) { return base(l, Backdrop::city); };
    return {
        {"screens/hud_vip", "hud_vip", map, SceneLayout::normal, false},
        {"screens/hud_vip@720", "hud_vip", map, SceneLayout::small, false},
        {"screens/buyutec", "buyutec", map, SceneLayout::normal, false},
        {"screens/space_harita", "space_harita", map, SceneLayout::normal, false},
        {"screens/space_sehir", "space_sehir", city, SceneLayout::normal, false},
        {"screens/birlik_amblem", "birlik_amblem", [](const std::string& l) { return with(l, alliance_test()); },
         SceneLayout::normal, false},
        {"buttons/birlik_kapat", "birlik_kapat", [](const std::string& l) { return with(l, alliance_test()); },
         SceneLayout::normal, false},
        {"buttons/yeni_kitalar_kapat", "yeni_kitalar_kapat",
         [](const std::string& l) { return with(l, new_troops_window()); }, SceneLayout::normal, false},
        {"teleport/git", "git", [](const std::string& l) { return with(l, teleport_dialog({})); }, SceneLayout::normal,
         false},
        {"teleport/x", "x", [](const std::string& l) { return with(l, teleport_dialog({})); }, SceneLayout::normal,
         false},
        {"teleport/y", "y", [](const std::string& l) { return with(l, teleport_dialog({})); }, SceneLayout::normal,
         false},
        {"chat/sohbet_ok", "sohbet_ok", [](const std::string& l) { return with(l, chat_panel()); }, SceneLayout::normal,
         false},

        {"screens/ag_kesildi", "ag_kesildi", [](const std::string& l) { return with(l, network_lost()); }},
        {"screens/ag_kesildi@720", "ag_kesildi", [](const std::string& l) { return with(l, network_lost()); },
         SceneLayout::small},
        {"screens/barbarlar", "barbarlar", [](const std::string& l) { return with(l, barbarian_box()); }},
        {"screens/bildirim_baslik", "bildirim_baslik", [](const std::string& l) { return with(l, war_warning()); }},
        {"screens/eleme_sinavi", "eleme_sinavi", [](const std::string& l) { return with(l, exam_dialog()); }},
        {"screens/gecit_uyarisi", "gecit_uyarisi", [](const std::string& l) { return with(l, blocked_route()); }},
        {"screens/kaynak_noktasi", "kaynak_noktasi", [](const std::string& l) { return with(l, node_box()); }},
        {"screens/kuyruk", "kuyruk", [](const std::string& l) { return with(l, troop_panel(true)); }},
        {"screens/kuyruk@720", "kuyruk", [](const std::string& l) { return with(l, troop_panel(true)); },
         SceneLayout::small},
        {"screens/sehir_etiket", "sehir_etiket",
         [](const std::string& l) { return with(l, attack_box(AttackKind::city)); }},
        {"screens/sehir_etiket@720", "sehir_etiket",
         [](const std::string& l) { return with(l, attack_box(AttackKind::city)); }, SceneLayout::small},
        {"screens/yeni_kitalar_baslik", "yeni_kitalar_baslik",
         [](const std::string& l) { return with(l, new_troops_window()); }},
        {"buttons/evet", "evet", [](const std::string& l) { return with(l, war_warning()); }},
        {"buttons/hayir", "hayir", [](const std::string& l) { return with(l, war_warning()); }},
        {"buttons/hayir_kirmizi", "hayir_kirmizi", [](const std::string& l) { return with(l, exam_dialog()); }},
        {"buttons/intikal_et", "intikal_et", [](const std::string& l) { return with(l, new_troops_window()); }},
        {"buttons/intikal_et_kucuk", "intikal_et_kucuk",
         [](const std::string& l) { return with(l, troop_panel(true)); }},
        {"buttons/kesif_yap", "kesif_yap", [](const std::string& l) { return with(l, attack_box(AttackKind::city)); }},
        {"buttons/onayla", "onayla", [](const std::string& l) { return with(l, network_lost()); }},
        {"buttons/saldir", "saldir", [](const std::string& l) { return with(l, barbarian_box()); }},
        {"buttons/saldir_kale", "saldir_kale",
         [](const std::string& l) { return with(l, attack_box(AttackKind::fort)); }},
        {"buttons/topla", "topla", [](const std::string& l) { return with(l, node_box()); }},
        {"buttons/toplu_saldiri", "toplu_saldiri",
         [](const std::string& l) { return with(l, attack_box(AttackKind::city)); }},
        {"buttons/yeni_kitalar", "yeni_kitalar", [](const std::string& l) { return with(l, troop_panel(true)); }},
    };
}

// The second Turkish image of the resource-point label: the taken node's box.
Cut label_variant() {
    // Kept out of cuts() because per_language is true by default, and the loop in main would then
    // cut an English image as well.
    return {"screens/kaynak_noktasi@2", "kaynak_noktasi",
            [](const std::string& l) { return with(l, node_box(kBoxAt, false)); }};
}

// Templates that could not be cut or written; the run then fails.
int failures = 0;

// Renders the scene, finds the named item and saves its rectangle as rel + ".png". The path comes
// in separately from cut.file because main puts the language folder in front. Returns true only
// when a file was written, so the caller can add the result to its count.
bool write(const fs::path& root, const std::string& rel, const Cut& cut, const std::string& lang) {
    const Rendered shot = render(cut.scene(lang), cut.layout);
    // The rectangles from where() are applied to this converted frame, not to the raw render, so a
    // small-layout cut is also taken at reference size.
    const cv::Mat frame = to_reference(shot.frame);
    const auto where = shot.where(cut.name);
    const auto size = template_size(cut.name, lang);
    // Not counted as a failure, so a template that exists in one language only does not fail the
    // run.
    if (!where || !size) return false;  // this language has no such image
    // The corner comes from the drawing but the size from template_size, so the file has the
    // listed size even if the drawn rectangle differs.
    const cv::Rect r(where->tl(), *size);
    cv::Mat mean, sd;
    cv::meanStdDev(frame(r), mean, sd);
    // An almost even patch gives a matcher nothing to hold on to. The deviation of the first
    // channel decides: one flat colour gives 0 and is refused, while half 100 and half 110 gives 5
    // and passes.
    if (sd.at<double>(0) < 4.0) {
        std::fprintf(stderr, "flat template: %s\n", rel.c_str());
        ++failures;
        return false;
    }
    const fs::path out = root / (rel + ".png");
    // Makes the missing folders on the way, such as lang/en/buttons; existing ones are no error.
    fs::create_directories(out.parent_path());
    if (!cv::imwrite(out.string(), frame(r).clone())) {
        std::fprintf(stderr, "cannot write %s\n", out.string().c_str());
        ++failures;
        return false;
    }
    std::printf("%s %dx%d\n", rel.c_str(), r.width, r.height);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(ZELTO_SOURCE_DIR) / "data" / "templates";
    int written = 0;
    for (const auto& cut : cuts()) {
        // Shared templates are drawn in Turkish and keep their bare path, for example
        // teleport/git.png.
        if (!cut.per_language) {
            written += write(root, cut.file, cut, "tr");
            continue;
        }
        // The language goes both into the scene and into the path: "buttons/evet" becomes
        // lang/tr/buttons/evet.png and lang/en/buttons/evet.png.
        for (const std::string lang : {"tr", "en"}) written += write(root, "lang/" + lang + "/" + cut.file, cut, lang);
    }
    written += write(root, "lang/tr/" + label_variant().file, label_variant(), "tr");
    // Git does not track empty folders, so each of these two gets an empty placeholder file.
    for (const char* keep : {"screens/.gitkeep", "buttons/.gitkeep"}) {
        const fs::path p = root / keep;
        // An existing placeholder is left alone, because opening it with "w" would empty it.
        if (fs::exists(p)) continue;
        fs::create_directories(p.parent_path());
        if (std::FILE* f = std::fopen(p.string().c_str(), "w")) {
            std::fclose(f);
        } else {
            std::fprintf(stderr, "cannot write %s\n", p.string().c_str());
            ++failures;
        }
    }
    std::printf("%d templates written to %s\n", written, root.string().c_str());
    // Flat cuts and failed writes both end in exit code 1, though the other templates are still on
    // disk.
    return failures == 0 ? 0 : 1;
}
