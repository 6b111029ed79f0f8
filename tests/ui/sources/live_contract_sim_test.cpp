// The log lines are a contract between the bot and the panel: each rule row
// and each alert row is fed the text its producer really writes, and must be
// the row that takes it. Rows whose producer is not driven here are listed
// with a sample of their line; together the lists cover every row once.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/nav/nav_lines.hpp"
#include "bot/runtime/machine.hpp"
#include "bot/runtime/startup.hpp"
#include "core/display.hpp"
#include "core/game_window.hpp"
#include "core/i18n.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"
#include "ui/sources/live.hpp"
#include "ui/sources/live_rules.hpp"

namespace zelto::ui {
namespace {

using platform::sim::make_monitor;
using platform::sim::SimPlatform;
using zelto::testing::FakeClock;
using zelto::testing::LogCapture;
using zelto::testing::test_config;

// Sample texts come from two places: real producers run on the simulated platform, and
// hand-written tables. They are then fed to match_log_line, alert_row and error_text. Each sample
// carries the number of the row that must claim it, and the tests check both that claim and that
// no row is left over or listed twice. produced_lines() and produced_alerts() build their samples
// anew on each call, so a caller can collect them again after a change of language. The language
// set through core::i18n is shared state, so each test sets it before it matches a text.
struct Line {
    int row;
    std::string text;
};

// The first captured message that begins with `prefix`.
std::string captured(const LogCapture& log, std::string_view prefix) {
    // rfind with position 0 can match only at the start, so this is a begins-with test that does
    // not scan the whole message. Messages are tried in captured order and the first one wins.
    for (const std::string& m : log.messages())
        if (m.rfind(prefix, 0) == 0) return m;
    // ADD_FAILURE marks the test failed but does not leave the function, so the caller goes on
    // with an empty text. The dump shows which lines were written instead.
    ADD_FAILURE() << "no line begins with " << prefix << "\n" << log.dump();
    return {};
}

// The message of the error a producer raises.
template <typename F>
std::string raised(F&& f) {
    // The producer runs once. An exception not derived from std::exception is not turned into text
    // and passes on to the caller.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

// ---------------------------------------------------------------- produced lines

std::vector<Line> produced_lines() {
    // Each block below has its own simulator and capture, so captured() searches the lines of one
    // scene and a prefix cannot pick up a line left by another.
    std::vector<Line> lines;
    {
        // The game window found, its monitor and its placement.
        SimPlatform sim;
        FakeClock clock;
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        // Boxes are left, top, right, bottom: this window is 800 by 600 (1100 - 300 by 800 - 200)
        // and starts away from the monitor's corner.
        sim.add_game_window({300, 200, 1100, 800});
        // The capture must exist before the call whose lines it is to hold, so it is made between
        // the set-up and prepare_game_window.
        LogCapture log;
        core::prepare_game_window(sim, test_config(), clock);
        // One call writes the lines of rows 1, 2 and 4. Row 3 needs a smaller monitor and is
        // driven in the next block.
        lines.push_back({1, captured(log, "Oyun penceresi bulundu")});
        lines.push_back({2, captured(log, "Hedef monitor: ")});
        lines.push_back({4, captured(log, "Oyun hazir: ")});
    }
    {
        // The small layout and a monitor not at 100 %.
        SimPlatform sim;
        // The 1600 by 900 size leads to row 3's line and the scale of 1.25 to row 71's, so one
        // call to select_display serves both.
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1600, 900}, true, 1.25));
        const auto game = sim.add_game_window({100, 100, 1380, 820});
        LogCapture log;
        core::select_display(sim, test_config(), game);
        lines.push_back({3, captured(log, "Kucuk ekran modu: oyun ")});
        // This line begins with the monitor's own label, so it is looked up by a fragment from its
        // middle and not by prefix. Unlike captured(), a miss records no failure here: the default
        // record's message goes on as row 71's text.
        lines.push_back({71, log.find(": Windows olcegi").value_or(zelto::testing::CapturedRecord{}).message});
    }
    {
        LogCapture log;
        // The setting names DISPLAY7 while the list holds only DISPLAY1. The call must log this
        // and return, not raise; the monitor it picks is of no interest and is dropped.
        core::choose_display(test_config({{"window.monitor", "\\\\.\\DISPLAY7"}}),
                             {core::Monitor{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 1.0}},
                             std::nullopt);
        lines.push_back({72, captured(log, "Secili monitor ")});
    }
    {
        // The zoom key's press and the stop switch's request.
        SimPlatform sim;
        FakeClock clock;
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        const auto game = sim.add_game_window({160, 81, 1760, 981});
        sim.set_active(game);
        sim.facts().awareness = "per-monitor-v2";
        // Declared before the input that receives it, so the switch is destroyed after that input.
        core::KillSwitch ks(sim, "f12", false, 0, 0.0, clock);
        LogCapture log;
        auto input = core::GameInput::from_config(sim, test_config(), game, ks, clock);
        // The key is pressed before any stop is requested, because the input was built on the same
        // switch that request_stop acts on below.
        input->press("pgup", "zoom");
        lines.push_back({9, captured(log, "TUS 'pgup'")});
        ks.request_stop("F12 basildi");
        lines.push_back({70, captured(log, "ACIL DURDURMA: ")});
    }
    // The camera moves and the teleport.
    const MapPos at{512, 604};
    const MapPos target{600, 610};
    // From here on the producers are functions that return the finished text, so neither a
    // simulator nor a capture is needed.
    lines.push_back({17, bot::line_dialog_reopen(3.0)});
    lines.push_back({27, bot::line_step(3, at, target, "right", 90, 0.8)});
    lines.push_back({28, bot::line_teleporting(target, 40)});
    lines.push_back({29, bot::line_teleported(at, target, 1.2)});
    lines.push_back({30, bot::line_teleported_unread(target, 1.2, 0.5)});
    lines.push_back({31, bot::line_teleport_failed(bot::WHY_TWO_CLICKS)});
    lines.push_back({32, bot::line_arrived(at, target, 4)});
    lines.push_back({33, bot::line_unreadable(2, 5, "right")});
    lines.push_back({44, bot::line_speed(1.62)});
    // Taking the constant instead of a typed copy means a change of its wording reaches the check
    // of row 73.
    lines.push_back({73, std::string(UNEXPECTED_LINE)});
    return lines;
}

