// The game's dialogs, boxes and panels, each at the place and size that the
// recogniser's templates and the collection rules expect.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "support/scene.hpp"
#include "support/scene_text.hpp"

namespace zelto::testing {

namespace {

// Colours are in blue, green, red order: kGold has red 215, green 170 and blue 60.
const cv::Scalar kInk(52, 44, 38);
const cv::Scalar kWhite(250, 250, 250);
const cv::Scalar kPaper(226, 238, 244);  // light parchment of boxes and dialogs
const cv::Scalar kTitleBar(120, 72, 34);
const cv::Scalar kGold(60, 170, 215);

// Each tone stands for a gradient and an edge colour, set in button().
enum class Tone { blue, red, orange };

// A button exactly the size of its template, placed under the template's name.
void button(Canvas& c, const char* name, cv::Rect r, Tone tone, std::string_view caption, double cap = 0.0,
            int font = cv::FONT_HERSHEY_DUPLEX) {
    cv::Scalar top, bottom, edge;
    switch (tone) {
        case Tone::blue:
            top = {235, 170, 70};
            bottom = {165, 95, 25};
            edge = {110, 60, 20};
            break;
        case Tone::red:
            top = {80, 80, 230};
            bottom = {30, 30, 150};
            edge = {20, 20, 90};
            break;
        case Tone::orange:
            top = {60, 175, 250};
            bottom = {15, 105, 215};
            edge = {10, 60, 130};
            break;
    }
    c.vgradient(r, top, bottom);
    c.border(r, edge, 2.0);
    // A highlight just inside the 2-unit edge, 60% of the top colour and 40% white.
    c.fill({r.x + 3.0, r.y + 3.0, r.width - 6.0, 2.0}, top * 0.6 + kWhite * 0.4);
    c.text(caption, {r.x + 4.0, r.y + 2.0, r.width - 8.0, r.height - 4.0},
           {font, kWhite, r.height > 40 ? 2.2 : 1.6, cap, true});
    // Records the whole button, edge included, not just its caption.
    c.place(name, r);
}

// A text label of a box: the template covers the caption's box.
void label(Canvas& c, const char* name, cv::Rect r, std::string_view caption, const cv::Scalar& ink = kInk,
           int font = cv::FONT_HERSHEY_DUPLEX, double weight = 1.4) {
    c.text(caption, {double(r.x), double(r.y), double(r.width), double(r.height)},
           {font, ink, weight, r.height * 0.62, false});
    c.place(name, r);
}

// Takes the template's size in the canvas language, then the Turkish one, and last 100 by 20, so
// an element without a template still gets a usable box.
cv::Rect sized(const Canvas& c, const char* name, cv::Point at) {
    const auto s = template_size(name, c.language());
    const cv::Size size = s ? *s : template_size(name, "tr").value_or(cv::Size(100, 20));
    return {at, size};
}

// A centred rectangle of a template's size with its centre at x = cx.
cv::Rect centred(const Canvas& c, const char* name, int cx, int y) {
    cv::Rect r = sized(c, name, {0, y});
    // The width is known only after the lookup, so x is set afterwards. The halving drops a
    // remainder: a width of 115 around 800 starts at 743.
    r.x = cx - r.width / 2;
    return r;
}

// A progress bar drawn as short segments (a solid bar looks like a caption band).
void segments(Canvas& c, const cv::Rect2d& r, const cv::Scalar& bgr) {
    // Segments are 8 wide with gaps of 4, and one that would cross the right end is left out. A
    // width of 160 gives 13 segments, the last ending at 152.
    for (double x = r.x; x + 8 <= r.x + r.width; x += 12) c.fill({x, r.y, 8, r.height}, bgr);
}

// first is the box of the first line and each further line lies step lower. A step larger than the
// box height keeps lines apart. Long lines shrink one by one, so their letter sizes can differ.
void paragraph(Canvas& c, const std::vector<std::string_view>& lines, cv::Rect2d first, double step,
               const cv::Scalar& ink = kInk) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        c.text(lines[k], {first.x, first.y + k * step, first.width, first.height},
               {cv::FONT_HERSHEY_SIMPLEX, ink, 1.3, 11, true});
}

void dialog_body(Canvas& c, cv::Rect2d r) {
    // The shadow goes first; the body then covers all but a strip 6 wide on the right and 8 high
    // at the bottom.
    c.fill({r.x + 6, r.y + 8, r.width, r.height}, cv::Scalar(20, 20, 20));
    c.vgradient(r, kPaper, cv::Scalar(205, 222, 232));
    c.border(r, cv::Scalar(70, 110, 150), 3.0);
}

void title_bar(Canvas& c, cv::Rect2d r) {
    c.vgradient(r, cv::Scalar(150, 95, 45), kTitleBar);
    c.border(r, kGold, 2.0);
}

void close_x(Canvas& c, const char* name, cv::Rect r) {
    c.vgradient(r, cv::Scalar(70, 70, 170), cv::Scalar(30, 30, 110));
    c.border(r, kGold, 1.5);
    // The cross is inset by 26% of the button on each side: in one 32 wide, it runs from about 8.3
    // to 23.7.
    const double m = 0.26;
    c.line({r.x + r.width * m, r.y + r.height * m}, {r.x + r.width * (1 - m), r.y + r.height * (1 - m)}, kWhite, 3.0);
    c.line({r.x + r.width * (1 - m), r.y + r.height * m}, {r.x + r.width * m, r.y + r.height * (1 - m)}, kWhite, 3.0);
    c.place(name, r);
}

// Draws the frame shared by the boxes on the map. The header band is 48 high, so content below it
// must start lower than that. The pointer hangs 22 below r: a box of height 330 reaches 352 below
// its top.
void info_box(Canvas& c, cv::Rect2d r, const cv::Scalar& header) {
    c.fill({r.x + 5, r.y + 7, r.width, r.height}, cv::Scalar(25, 25, 25));
    c.fill(r, cv::Scalar(236, 240, 243));
    c.fill({r.x, r.y, r.width, 48}, header);
    c.border(r, cv::Scalar(120, 150, 170), 2.5);
    // The pointer to the map object below the box.
    c.polygon({{r.x + r.width / 2 - 16, r.y + r.height},
               {r.x + r.width / 2 + 16, r.y + r.height},
               {r.x + r.width / 2, r.y + r.height + 22}},
              cv::Scalar(236, 240, 243));
}

// Icon and stat rows inside an info box.
void box_rows(Canvas& c, cv::Point at, std::string_view a, std::string_view b) {
    // Offsets count from the box's top left corner. The icon spans 76 to 144 vertically, clear of
    // the header band, and the texts end at 390, within the narrowest box of 400.
    c.disc({at.x + 60.0, at.y + 110.0}, 34, cv::Scalar(170, 90, 120));
    c.ring({at.x + 60.0, at.y + 110.0}, 34, kGold, 3);
    c.text(a, {at.x + 110.0, at.y + 80.0, 280, 22}, {cv::FONT_HERSHEY_SIMPLEX, kInk, 1.3, 11, false});
    c.text(b, {at.x + 110.0, at.y + 120.0, 280, 22},
           {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(90, 100, 110), 1.3, 11, false});
}

}  // namespace

