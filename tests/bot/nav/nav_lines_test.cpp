// The camera moves' texts, byte for byte: the panel matches their beginnings.
#include "bot/nav/nav_lines.hpp"

#include <gtest/gtest.h>

using namespace zelto;
using namespace zelto::bot;

// Both sides are written out in full, so rewording a text means changing its literal here too.
// Some arguments are themselves texts of other functions: the reason given to line_field_wrong is
// what why_read_back(std::nullopt, "7") returns, and the one given to line_keys_then_teleport has
// the wording of msg_steps_used. Such a fragment goes into the longer line unchanged, so a new
// wording for it shows up in both.
TEST(NavLines, EveryWording) {
    // The two coordinates differ, and the positions read back, such as (511, 641) or (514, 640),
    // differ from the target. A function that swapped x with y, or the position with the target,
    // would therefore print a different text.
    const MapPos t{512, 640};
    // Rounding works on the stored binary value, and an exact tie goes to the even digit: 0.125
    // prints as 0.12 and 4.25 as 4.2, where rounding half up would give 0.13 and 4.3. 3.05 is
    // stored slightly below its decimal value and prints as 3.0. Waiting limits drop a zero
    // fraction (20.0 gives "20 sn"), while measured times keep one decimal (4.0 gives "4.0 sn").
    // An absent value prints as None, except in line_teleporting, which leaves out the whole
    // distance part. A field's digits are quoted in why_fields_read but bare in why_read_back.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {line_read_after_nudges(2, {500, 600}, "referans gorunum"),
         "Konum 2. kaydirmadan sonra okundu: (500, 600) (referans gorunum)"},
        {line_read_failed_nudging("referans gorunum", 1, 5, "up"),
         "Konum okunamadi (referans gorunum); kaydirma 1/5 (up)"},
        {line_step(3, {500, 600}, t, "right", 12, 0.117),
         "Adim 3: (500, 600) -> hedef (512, 640), right 12 birim (0.12 sn)"},
        {line_arrived({511, 641}, t, 0), "Hedefe varildi: (511, 641) (hedef (512, 640), 0 adim)"},
        {line_unreadable(2, 5, "up"), "Konum okunamadi (2/5), kaydirilip tekrar denenecek (up)"},
        {line_speed(1.41421),
         "Kamera hizi ayarlandi: tus basma katsayisi x1.41 (1 = 120 FPS; buyukse oyun FPS'i dusuk olabilir)"},
        {line_band_seen(2, 0.5, 0.61234, 0.7, 0.125, std::nullopt),
         "Bolge seridi goruldu: kamera baska bir bolgeye gecti (2 kare; oran 0.50, yazisiz 0.61, yanlar 0.70, yazi "
         "0.12; son bilinen konum None)"},
        {line_band_seen(3, 0.5, 0.5, 0.5, 0.5, MapPos{1, 2}),
         "Bolge seridi goruldu: kamera baska bir bolgeye gecti (3 kare; oran 0.50, yazisiz 0.50, yanlar 0.50, yazi "
         "0.50; son bilinen konum (1, 2))"},
        {line_teleporting({115, 80}, 20), "Isinlaniyor: hedef (115, 80) (20 birim)"},
        {line_teleporting({115, 80}, std::nullopt), "Isinlaniyor: hedef (115, 80)"},
        {std::string(LINE_TELEPORT_THEN_KEYS), "Isinlanma olmadi; yon tuslariyla gidiliyor"},
        {line_keys_then_teleport("12 adimda hedefe (1, 2) ulasilamadi"),
         "Yon tuslariyla olmadi (12 adimda hedefe (1, 2) ulasilamadi); isinlanma deneniyor"},
        {msg_unreadable(5, t), "Konum 5 denemede okunamadi; hedef (512, 640) birakildi"},
        {msg_steps_used(12, t), "12 adimda hedefe (512, 640) ulasilamadi"},
        {msg_teleport_blocked(t), "Isinlanma engellendi (hedef (512, 640)): buyutec ya da isinlanma kutusu acilmiyor"},
        {msg_teleport_failed_small(t), "Isinlanma basarisiz; hedef (512, 640) birakildi"},
        {line_teleported({511, 640}, t, 3.14), "Isinlandi: (511, 640) (hedef (512, 640), 3.1 sn)"},
        {line_teleported_unread(t, 2.06, 0.2),
         "Isinlandi (okunmadan): hedef (512, 640), 2.1 sn (kamera 0.2 sn'de durdu)"},
        {line_teleport_failed(WHY_NO_MAGNIFIER),
         "Isinlanma basarisiz: sol ustte buyutec bulunamadi (kaydirmalar da denendi)"},
        {line_not_still(3.0), "Isinlanma: kamera 3 sn icinde durmadi gibi; devam"},
        {why_not_typed("X"), "X yazilamadi; Git'e basilmadi"},
        {why_last_check("alanlarda ('51', None), istenen (512, 640)"),
         "Git'ten once son kontrol tutmadi (alanlarda ('51', None), istenen (512, 640)); Git'e basilmadi"},
        {why_dialog_stayed(t), "Git'e basildi ama kutu kapanmadi (hedef (512, 640))"},
        {why_arrival_unreadable(t, 4.25), "varista konum okunamadi (hedef (512, 640), 4.2 sn)"},
        {why_wrong_place(t, {514, 640}, 4.0), "yanlis yer: hedef (512, 640), okunan (514, 640) (4.0 sn)"},
        {line_magnifier_faint(0.7), "Buyutec soluk (0.70) ama konum yazisi okundu -> kabul"},
        {line_magnifier_found_after(2), "Buyutec 2. kaydirmadan sonra bulundu"},
        {line_magnifier_nudging(1, 4, "up"), "Buyutec bulunamadi; kaydirma 1/4 (up)"},
        {line_dialog_shown(3.05), "Isinlanma: kutu gorundu (3.0 sn beklendi)"},
        {line_wait_timeout(WAIT_FIELDS, 20.0, {{"git", 0.95}, {"x", 0.4}, {"y", 0.0}}),
         "Isinlanma: X/Y alanlari gorunmedi (20 sn) | puanlar {'git': 0.95, 'x': 0.4, 'y': 0.0}"},
        {line_fields_hidden_notice({}),
         "Isinlanma: X/Y alanlari gorunmuyor (bildirim ortuyor olabilir), bekleniyor | puanlar {}"},
        {line_dialog_reopen(5.0), "Isinlanma: kutu acilmadi; 5 sn bekleyip buyutece tekrar tiklaniyor"},
        {line_typed_on_attempt("X", 2), "Isinlanma: X 2. denemede yazildi"},
        {line_field_wrong("Y", "alanda okunan None, istenen 7", 1, 3),
         "Isinlanma: Y alani dogru degil (alanda okunan None, istenen 7); deneme 1/3"},
        {wait_field_hidden("X"), "X alani gorunmedi"},
        {wait_box_gone("Y"), "Y yazildiktan sonra kutu yok"},
        {why_brightness(0.0, 0.0215), "parlaklik 0.000 -> 0.021"},
        {why_brightness_changed(0.1, 0.1, 0.0), "parlaklik 0.100 -> 0.100, degisen 0.000"},
        {why_read_back(std::string("5121"), "121"), "alanda okunan 5121, istenen 121"},
        {why_read_back(std::nullopt, "7"), "alanda okunan None, istenen 7"},
        {why_fields_read(std::string("512"), std::nullopt, 512, 640), "alanlarda ('512', None), istenen (512, 640)"},
        {reason_git(t), "isinlanma: Git (512, 640)"},
        {reason_field("X"), "isinlanma: X alani"},
        {reason_typing("Y", 640), "isinlanma: Y=640"},
    };
    // EXPECT_EQ carries on after a mismatch, so one run shows each text that differs, with both
    // versions printed.
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The panel recognises a line by its beginning, so a prefix constant and the function that builds
// its line have to change together. The wording test above would not notice a prefix left behind,
// because it never looks at these constants.
TEST(NavLines, PanelPrefixesBeginTheirLines) {
    // One point serves as both position and target, since only the start of each line is compared
    // and the numbers can be arbitrary.
    const MapPos p{1, 2};
    // Each row pairs a prefix with a line from its own function. The teleport lines need care:
    // "Isinlandi: (511, 640)" and "Isinlandi (okunmadan): hedef" share their first word, so a
    // prefix cut down to that word would fit both.
    const std::vector<std::pair<std::string_view, std::string>> cases = {
        {STEP_PREFIX, line_step(1, p, p, "up", 3, 0.1)},
        {ARRIVED_PREFIX, line_arrived(p, p, 1)},
        {UNREADABLE_PREFIX, line_unreadable(1, 5, "up")},
        {SPEED_PREFIX, line_speed(2.0)},
        {TELEPORTING_PREFIX, line_teleporting(p, 3)},
        {TELEPORTED_PREFIX, line_teleported(p, p, 1.0)},
        {TELEPORTED_UNREAD_PREFIX, line_teleported_unread(p, 1.0, 0.5)},
        {DIALOG_REOPEN_PREFIX, line_dialog_reopen(5.0)},
        {TELEPORT_FAILED_PREFIX, line_teleport_failed("x")},
    };
    // EXPECT_TRUE reports only that the condition was false, so the line is streamed to show which
    // pair failed.
    for (const auto& [prefix, line] : cases) EXPECT_TRUE(line.starts_with(prefix)) << line;
}

// This text ends the lines that report template scores, after "puanlar". Keys stand in single
// quotes and pairs are separated by a comma and a space.
TEST(NavLines, ScoresPrintAsAMapLiteral) {
    // No scores still give a pair of braces, which is how line_fields_hidden_notice({}) comes to
    // end in "puanlar {}".
    EXPECT_EQ(scores_text({}), "{}");
    // Scores are not padded to a fixed number of decimals: 0.9 stays 0.9 beside 0.95.
    EXPECT_EQ(scores_text({{"git", 0.95}, {"x", 0.9}}), "{'git': 0.95, 'x': 0.9}");
    // A whole number keeps its ".0", unlike the waiting limits, where 20.0 prints as 20.
    EXPECT_EQ(scores_text({{"git", 1.0}}), "{'git': 1.0}");
    // A score can be negative, and the sign is kept.
    EXPECT_EQ(scores_text({{"git", -0.12}}), "{'git': -0.12}");
}