// Alerts are matched against error messages, so most of these texts come from raised(). Their
// numbers belong to the alert table, which is separate from the log table: row 1 here and row 1 in
// produced_lines() are different rules.
std::vector<Line> produced_alerts() {
    std::vector<Line> lines;
    lines.push_back({1, std::string(bot::NO_SCREEN_PREFIX) + bot::SETTINGS_HINT});
    lines.push_back({3, bot::UNKNOWN_SCREEN_STOP});
    // Each monitor has two boxes, the second 40 pixels shorter (720 against 680, 1080 against
    // 1040). At 1280 by 720 this monitor is the one that choose_display must refuse in the two
    // cases below.
    const core::Monitor tiny{"\\\\.\\DISPLAY3", {0, 0, 1280, 720}, {0, 0, 1280, 680}, false, 1.0};
    const core::Monitor big{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 1.0};
    lines.push_back(
        {4, raised([&] {
             // A selected monitor that exists but is too small must raise even though a large one
             // is in the list. That differs from a selected monitor that is not in the list, which
             // produced_lines() shows to be logged only.
             core::choose_display(test_config({{"window.monitor", "\\\\.\\DISPLAY3"}}), {big, tiny}, std::nullopt);
         })});
    // The same small monitor, now alone and with no window.monitor override, must end in a
    // different message, that of row 6.
    lines.push_back({6, raised([&] { core::choose_display(test_config(), {tiny}, std::nullopt); })});
    {
        SimPlatform sim;
        FakeClock clock;
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1600, 900}, true));
        sim.add_game_window({100, 100, 1380, 820});
        // A 1600 by 900 desktop calls for the small layout, and with window.small.ready set to
        // false the preparation must raise instead of placing the window.
        lines.push_back({5, raised([&] {
                             core::prepare_game_window(sim, test_config({{"window.small.ready", false}}), clock);
                         })});
    }
    {
        SimPlatform sim;
        // The simulator has no window yet, so this is the none-found case. It has to run before
        // the windows are added, as the same simulator then serves the case of two matches.
        lines.push_back({8, raised([&] { core::find_game_window(sim, "Rise of Kingdoms", "UnityWndClass"); })});
        sim.add_game_window({0, 0, 100, 100});
        sim.add_game_window({0, 0, 100, 100});
        lines.push_back({9, raised([&] { core::find_game_window(sim, "Rise of Kingdoms", "UnityWndClass"); })});
    }
    {
        SimPlatform sim;
        FakeClock clock;
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        const auto game = sim.add_game_window({300, 200, 1100, 800});
        // One monitor was added, so the front of the list is that monitor.
        const core::Monitor primary = core::list_monitors(sim).front();
        // The failure is set up just before the call that must meet it. The two later calls use
        // the same simulator and window, and have to get past this point to reach their own
        // errors.
        sim.fail("set_frame_rect", "erisim engellendi", 1);
        lines.push_back({10, raised([&] { core::place_window(sim, clock, game, primary, 1600, 900, 0, 0, 0.5, 3); })});
        // The size is valid but the offset is not: 900 + 1600 = 2500 lies beyond the monitor's
        // right edge at 1920, which is the message of row 12.
        lines.push_back(
            {12, raised([&] { core::place_window(sim, clock, game, primary, 1600, 900, 900, 0, 0.5, 3); })});
        // From here the window keeps the requested top left corner but forces its frame to 1296 by
        // 759, so a 1600 by 900 area can never be reached, however often it is tried. This comes
        // last because the change stays on the window that the earlier cases use.
        sim.update_window(game, [](platform::sim::SimWindow& w) {
            w.accept = [](const Box& b) { return Box{b.left, b.top, b.left + 1296, b.top + 759}; };
        });
        lines.push_back({11, raised([&] { core::place_window(sim, clock, game, primary, 1600, 900, 0, 0, 0.5, 3); })});
    }
    return lines;
}