// Like the other builders here that return a Layer, it draws nothing itself: the returned function
// draws when it is given a canvas. Captions are chosen at that point, because the language belongs
// to the canvas.
Layer network_lost() {
    return [](Canvas& c) {
        // Comes first so that just the scene behind the dialog darkens.
        c.dim(0.55);
        dialog_body(c, {500, 230, 600, 300});
        title_bar(c, {504, 282, 592, 42});
        // The width comes from the template, so the label is centred on 800, the middle of the
        // dialog, whatever the language.
        label(c, "ag_kesildi", centred(c, "ag_kesildi", 800, 288),
              c.say("AĞ BAĞLANTISI KESİLDİ", "NETWORK DISCONNECTED"), kWhite, cv::FONT_HERSHEY_DUPLEX, 1.8);
        paragraph(c,
                  {c.say("Sunucuyla baglanti koptu.", "The connection to the server was lost."),
                   c.say("Yeniden baglanmak icin onaylayin.", "Confirm to connect again.")},
                  {520, 350, 560, 22}, 30);
        button(c, "onayla", {700, 450, 200, 46}, Tone::blue, c.say("ONAYLA", "CONFIRM"));
    };
}

Layer war_warning() {
    return [](Canvas& c) {
        c.dim(0.55);
        dialog_body(c, {460, 220, 680, 400});
        title_bar(c, {464, 232, 672, 40});
        // The box is fixed at 130 by 32 in both languages; its centre, 735 + 65, is the dialog's
        // centre at 800.
        label(c, "bildirim_baslik", {735, 236, 130, 32}, c.say("BİLDİRİM", "NOTICE"), kWhite, cv::FONT_HERSHEY_DUPLEX,
              1.8);
        paragraph(c,
                  {c.say("Bu hedefe saldirmak savas baslatir.", "Attacking this target starts a war."),
                   c.say("Devam etmek istiyor musunuz?", "Do you want to go on?")},
                  {480, 340, 640, 22}, 34);
        // The buttons mirror each other around 800: one ends at 748, the other starts at 852. They
        // differ in name and tone, so swapping them changes what a click at either spot means.
        button(c, "evet", {560, 540, 188, 42}, Tone::red, c.say("EVET", "YES"));
        button(c, "hayir", {852, 540, 188, 42}, Tone::blue, c.say("HAYIR", "NO"));
    };
}

