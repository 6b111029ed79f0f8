// The log-line rules, the alert rules and their text helpers.
#include "ui/sources/live_rules.hpp"

#include <gtest/gtest.h>

#include "core/i18n.hpp"

namespace zelto::ui {
namespace {

// Hand-written lines go through the rule functions, and the exact English output is compared, down
// to punctuation. A line is first offered to the rows; a match yields an output with optional
// event, phase, camera position and screen, and a record without a match is judged by its level in
// read_record. Error messages take a separate path through alert_row and error_text. The expected
// texts are English, so the fixture sets that language before each test and puts Turkish back
// afterwards.
class LiveRules : public ::testing::Test {
protected:
    void SetUp() override { core::i18n::set_language("en"); }
    void TearDown() override { core::i18n::set_language("tr"); }
};

// The expected output in flat form. An empty level or phase demands that the output be absent, so
// a case also catches an event or phase that should not be there.
struct RuleCase {
    const char* message;
    int row;
    const char* level;   // "" for no event
    const char* text;    // the event's text
    const char* phase;   // "" for no phase
    const char* detail;  //
};

// Many cases come in pairs that differ in one detail. A known mode, reason or stop cause is
// translated, while an unknown one is kept as written: "izle" becomes Watch but "baska" stays.
// Matching is exact, so "kurtarma" adds "(recovery)" and "Kurtarma" does not.
TEST_F(LiveRules, FirstMatchingRowGivesItsOutput) {
    // Some numbers and cuts to keep: a key factor of x1.50 adds the note on low FPS and x1.49 does
    // not. The monitor label ends at its first bracket, so "Ekran 1 (A) (...) (B)" gives "Ekran
    // 1". A reason with brackets of its own, "Kutu (a) yok", is kept whole. Both wordings of the
    // 5/5 line lead to row 40 and the same text.
    const RuleCase cases[] = {
        {"Oyun penceresi bulundu: hwnd=5", 1, "", "", "Preparing", "Game window found"},
        {"Hedef monitor: Ekran 1 (A) (\\\\.\\DISPLAY1) (B)", 2, "info", "Game screen: Ekran 1", "", ""},
        {"Oyun hazir: ic alan 1600x900 @ (0,0) (x)", 4, "info", "Game window placed at 1600×900", "Preparing",
         "Self-check: reading screen and position"},
        {"Acilis tamam. MOD: izle (sadece ekran)", 6, "success", "Bot started (mode: Watch)", "Started", ""},
        {"Acilis tamam. MOD: baska", 6, "success", "Bot started (mode: baska)", "Started", ""},
        {"Referans gorunume donuluyor (kurtarma, 2. deneme)", 7, "info", "Reference view: returning to city (recovery)",
         "Reference view", "Space → returning to city"},
        {"Referans gorunume donuluyor (Kurtarma, 2. deneme)", 7, "info", "Reference view: returning to city",
         "Reference view", "Space → returning to city"},
        {"TUS 'pgup' (42.6 ms) | neden: zoom", 9, "info", "Scan zoom: single PgUp tap (42.6 ms)", "", ""},
        {"Adim 3: (0512, 604) -> hedef (600, 610) | tus", 27, "", "", "Moving to cell", "Target (600, 610)"},
        {"Izlenen node'a donuluyor: (512, 604)", 43, "info", "Going to watched node: (512, 604)",
         "Going to watched node", "(512, 604)"},
        {"Kamera hizi ayarlandi: tus basma katsayisi x1.50", 44, "info",
         "Camera speed adjusted: keys held ×1.50 (game FPS looks low)", "", ""},
        {"Kamera hizi ayarlandi: tus basma katsayisi x1.49", 44, "info", "Camera speed adjusted: keys held ×1.49", "",
         ""},
        {"Kamera hizi ayarlandi: tus basma katsayisi x.", 44, "info", "Camera speed adjusted: keys held ×.", "", ""},
        {"Bekleme sonu: node ~(5, 6) birakildi (kazma var, kapilmis); taramaya devam", 47, "info",
         "Node (5, 6) dropped (pickaxe present, taken); scanning continues", "", ""},
        {"Bekleme sonu: node ~(5, 6) birakildi (kazma var, kapilmis!); taramaya devam", 47, "info",
         "Node (5, 6) dropped (kazma var, kapilmis!); scanning continues", "", ""},
        {"Izlenen node (5, 6): toplama akisi durdu (Kutu (a) yok)", 49, "warning",
         "Watched node (5, 6): gathering interrupted (Kutu (a) yok); bot did not stop, scanning continues", "", ""},
        {"Kita sayaci 5/5: node (1, 2) izlemeye alindi", 40, "warning", "Troops 5/5: node (1, 2) added to watch list",
         "", ""},
        {"Kitalar 5/5 (panelde gorundu): node (1, 2) izlemeye alindi", 40, "warning",
         "Troops 5/5: node (1, 2) added to watch list", "", ""},
        {"Savas/taarruz uyari penceresi: HAYIR'a basiliyor", 64, "error",
         "War/attack warning appeared: pressed NO (attack not confirmed)", "", ""},
        {"ACIL DURDURMA: F12 basildi", 70, "warning", "Emergency stop: F12 pressed", "", ""},
        {"ACIL DURDURMA: F12 ve kose", 70, "warning", "Emergency stop: F12 pressed", "", ""},
        {"ACIL DURDURMA: fare sol ust kosede (1,2)", 70, "warning", "Emergency stop: mouse moved to top-left corner",
         "", ""},
        {"ACIL DURDURMA: panelden duraklatildi", 70, "warning", "Emergency stop: panelden duraklatildi", "", ""},
        {"Ekran 2: Windows olcegi %100 degil: Windows olcegi %100 degil", 71, "warning",
         "Ekran 2: Windows scale is not 100%, recognition may fail", "", ""},
        {"Panel: beklenmeyen hata", 73, "", "", "", ""},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.message);
        const auto hit = match_log_line(c.message);
        // Used in the test body itself, ASSERT_TRUE ends the whole test, so the cases after a miss
        // are not run. It has to come before hit is dereferenced.
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->row, c.row);
        // Reads the first character, which is zero for "", so an empty level takes the else branch
        // and requires that there be no event.
        if (*c.level) {
            ASSERT_TRUE(hit->out.event);
            EXPECT_EQ(hit->out.event->first, c.level);
            EXPECT_EQ(hit->out.event->second, c.text);
        } else {
            EXPECT_FALSE(hit->out.event);
        }
        // Checked apart from the event, since the two are independent: row 1 gives a phase without
        // an event and row 44 an event without a phase.
        if (*c.phase) {
            ASSERT_TRUE(hit->out.phase);
            EXPECT_EQ(hit->out.phase->first, c.phase);
            EXPECT_EQ(hit->out.phase->second, c.detail);
        } else {
            EXPECT_FALSE(hit->out.phase);
        }
    }
}