// ---------------------------------------------------------------- lines whose producer is not driven here

// The harvest engine's and the session's lines (each with the wording its
// producer writes today), and the reference view's city line, which no
// producer writes.
const Line PENDING[] = {
    {5, "Oturum devam ediyor: merkez (600, 600), halka 2/6, 14 hucre tarandi, 3 gonderildi, 1 izlemede"},
    {6, "Acilis tamam. MOD: topla (toplama)"},
    {7, "Referans gorunume donuluyor (baslangic, 1. deneme)"},
    {8, "Sehre varildi"},
    {10, "Space'ten sonra 8 sn icinde sehir gorulmedi (1/3)"},
    {11, "3 Space denemesinde sehre donulemedi"},
    {12, "Sehirden haritaya gecilemedi (6 sn)"},
    {13, "Zoomdan sonra harita ekrani taninmadi"},
    {14, "Referans gorunumde konum okunamadi"},
    {15, "Referans gorunum hazir (kamera sehirde, tarama zoomunda)"},
    {16,
     "FARKLI BOLGE UYARISI: 4. halkada (700, 650) bolge seridi goruldu; burada cevherlere kita GONDERILMEZ. "
     "Sehre donuluyor, bu oturumda en fazla 3. halka"},
    {18, "Isinlanma engellendi (kutu acilmiyor); sehre donuluyor (1/3)"},
    {19, "Spiral sehirden bastan"},
    {20, "Ag baglantisi kesildi: ONAYLA'ya basildi"},
    {21, "Ag yeniden baglandi"},
    {22, "Birlik Testi penceresi kapandi"},
    {23, "Sehir dogrulamasi (onbellek): (600, 600) -> TAMAM"},
    {24, "Sehir yer degistirmis: (600, 600) -> (640, 610)"},
    {25, "Kucuk ekran: sehir kutusundaki koordinat okunamadi"},
    {26, "Spiralin merkezi (sehir) belirlendi: (600, 600)"},
    {34, "Hucre (610, 609): 1 bos, 2 dolu/gelen"},
    {35, "Hucre (610, 609) atlandi (konum okunamadi)"},
    {36, "Node kutusu: node_kutusu, node konumu (611, 610)"},
    {37, "Kita paneli: kita_paneli (bos kita var)"},
    {38, "Yeni Kitalar penceresi acildi"},
    {39, "GONDERILDI -> node (611, 610) | 3 hucre"},
    {40, "Kita sayaci 5/5: node (611, 610) izlemeye alindi"},
    {41, "Node (611, 610) tiklayinca dolu cikti"},
    {42, "Node (611, 610) dolu (kazma)"},
    {43, "Izlenen node'a donuluyor: (611, 610)"},
    {45, "Kristale tiklama yanlis pencere acti (kapatildi); 4 sn kamera oynatilmadan bekleniyor (deneme 1/2)"},
    {46, "Bekleme sonu: kristal ~(611, 610) yerinde ve bos, tekrar tiklaniyor"},
    {47, "Bekleme sonu: node ~(611, 610) birakildi (ekran haritada degil); taramaya devam"},
    {48, "Node ~(611, 610): 3 tiklamada da kutusu acilmadi; bir sure kenara kondu"},
    {49, "Izlenen node (611, 610): toplama akisi durdu (Kutu yok)"},
    {50, "Izlenen node'a gidilemedi: konum okunamadi"},
    {51, "Izlenen node (611, 610) artik bos degil"},
    {52, "Kita bosaldi (sayac 4/5)"},
    {53, "Spiral tamamlandi; yeni halka sayisi -> 3"},
    {54, "Butun spiral tarandi; en eski hucreler yenilenecek"},
    {55, "Manuel rota hazir: 12 hucre, sehirden en uzak 3. halka"},
    {56, "Manuel alanin bir turu bitti"},
    {57, "Butun manuel alan tarandi"},
    {58, "Haritada degilim, kurtarma"},
    {59, "Toplama akisi durdu: Kutu acilmadi (bu nokta atlandi)"},
    {60, "Node ~(611, 610) bulundu, ekranin ortasina aliniyor"},
    {61, "Node ~(611, 610) ortaya alininca bos bulunamadi"},
    {62, "Node ~(611, 610) ortaya alinamadi (kenarda); tiklanmadi"},
    {63, "Eleme Sinavi penceresi: HAYIR'a basiliyor (sinav sayfasina gidilmez)"},
    {64, "Savas/taarruz uyari penceresi: HAYIR'a basiliyor"},
    {65, "Tiklanan yer sehir/kale kutusu; kapatiliyor"},
    {66, "Node ~(611, 610) kutusu acilamadi (barbar ya da bos); node degil sayildi"},
    {67, "Tiklanan yer node degil: bilinmeyen bir kutu acildi, kapatiliyor"},
    {68, "Barbar kutusu acildi (SALDIR'a dokunulmaz), kapatiliyor"},
    {69, "Ekran taninmadi, tekrar bakiliyor (1/5)"},
    {74, "DURUM: harita (butonlar: ['buyutec'])"},
};
const Line PENDING_ALERTS[] = {
    {2, "Haritadayim ama konum okunamiyor (1/5). Oyunun grafik ayari ORTA mi?"},
    {7, "Manuel tarama alani kullanilamiyor: too_few"},
};