Layer exam_dialog() {
    return [](Canvas& c) {
        c.dim(0.55);
        dialog_body(c, {480, 200, 640, 440});
        const cv::Rect title(742, 222, 115, 23);
        // In English the title is drawn but not recorded, so no "eleme_sinavi" entry exists and a
        // lookup by that name finds nothing.
        if (c.language() == "en") {
            c.text("Elimination Exam", {700, 222, 200, 23}, {cv::FONT_HERSHEY_DUPLEX, kInk, 1.4, 14, true});
        } else {
            label(c, "eleme_sinavi", title, "Eleme Sınavı");
        }
        c.fill({520, 262, 560, 2}, cv::Scalar(120, 150, 170));
        paragraph(c,
                  {c.say("Sinav basladi! Hemen katilmak ister misiniz?", "The exam has started! Join it now?"),
                   c.say("Katilmazsaniz odul alamazsiniz.", "You get no reward without joining.")},
                  {500, 320, 600, 22}, 34);
        // The same split as for the title: the English button has the red gradient of Tone::red
        // but no edge, and leaves no "hayir_kirmizi" entry. Calling button() here would record
        // one.
        if (c.language() == "en") {
            const cv::Rect r(700, 560, 199, 43);
            c.vgradient(r, cv::Scalar(80, 80, 230), cv::Scalar(30, 30, 150));
            c.text("NO", {r.x + 4.0, r.y + 2.0, r.width - 8.0, r.height - 4.0},
                   {cv::FONT_HERSHEY_DUPLEX, kWhite, 2.2, 0, true});
        } else {
            button(c, "hayir_kirmizi", {700, 560, 199, 43}, Tone::red, "HAYIR", 16.0, cv::FONT_HERSHEY_TRIPLEX);
        }
    };
}

