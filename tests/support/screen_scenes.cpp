/*
 * Holds the table that pairs test scenes with the screen name expected for them, and loads a
 * configuration for tests. A table row stores a function that changes a default scene; nothing is
 * rendered here. scene_of makes a fresh scene, gives it the language and runs that function on it.
 * builtin_config works apart from the table and turns a JSON file into a Config.
 */
#include "support/screen_scenes.hpp"

#include "core/paths.hpp"
#include "core/resources.hpp"

namespace zelto::testing {

const std::vector<ScreenCase>& screen_cases() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. Labels are unique, but expected names repeat where variants must be recognised alike.
    static const std::vector<ScreenCase> cases = {
        {"map", "harita", [](Scene&) {}},
        {"city", "sehir", [](Scene& s) { s.backdrop = Backdrop::city; }},
        {"map_no_vip", "space_var", [](Scene& s) { s.vip = false; }},
        {"city_no_vip", "space_var",
         [](Scene& s) {
             s.backdrop = Backdrop::city;
             // With vip off, the city expects the same name as the map, space_var, instead of
             // sehir.
             s.vip = false;
         }},
        {"network_lost", "ag_kesildi", [](Scene& s) { s.add(network_lost()); }},
        {"war_warning", "savas_uyarisi", [](Scene& s) { s.add(war_warning()); }},
        {"exam", "eleme_sinavi", [](Scene& s) { s.add(exam_dialog()); }, true},
        {"alliance_test", "birlik_testi", [](Scene& s) { s.add(alliance_test()); }},
        {"new_troops", "yeni_kitalar", [](Scene& s) { s.add(new_troops_window()); }},
        {"troop_panel", "kita_paneli", [](Scene& s) { s.add(troop_panel(true)); }},
        {"troop_panel_full", "kita_paneli_dolu", [](Scene& s) { s.add(troop_panel(false)); }},
        {"barbarian", "barbar_kutusu", [](Scene& s) { s.add(barbarian_box()); }},
        {"barbarian_camp", "barbar_kutusu",
         [](Scene& s) {
             s.add(barbarian_box({520, 300}, false));
         }},
        {"city_box", "saldiri_kutusu", [](Scene& s) { s.add(attack_box(AttackKind::city)); }},
        {"rally_box", "saldiri_kutusu",
         [](Scene& s) {
             s.add(attack_box(AttackKind::rally, {700, 200}));
         }},
        {"fort_box", "saldiri_kutusu",
         [](Scene& s) {
             s.add(attack_box(AttackKind::fort, {480, 330}));
         }},
        {"node", "node_kutusu", [](Scene& s) { s.add(node_box()); }},
        {"node_label_covered", "node_kutusu",
         [](Scene& s) {
             // The cover starts at the box's own point, (700, 320), yet the expected name stays
             // that of the uncovered node.
             s.add(node_box({700, 320})).add(cover({700, 320, 300, 50}, {200, 214, 222}));
         }},
        {"node_taken", "node_kutusu_dolu",
         [](Scene& s) {
             s.add(node_box({420, 280}, false));
         }},
        {"blocked_route", "gecit_uyarisi", [](Scene& s) { s.add(blocked_route()); }},
        {"popup_card", "acik_kutu", [](Scene& s) { s.add(popup_card()); }},
        {"chat", "sohbet_paneli", [](Scene& s) { s.add(chat_panel()); }},
        {"own_city_box", "acik_kutu",
         [](Scene& s) {
             s.add(own_city_box({640, 300}));
         }},
        {"no_hud", "bilinmeyen", [](Scene& s) { s.hud = false; }},
    };
    return cases;
}

Scene scene_of(const ScreenCase& c, const std::string& language) {
    Scene s;
    s.language = language;
    c.build(s);
    return s;
}

core::Config builtin_config(const std::function<void(core::Json&)>& edit) {
    const auto file = core::project_root() / "config.json";
    const auto bytes = core::resources::read_bytes(file);
    core::Json data = core::Json::parse(bytes.begin(), bytes.end());
    // Calling an empty function would throw, hence the test. The edit comes before the Config is
    // made, so the constructor already gets the changed values.
    if (edit) edit(data);
    return core::Config(std::move(data), file);
}

}  // namespace zelto::testing