// It is not enough that some row takes a line: a pattern so broad that it claims another row's
// text shows up here as a wrong row number.
TEST(LogContract, EveryRuleRowTakesItsProducersLine) {
    core::i18n::set_language("en");
    std::set<int> rows;
    auto check = [&](const Line& line) {
        SCOPED_TRACE(line.text);
        const auto hit = match_log_line(line.text);
        // ASSERT_TRUE returns from the lambda, not from the test. It guards the use of hit below,
        // and the loop goes on with the next sample; the row then stays out of the set, so the
        // count fails too.
        ASSERT_TRUE(hit) << "row " << line.row;
        EXPECT_EQ(hit->row, line.row);
        // insert().second is false when the number is already in the set, which exposes a row that
        // is in both lists or twice in one.
        EXPECT_TRUE(rows.insert(line.row).second) << "row " << line.row << " listed twice";
    };
    for (const Line& line : produced_lines()) check(line);
    for (const Line& line : PENDING) check(line);
    // 18 produced lines and 56 pending ones make 74. Since the set holds distinct whole numbers, a
    // size of 74 with least 1 and greatest 74 leaves no gap.
    EXPECT_EQ(rows.size(), 74u);
    EXPECT_EQ(*rows.begin(), 1);
    EXPECT_EQ(*rows.rbegin(), 74);
    // Ties the samples to the rule table itself: a rule added without a sample, or removed while
    // its sample stays, fails here.
    EXPECT_EQ(log_rules().size(), 74u);
}