Layer alliance_test() {
    return [](Canvas& c) {
        c.dim(0.55);
        c.fill({566, 238, 320, 380}, cv::Scalar(20, 20, 20));
        c.vgradient({560, 230, 320, 380}, cv::Scalar(110, 90, 40), cv::Scalar(70, 55, 25));
        c.border({560, 230, 320, 380}, kGold, 3.0);
        // The round golden emblem with its wings, over the window's top edge.
        const cv::Rect emblem(610, 190, 80, 46);
        // The wings reach from 610 to 650 and from 650 to 690, exactly the emblem's width. The
        // disc, drawn next, hides their inner ends.
        c.ellipse({630, 213}, {20, 12}, cv::Scalar(40, 140, 190));
        c.ellipse({670, 213}, {20, 12}, cv::Scalar(40, 140, 190));
        c.disc({650, 213}, 21, cv::Scalar(50, 190, 240));
        c.ring({650, 213}, 21, cv::Scalar(20, 90, 140), 3.0);
        // Five outer points alternate with five inner ones, starting at the top; their order makes
        // the star's outline.
        c.polygon({{650, 199},
                   {655, 209},
                   {665, 210},
                   {657, 217},
                   {660, 227},
                   {650, 221},
                   {640, 227},
                   {643, 217},
                   {635, 210},
                   {645, 209}},
                  cv::Scalar(30, 60, 150));
        c.place("birlik_amblem", emblem);
        // Positioned relative to the emblem, so the distance between the two stays fixed if the
        // emblem moves. Here it lands at 837, 240.
        close_x(c, "birlik_kapat", {emblem.x + 227, emblem.y + 50, 29, 25});
        c.text(c.say("Birlik Testi", "Alliance Test"), {600, 290, 240, 30},
               {cv::FONT_HERSHEY_DUPLEX, kWhite, 1.8, 18, true});
        paragraph(c,
                  {c.say("Birligine yardim etmek icin", "Answer the questions to"),
                   c.say("sorulari yanitla.", "help your alliance.")},
                  {580, 360, 280, 22}, 32, cv::Scalar(220, 230, 235));
        const cv::Rect go(640, 530, 160, 44);
        // Green is not one of the tones, so this button is drawn by hand, without edge or
        // highlight.
        c.vgradient(go, cv::Scalar(90, 200, 90), cv::Scalar(40, 130, 40));
        c.text(c.say("GİT", "GO"), {go.x + 4.0, go.y + 2.0, go.width - 8.0, go.height - 4.0},
               {cv::FONT_HERSHEY_DUPLEX, kWhite, 2.0, 0, true});
        c.place("birlik_git", go);  // clickable, not a template
    };
}

Layer new_troops_window() {
    return [](Canvas& c) {
        c.dim(0.55);
        dialog_body(c, {440, 110, 720, 680});
        const cv::Rect bar(460, 120, 680, 38);
        title_bar(c, bar);
        // The caption box runs from 660 to 940, centred on the bar, but the entry recorded below
        // is the whole bar.
        c.text(c.say("Yeni Kıtalar", "New Troop"), {bar.x + 200.0, bar.y + 4.0, 280.0, 30.0},
               {cv::FONT_HERSHEY_DUPLEX, kWhite, 1.8, 18, true});
        c.place("yeni_kitalar_baslik", bar);
        // Drawn after the bar because it overlaps the bar's right end: it runs from 1122 to 1154
        // and the bar stops at 1140.
        close_x(c, "yeni_kitalar_kapat", {1122, 124, 32, 30});
        // Commanders and troop rows.
        for (int k = 0; k < 2; ++k) {
            // Cards are 140 wide and 160 apart, leaving gaps of 20; each disc sits at its card's
            // middle, 70 from the left.
            c.fill({480.0 + k * 160, 180, 140, 170}, cv::Scalar(150, 120, 90));
            c.disc({550.0 + k * 160, 250}, 46, cv::Scalar(110, 150, 190));
            c.border({480.0 + k * 160, 180, 140, 170}, kGold, 2.5);
        }
        for (int k = 0; k < 4; ++k) {
            // Rows are 46 high at steps of 60, so the last ends at 416, above the load and time
            // lines at 500.
            c.fill({800, 190.0 + k * 60, 320, 46}, cv::Scalar(200, 212, 220));
            c.text(c.say("Suvari", "Cavalry"), {810, 200.0 + k * 60, 120, 26},
                   {cv::FONT_HERSHEY_SIMPLEX, kInk, 1.3, 11, false});
            segments(c, {940, 211.0 + k * 60, 160, 4}, cv::Scalar(60, 160, 230));
        }
        paragraph(c, {c.say("Yuk: 1.250.000", "Load: 1,250,000"), c.say("Sure: 00:12:40", "Time: 00:12:40")},
                  {480, 500, 640, 22}, 34);
        // At 27 high the button gets the thinner stroke of button(), and a set capital height of
        // 13.
        button(c, "intikal_et", {707, 720, 186, 27}, Tone::orange, c.say("İNTİKAL ET", "MARCH"), 13.0);
    };
}