TEST_F(LiveRules, CameraAndScreen) {
    // The leading zero must be read as decimal: 0512 is 512 here, where an octal reading would
    // give 330.
    auto adim = match_log_line("Adim 3: (0512, 604) -> hedef (600, 610)");
    ASSERT_TRUE(adim);
    EXPECT_EQ(adim->out.camera, (MapPos{512, 604}));  // where the camera is, not the target
    auto tp = match_log_line("Isinlaniyor: hedef (600, 610)");
    ASSERT_TRUE(tp);
    // The line announces a jump that has not happened yet, so its target must not be taken for the
    // camera's position.
    EXPECT_FALSE(tp->out.camera);
    // All three wordings report an arrival, so the position they name becomes the camera's, even
    // when it is the target of a jump whose end was not read.
    for (const char* line :
         {"Isinlandi: (7, 8) (1.2 sn)", "Isinlandi (okunmadan): hedef (7, 8)", "Hedefe varildi: (7, 8)"}) {
        auto hit = match_log_line(line);
        ASSERT_TRUE(hit) << line;
        EXPECT_EQ(hit->out.camera, (MapPos{7, 8}));
        EXPECT_EQ(hit->out.phase->second, "Position (7, 8)");
    }
    // The screen is the name between "DURUM: " and the bracket; the list of buttons is not part of
    // it.
    auto screen = match_log_line("DURUM: node_kutusu (butonlar: ['topla', 'kapat'])");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->row, 74);
    EXPECT_EQ(screen->out.screen, "node_kutusu");
}

// Near misses must stay unmatched. Each resembles a real line but differs in one part:
// "(kurtarma)" lacks the attempt number, 'space' stands where row 9 has 'pgup', and "goz" stands
// where row 3 has "oyun".
TEST_F(LiveRules, UnmatchedRecordsByLevel) {
    EXPECT_FALSE(match_log_line("x Oyun penceresi bulundu"));  // not at the start
    EXPECT_FALSE(match_log_line("Node ~(1, 2) ortaya alininca ortada bos node yok"));
    EXPECT_FALSE(match_log_line("Eleme Sinavi penceresinde HAYIR guvenle bulunamadi"));
    EXPECT_FALSE(match_log_line("Savas/taarruz uyarisi"));
    EXPECT_FALSE(match_log_line("Referans gorunume donuluyor (kurtarma)"));
    EXPECT_FALSE(match_log_line("TUS 'space' (42.6 ms)"));
    EXPECT_FALSE(match_log_line("Kucuk ekran modu: goz 1600x900"));

    // Without a matching row a warning still reaches the user, with the message itself as the
    // event's text.
    const RuleOut warn = read_record(core::Level::Warning, "Bir sey oldu");
    ASSERT_TRUE(warn.event);
    EXPECT_EQ(warn.event->first, "warning");
    EXPECT_EQ(warn.event->second, "Bir sey oldu");
    // Both levels are folded into the single event level "error".
    for (core::Level level : {core::Level::Error, core::Level::Critical}) {
        const RuleOut err = read_record(level, "Kotu");
        ASSERT_TRUE(err.event);
        EXPECT_EQ(err.event->first, "error");
    }
    // An unmatched info record gives nothing, so ordinary log lines do not fill the event list.
    EXPECT_TRUE(read_record(core::Level::Info, "Bir sey oldu").empty());
    // Here a row does match, row 73, and its output is empty. The match counts even so: the record
    // must not fall back to an error event.
    EXPECT_TRUE(read_record(core::Level::Error, "Panel: beklenmeyen hata").empty());
    // A matched line gives its own output only, whatever its level.
    const RuleOut matched = read_record(core::Level::Error, "Kita bosaldi");
    EXPECT_EQ(matched.event->first, "info");
}