TEST(LogContract, EveryAlertRowTakesItsProducersMessage) {
    core::i18n::set_language("en");
    std::set<int> rows;
    auto check = [&](const Line& line) {
        SCOPED_TRACE(line.text);
        // alert_row gives an optional, and an empty one is unequal to every number, so an
        // unmatched text fails here without a separate check.
        EXPECT_EQ(alert_row(line.text), line.row);
        // error_text hands back a text that no row knows unchanged, so a different result shows
        // that a row's own wording was used.
        EXPECT_NE(error_text(line.text), line.text);
        EXPECT_TRUE(rows.insert(line.row).second);
    };
    for (const Line& line : produced_alerts()) check(line);
    for (const Line& line : PENDING_ALERTS) check(line);
    // Ten produced alerts and two pending ones; rows counts distinct numbers, so a duplicate
    // cannot make up for a missing row.
    EXPECT_EQ(rows.size(), 12u);
    EXPECT_EQ(alert_rules().size(), 12u);
}

// Every text a row makes is fully filled in each UI language.
TEST(LogContract, TextsAreWholeInEveryLanguage) {
    // The log samples are collected once and reused for all four languages, while the alerts
    // further down are produced again under each one.
    std::vector<Line> all = produced_lines();
    all.insert(all.end(), std::begin(PENDING), std::end(PENDING));
    for (const char* code : {"tr", "en", "vi", "zh"}) {
        SCOPED_TRACE(code);
        core::i18n::set_language(code);
        for (const Line& line : all) {
            // Must be a copy: the match is a temporary that ends with this statement, and the loop
            // below takes pointers into out.
            const auto out = match_log_line(line.text)->out;
            // Both outputs are optional. An absent one becomes a null pointer and is skipped, as a
            // row may give an event, a phase, both or neither.
            for (const auto* pair : {out.event ? &*out.event : nullptr, out.phase ? &*out.phase : nullptr}) {
                if (!pair) continue;
                for (const std::string& text : {pair->first, pair->second}) {
                    // An opening brace left in the text means a placeholder was not filled in; the
                    // samples themselves contain none.
                    EXPECT_EQ(text.find('{'), std::string::npos) << line.row << ": " << text;
                    // A text that starts with this prefix, or with the one below, is a message key
                    // shown in place of its wording.
                    EXPECT_EQ(text.rfind("ev.", 0), std::string::npos) << line.row << ": " << text;
                    EXPECT_EQ(text.rfind("ph.", 0), std::string::npos) << line.row << ": " << text;
                }
            }
        }
        // Collected after the language switch, so the producers' messages must be recognised
        // whichever language is set while they are raised.
        std::vector<Line> alerts = produced_alerts();
        alerts.insert(alerts.end(), std::begin(PENDING_ALERTS), std::end(PENDING_ALERTS));
        for (const Line& line : alerts) {
            const std::string text = error_text(line.text);
            EXPECT_EQ(text.find('{'), std::string::npos) << text;
            // Searched for anywhere and not just at the start, because an alert may join several
            // texts and a bare key could stand in the middle.
            EXPECT_EQ(text.find("err."), std::string::npos) << text;
        }
    }
    // Leaves the language that the fixtures of the neighbouring tests also restore.
    core::i18n::set_language("tr");
}

}  // namespace
}  // namespace zelto::ui