Layer troop_panel(bool new_troops_button) {
    // The flag is captured by value because the function drawing the panel runs after troop_panel
    // has returned.
    return [new_troops_button](Canvas& c) {
        const cv::Rect2d r(1110, 140, 470, 600);
        c.fill({r.x + 6, r.y + 8, r.width, r.height}, cv::Scalar(15, 15, 15));
        c.vgradient(r, cv::Scalar(95, 70, 45), cv::Scalar(65, 45, 30));
        c.border(r, kGold, 2.5);
        label(c, "kuyruk", sized(c, "kuyruk", {1130, 156}), c.say("Kuyruk", "Queue"), cv::Scalar(225, 235, 240));
        // The button goes with free slots: three of five are busy when it is shown, and all five
        // when it is not.
        const int busy = new_troops_button ? 3 : 5;
        for (int k = 0; k < 5; ++k) {
            const cv::Rect2d slot(1130, 190.0 + k * 82, 430, 70);
            c.fill(slot, k < busy ? cv::Scalar(120, 95, 70) : cv::Scalar(80, 62, 45));
            c.border(slot, cv::Scalar(140, 120, 90), 1.5);
            if (k < busy) {
                c.disc({1525, slot.y + 35}, 26, cv::Scalar(110, 150, 190));
                c.text(c.say("Toplaniyor", "Gathering"), {1145, slot.y + 10, 200, 26},
                       {cv::FONT_HERSHEY_DUPLEX, cv::Scalar(120, 200, 235), 1.6, 14, false});
                // The bar gets 30 shorter per slot, from 260 in the first to 140 in the fifth.
                segments(c, {1145, slot.y + 48, 260.0 - 30 * k, 4}, cv::Scalar(80, 200, 110));
            }
        }
        if (new_troops_button)
            button(c, "yeni_kitalar", {1130, 622, 159, 53}, Tone::blue, c.say("Yeni Kıtalar", "New Troop"), 15.0);
        // Drawn in both cases, unlike the button above, so this entry alone does not tell whether
        // a slot is free.
        button(c, "intikal_et_kucuk", {1410, 634, 150, 28}, Tone::orange, c.say("İntikal et", "March"), 13.0);
    };
}

// With gather set, the box offers the button and records "topla". Otherwise it names a gatherer,
// has a different header colour and records no button. The "kaynak_noktasi" entry is there either
// way.
Layer node_box(cv::Point at, bool gather) {
    return [at, gather](Canvas& c) {
        const cv::Rect2d r(at.x, at.y, 420, 330);
        info_box(c, r, gather ? cv::Scalar(200, 214, 222) : cv::Scalar(214, 206, 196));
        // The label is a light caption on a dark tag, unlike the box's other texts.
        const cv::Rect tag(at.x + 20, at.y + 12, 114, 20);
        c.vgradient(tag, cv::Scalar(110, 90, 50), cv::Scalar(80, 62, 34));
        // A small diamond as icon, in the first 16 units of the tag. The caption starts at 18 to
        // stay clear of it.
        c.polygon({{tag.x + 9.0, tag.y + 2.0},
                   {tag.x + 16.0, tag.y + 10.0},
                   {tag.x + 9.0, tag.y + 18.0},
                   {tag.x + 2.0, tag.y + 10.0}},
                  cv::Scalar(60, 190, 240));
        c.text(c.say("Kaynak Noktası", "Resource Point"),
               {tag.x + 18.0, tag.y + 0.0, tag.width - 19.0, tag.height + 0.0},
               {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(230, 240, 245), 1.3, 11.0, false});
        // The entry covers the whole tag, including ground and diamond, not just the caption.
        c.place("kaynak_noktasi", tag);
        box_rows(c, at, c.say("Kristal Madeni Sv. 2", "Crystal Mine Lv. 2"), c.say("Kalan: 384.000", "Left: 384,000"));
        if (gather) {
            button(c, "topla", {at.x + 135, at.y + 244, 174, 60}, Tone::blue, c.say("TOPLA", "GATHER"), 20.0);
        } else {
            c.text(c.say("Toplayan: [ZLT] Oyuncu", "Gatherer: [ZLT] Player"), {at.x + 40.0, at.y + 260.0, 340, 26},
                   {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(60, 60, 150), 1.4, 12, true});
        }
    };
}