TEST_F(LiveRules, BrokenUtf8NeverFails) {
    // \xff and \xfe never occur in valid UTF-8, and \xc3 opens a two-byte character that is cut
    // off. The readable front part must still lead to row 34.
    const std::string bad = std::string("Hucre (1, 2): 1 bos, 0 dolu/gelen \xff\xfe") + "\xc3";
    const auto hit = match_log_line(bad);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->row, 34);
    EXPECT_TRUE(read_record(core::Level::Warning, "\xff\xff").event);
    // The bad byte at the start keeps every row from matching, and the text must come back byte
    // for byte.
    EXPECT_EQ(error_text("\xff Oyun"), "\xff Oyun");
}

TEST_F(LiveRules, TextHelpers) {
    // The test for F12 is case-sensitive and comes before the one for the corner: "F12 kose" names
    // both and gives "f12", while "f12 basildi" is unknown and is returned as it is.
    EXPECT_EQ(brake("F12 basildi"), "f12");
    EXPECT_EQ(brake("F12 kose"), "f12");
    EXPECT_EQ(brake("fare sol ust kosede (0,0)"), "corner");
    EXPECT_EQ(brake("f12 basildi"), "f12 basildi");
    EXPECT_EQ(brake("panelden kapatildi"), "panelden kapatildi");
    EXPECT_EQ(mode_text("izle"), "Watch");
    EXPECT_EQ(mode_text("topla"), "Gather");
    EXPECT_EQ(mode_text("yok"), "yok");
    EXPECT_EQ(why("kazma var, kapilmis"), "pickaxe present, taken");
    // A single trailing space is enough to miss the known reason, so the text comes back
    // unchanged, space included.
    EXPECT_EQ(why("kazma var, kapilmis "), "kazma var, kapilmis ");
    // The table is indexed from 0 and rows are numbered from 1, so index 25 is row 26. Inserting a
    // rule above it breaks this lookup.
    const auto hit = log_rules()[25].pattern.search("Spiralin merkezi (sehir) belirlendi: (512, 604)");
    ASSERT_TRUE(hit);
    EXPECT_EQ(xy(*hit), "(512, 604)");
}

TEST_F(LiveRules, AlertTexts) {
    // The phrase "cok kucuk" occurs twice, and the label must end before the first one, which
    // leaves "(Ekran 2)". Two hints are then appended, each after a space.
    EXPECT_EQ(error_text("Secili monitor (Ekran 2) cok kucuk) cok kucuk. gerek"),
              "The selected monitor (Ekran 2) is too small. " + core::i18n::t("err.taskbar_hint") + " " +
                  core::i18n::t("err.screen_size"));
    // The message spans two lines, so the pattern of row 12 has to match across the line break.
    EXPECT_EQ(alert_row("Ic alan 1600x900 @ (0,0)\nhedef disina tasiyor."), 12);
    // Alert patterns are tied to the start of the text: the leading "x " is enough to prevent a
    // match, while the same message without it is taken below.
    EXPECT_EQ(alert_row("x 2 oyun penceresi bulundu, tek olmali"), std::nullopt);
    // The number of windows is carried over into the text, and what follows the colon is dropped.
    EXPECT_EQ(error_text("2 oyun penceresi bulundu, tek olmali: [..]"),
              "2 game windows found, there must be only one. Close the extra ones.");
    EXPECT_EQ(error_text("Yakalama acilamadi: x"), "Yakalama acilamadi: x");
    // The attempt counter is kept, and the row matches even without the question about graphics
    // settings that the full message ends with.
    EXPECT_EQ(error_text("Haritadayim ama konum okunamiyor (1/3)"),
              "On the map but the position cannot be read (1/3). " + core::i18n::t("err.settings_hint"));
    const auto a = city_alert();
    const auto b = city_alert();
    // Each call makes an object of its own: the two handles differ while their contents are equal.
    EXPECT_NE(a, b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->kind, "city");
    EXPECT_EQ(a->title, "The bot cannot reach the city");
    core::i18n::set_language("tr");
    // The title is copied out because the alert is a temporary. It must follow the language in
    // force at the call, while the alert made earlier keeps its English title.
    const std::string turkish = city_alert()->title;
    core::i18n::set_language("en");
    EXPECT_NE(turkish, a->title);
}

}  // namespace
}  // namespace zelto::ui
