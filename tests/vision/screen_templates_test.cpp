// The built-in screen, button, chat and language templates: every expected
// file is there, at its size, and none is flat.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "support/scene.hpp"

namespace zelto::vision {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(ZELTO_SOURCE_DIR) / "data" / "templates";

// File names without ".png", so a variant such as "hud_vip@720" stays an entry of its own. Files
// with other extensions are passed over.
std::set<std::string> pngs(const fs::path& folder) {
    std::set<std::string> out;
    // directory_iterator would throw on a missing folder; an empty set lets the comparison fail
    // and list the absent names instead.
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".png") out.insert(e.path().stem().string());
    return out;
}

TEST(ScreenTemplates, EveryFileIsThereWithNothingExtra) {
    const std::set<std::string> en_screens = {
        "ag_kesildi", "ag_kesildi@720", "barbarlar",    "bildirim_baslik",  "gecit_uyarisi",      "kaynak_noktasi",
        "kuyruk",     "kuyruk@720",     "sehir_etiket", "sehir_etiket@720", "yeni_kitalar_baslik"};
    const std::set<std::string> en_buttons = {"evet",      "hayir",         "intikal_et",  "intikal_et_kucuk",
                                              "kesif_yap", "onayla",        "saldir",      "saldir_kale",
                                              "topla",     "toplu_saldiri", "yeni_kitalar"};
    // Turkish has the English names plus its own: 11 + 2 screens and 11 + 1 buttons.
    auto tr_screens = en_screens, tr_buttons = en_buttons;
    tr_screens.insert({"eleme_sinavi", "kaynak_noktasi@2"});
    tr_buttons.insert("hayir_kirmizi");
    EXPECT_EQ(pngs(kRoot / "screens"), (std::set<std::string>{"birlik_amblem", "buyutec", "hud_vip", "hud_vip@720",
                                                              "space_harita", "space_sehir"}));
    EXPECT_EQ(pngs(kRoot / "buttons"), (std::set<std::string>{"birlik_kapat", "yeni_kitalar_kapat"}));
    EXPECT_EQ(pngs(kRoot / "chat"), std::set<std::string>{"sohbet_ok"});
    EXPECT_EQ(pngs(kRoot / "lang/tr/screens"), tr_screens);
    EXPECT_EQ(pngs(kRoot / "lang/tr/buttons"), tr_buttons);
    EXPECT_EQ(pngs(kRoot / "lang/en/screens"), en_screens);
    EXPECT_EQ(pngs(kRoot / "lang/en/buttons"), en_buttons);
}

TEST(ScreenTemplates, SizesAreThoseOfTheTablesAndNoneIsFlat) {
    // Pairs a folder with the language whose size table applies. The shared folders are looked up
    // under "tr".
    const std::vector<std::pair<fs::path, std::string>> folders = {
        {"screens", "tr"},         {"buttons", "tr"},         {"chat", "tr"},           {"lang/tr/screens", "tr"},
        {"lang/tr/buttons", "tr"}, {"lang/en/screens", "en"}, {"lang/en/buttons", "en"}};
    int seen = 0;
    for (const auto& [folder, lang] : folders) {
        for (const auto& stem : pngs(kRoot / folder)) {
            const fs::path file = kRoot / folder / (stem + ".png");
            // Unchanged reading keeps the file's own channels; the default mode would turn gray or
            // alpha images into BGR and hide them from the type check.
            const cv::Mat image = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(image.empty()) << file;
            EXPECT_EQ(image.type(), CV_8UC3) << file;
            // A variant must have the size of its base: "kuyruk@720" is looked up as "kuyruk".
            // Without an '@', find gives npos and substr keeps the whole stem.
            const auto size = testing::template_size(stem.substr(0, stem.find('@')), lang);
            ASSERT_TRUE(size) << file;
            EXPECT_EQ(image.size(), *size) << file;
            double lo = 0, hi = 0;
            // Seen as one channel, the image gives one minimum and one maximum over all its
            // values.
            cv::minMaxLoc(image.reshape(1), &lo, &hi);
            EXPECT_LT(lo, hi) << file << " is flat";
            ++seen;
        }
    }
    // Keeps the loops from passing on empty folders: 6 + 2 + 1 + 13 + 12 + 11 + 11 = 56.
    EXPECT_EQ(seen, 56);
}

}  // namespace
}  // namespace zelto::vision