// Without the label, a different caption is drawn at the same corner and no "barbarlar" entry is
// made. The attack button stays, so the box then has "saldir" without its label.
Layer barbarian_box(cv::Point at, bool with_label) {
    return [at, with_label](Canvas& c) {
        const cv::Rect2d r(at.x, at.y, 400, 320);
        info_box(c, r, cv::Scalar(190, 200, 215));
        if (with_label)
            label(c, "barbarlar", sized(c, "barbarlar", {at.x + 20, at.y + 14}), c.say("Barbarlar", "Barbarians"));
        else
            c.text(c.say("Kamp", "Camp"), {at.x + 20.0, at.y + 14.0, 80, 19},
                   {cv::FONT_HERSHEY_DUPLEX, kInk, 1.4, 12, false});
        box_rows(c, at, c.say("Seviye 12", "Level 12"), c.say("Guc: 45.000", "Power: 45,000"));
        button(c, "saldir", {at.x + 118, at.y + 250, 163, 52}, Tone::red, c.say("SALDIR", "ATTACK"), 20.0);
    };
}

// The kinds share frame and size but differ in what they record: a city has its label and two
// buttons, a fort just "saldir_kale", a rally target just "toplu_saldiri".
Layer attack_box(AttackKind kind, cv::Point at) {
    return [kind, at](Canvas& c) {
        const cv::Rect2d r(at.x, at.y, 400, 320);
        info_box(c, r, cv::Scalar(205, 205, 225));
        switch (kind) {
            case AttackKind::city:
                label(c, "sehir_etiket", sized(c, "sehir_etiket", {at.x + 20, at.y + 14}), c.say("Şehir", "City"));
                box_rows(c, at, c.say("Vali: Rakip", "Governor: Rival"), c.say("Guc: 2.400.000", "Power: 2,400,000"));
                button(c, "kesif_yap", {at.x + 70, at.y + 252, 98, 34}, Tone::blue, c.say("KEŞİF YAP", "SCOUT"), 11.0);
                // The long caption has 88 units of width, so it uses the thin font and a small
                // capital height of 9, which text() reduces further if needed.
                button(c, "toplu_saldiri", {at.x + 220, at.y + 247, 88, 44}, Tone::red, c.say("TOPLU SALDIRI", "RALLY"),
                       9.0, cv::FONT_HERSHEY_SIMPLEX);
                break;
            case AttackKind::fort:
                c.text(c.say("Kale", "Fort"), {at.x + 20.0, at.y + 14.0, 80, 19},
                       {cv::FONT_HERSHEY_DUPLEX, kInk, 1.4, 12, false});
                box_rows(c, at, c.say("Barbar Kalesi", "Barbarian Fort"), c.say("Seviye 3", "Level 3"));
                button(c, "saldir_kale", {at.x + 150, at.y + 252, 98, 34}, Tone::red, c.say("SALDIR", "ATTACK"), 11.0);
                break;
            case AttackKind::rally:
                c.text(c.say("Kutsal Alan", "Holy Site"), {at.x + 20.0, at.y + 14.0, 140, 19},
                       {cv::FONT_HERSHEY_DUPLEX, kInk, 1.4, 12, false});
                box_rows(c, at, c.say("Tapinak", "Shrine"), c.say("Birlik: yok", "Alliance: none"));
                // The same button as in the city box, but centred here: 156 + 44 is half of the
                // box's 400. Its position therefore depends on the kind.
                button(c, "toplu_saldiri", {at.x + 156, at.y + 247, 88, 44}, Tone::red, c.say("TOPLU SALDIRI", "RALLY"),
                       9.0, cv::FONT_HERSHEY_SIMPLEX);
                break;
        }
    };
}

Layer own_city_box(cv::Point at) {
    return [at](Canvas& c) {
        const cv::Rect2d r(at.x, at.y, 400, 260);
        info_box(c, r, cv::Scalar(205, 225, 205));
        // The same label at the same offset as in a city's attack box. The difference lies in the
        // buttons, as this box has none.
        label(c, "sehir_etiket", sized(c, "sehir_etiket", {at.x + 20, at.y + 14}), c.say("Şehir", "City"));
        box_rows(c, at, c.say("Vali: Zelto", "Governor: Zelto"), c.say("Guc: 128.450.210", "Power: 128,450,210"));
    };
}

Layer blocked_route() {
    return [](Canvas& c) {
        // The strip is translucent: a quarter of the scene below still shows through. Nothing is
        // dimmed, unlike with the dialogs.
        c.blend({540, 168, 520, 54}, cv::Scalar(20, 20, 30), 0.75);
        c.border({540, 168, 520, 54}, cv::Scalar(60, 120, 170), 1.5);
        // The box stays 290 wide in both languages, so the longer English sentence is drawn in
        // smaller letters to fit.
        label(c, "gecit_uyarisi", {655, 180, 290, 29},
              c.say("Hedefine giden yol engellenmiş", "The way to your destination is blocked"),
              cv::Scalar(120, 220, 250), cv::FONT_HERSHEY_SIMPLEX, 1.5);
    };
}

// Draws a card at a place and size chosen by the caller and records no entry for it. The texts
// take the width less 110, so a card 300 wide leaves them 190; rect must be clearly wider than
// 110.
Layer popup_card(cv::Rect rect) {
    return [rect](Canvas& c) {
        const cv::Rect2d r(rect);
        c.fill({r.x + 5, r.y + 7, r.width, r.height}, cv::Scalar(25, 25, 25));
        c.fill(r, cv::Scalar(238, 241, 243));
        c.border(r, cv::Scalar(150, 160, 170), 2.0);
        c.disc({r.x + 50, r.y + 60}, 32, cv::Scalar(140, 120, 100));
        c.text(c.say("Vali Profili", "Governor Profile"), {r.x + 95, r.y + 30, r.width - 110, 24},
               {cv::FONT_HERSHEY_DUPLEX, kInk, 1.4, 13, false});
        c.text(c.say("Oldurme: 12.400", "Kills: 12,400"), {r.x + 95, r.y + 70, r.width - 110, 22},
               {cv::FONT_HERSHEY_SIMPLEX, kInk, 1.3, 11, false});
    };
}

Layer chat_panel() {
    return [](Canvas& c) {
        c.fill({0, 60, 548, 840}, cv::Scalar(38, 44, 62));
        // The pale edge covers the panel's last 8 units, up to 548, where the tab begins.
        c.fill({540, 60, 8, 840}, cv::Scalar(200, 218, 228));
        // Twelve messages at steps of 64: the last starts at 794 and its second line ends at 834,
        // inside the panel, which ends at 900.
        for (int k = 0; k < 12; ++k) {
            const double y = 90.0 + k * 64;
            // The avatar colour repeats every four messages, while the two sender names alternate.
            c.disc({40, y + 20}, 20, cv::Scalar(100.0 + 10 * (k % 4), 120, 150));
            c.text(k % 2 ? c.say("[ZLT] Oyuncu", "[ZLT] Player") : c.say("[ZLT] Lider", "[ZLT] Leader"),
                   {72, y, 300, 18}, {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(120, 200, 230), 1.2, 10, false});
            c.text(c.say("toplama devam, kristaller yakinda", "keep gathering, crystals nearby"), {72, y + 22, 440, 18},
                   {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(225, 230, 235), 1.2, 10, false});
        }
        // The tab with the arrow that closes the panel: brown-red ground, orange
        // arrow pointing left, pale strip on its right.
        const cv::Rect tab(548, 412, 58, 55);
        c.vgradient(tab, cv::Scalar(45, 55, 135), cv::Scalar(30, 38, 105));
        c.fill({tab.x + 48.0, double(tab.y), 10.0, double(tab.height)}, cv::Scalar(200, 220, 232));
        // The tip lies at 27.5, half of the tab's height of 55. The arrow ends at 42, before the
        // pale strip at 48.
        c.polygon({{tab.x + 10.0, tab.y + 27.5},
                   {tab.x + 30.0, tab.y + 10.0},
                   {tab.x + 30.0, tab.y + 20.0},
                   {tab.x + 42.0, tab.y + 20.0},
                   {tab.x + 42.0, tab.y + 35.0},
                   {tab.x + 30.0, tab.y + 35.0},
                   {tab.x + 30.0, tab.y + 45.0}},
                  cv::Scalar(30, 145, 250));
        c.place("sohbet_ok", tab);
    };
}

// go is the centre of the Git button, not a corner of the dialog. The dialog reaches 330 to its
// left, 54 to its right, 62 above and 50 below. Kept as a separate function so that the rectangle
// is available without drawing.
cv::Rect teleport_dialog_rect(cv::Point go) { return {go.x - 330, go.y - 62, 384, 112}; }

Layer teleport_dialog(TeleportLook look) {
    return [look](Canvas& c) {
        const cv::Rect body = teleport_dialog_rect(look.go);
        c.fill({body.x + 5.0, body.y + 7.0, double(body.width), double(body.height)}, cv::Scalar(20, 20, 20));
        c.vgradient(body, cv::Scalar(92, 74, 58), cv::Scalar(62, 50, 40));
        c.border(body, kGold, 2.0);
        c.text(c.say("Koordinat", "Coordinates"), {body.x + 12.0, body.y + 6.0, 160, 20},
               {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(200, 215, 225), 1.3, 12, false});
        // The Git button: a magnifier glyph on blue.
        const cv::Rect git(look.go.x - 20, look.go.y - 19, 40, 39);
        c.vgradient(git, cv::Scalar(235, 170, 70), cv::Scalar(165, 95, 25));
        c.border(git, cv::Scalar(110, 60, 20), 2.0);
        c.ring({git.x + 17.0, git.y + 16.0}, 8.0, kWhite, 3.0);
        c.line({git.x + 23.0, git.y + 22.0}, {git.x + 31.0, git.y + 31.0}, kWhite, 3.5);
        c.place("git", git);
        // Draws a letter tag and its field for each axis. Both are placed by the centre of the
        // field, an offset from go, so moving go moves the whole dialog.
        for (const char name : {'x', 'y'}) {
            const cv::Point centre = look.go + (name == 'x' ? look.x_offset : look.y_offset);
            const cv::Size size = name == 'x' ? cv::Size(28, 26) : cv::Size(27, 26);
            // The tag ends 62 left of the field's centre, 4 before the click area below, so the
            // two do not overlap.
            const cv::Rect tag(centre.x - 62 - size.width, centre.y - size.height / 2, size.width, size.height);
            c.fill(tag, cv::Scalar(40, 32, 26));
            c.text(name == 'x' ? "X" : "Y", {tag.x + 2.0, tag.y + 2.0, tag.width - 4.0, tag.height - 4.0},
                   {cv::FONT_HERSHEY_DUPLEX, cv::Scalar(120, 210, 240), 2.0, 16, true});
            c.place(name == 'x' ? "x" : "y", tag);
            // teleport_field returns a layer, which is run at once on this canvas. The caret shows
            // in at most one field, the one whose letter equals look.caret.
            teleport_field(centre, name == 'x' ? look.x : look.y, look.caret == name)(c);
            // The field takes clicks over its box and a little beyond its right end.
            c.place(name == 'x' ? "tp_x" : "tp_y", {centre.x - 58, centre.y - 17, 104, 34});
        }
    };
}

// Hides part of the scene under a plain colour. Entries recorded earlier stay in the list even
// when their pixels are covered.
Layer cover(cv::Rect rect, cv::Scalar bgr) {
    return [rect, bgr](Canvas& c) { c.fill(rect, bgr); };
}

}  // namespace zelto::testing
