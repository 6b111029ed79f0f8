// The rule table, the recogniser's construction and the shared-spectrum matcher.
#include <gtest/gtest.h>

#include <functional>

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "support/log_capture.hpp"
#include "support/screen_scenes.hpp"
#include "vision/screens.hpp"
#include "vision/spectral_match.hpp"

namespace zelto::vision {
namespace {

using testing::builtin_config;
using testing::LogCapture;

// More than one row can hold for the same set of templates, so the order of RULES is part of the
// behaviour, and moving a row can change the result.
TEST(ScreenRules, FirstHoldingRowDecides) {
    struct Case {
        std::set<std::string> present;
        std::string_view screen;
    };
    // Several entries fix the order: "saldir" wins over the two node templates, and "ag_kesildi"
    // wins over the map's. Others fix what a row demands: title and no button without the yes
    // button match nothing and give "bilinmeyen", as the empty set does.
    const std::vector<Case> cases = {
        {{"kaynak_noktasi", "topla"}, "node_kutusu"},
        {{"topla"}, "node_kutusu"},
        {{"kaynak_noktasi"}, "node_kutusu_dolu"},
        {{"kuyruk", "yeni_kitalar"}, "kita_paneli"},
        {{"kuyruk"}, "kita_paneli_dolu"},
        {{"ag_kesildi", "space_harita", "hud_vip"}, "ag_kesildi"},
        {{"saldir", "kaynak_noktasi", "topla"}, "barbar_kutusu"},
        {{"barbarlar", "kesif_yap"}, "barbar_kutusu"},
        {{"bildirim_baslik", "hayir"}, "bilinmeyen"},
        {{"bildirim_baslik", "hayir", "evet"}, "savas_uyarisi"},
        {{"space_harita", "hud_vip"}, "harita"},
        {{"space_sehir", "hud_vip"}, "sehir"},
        {{"space_harita"}, "space_var"},
        {{"space_sehir"}, "space_var"},
        {{"hud_vip"}, "bilinmeyen"},
        {{"space_harita", "space_sehir", "hud_vip"}, "harita"},
        {{"toplu_saldiri", "saldir_kale"}, "saldiri_kutusu"},
        {{}, "bilinmeyen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screen_for(RULES, c.present), c.screen) << ::testing::PrintToString(c.present);
    }
}

TEST(ScreenRules, TablesHaveTheirFixedShape) {
    EXPECT_EQ(RULES.size(), 20u);
    EXPECT_EQ(BUTTONS.size(), 15u);
    // Pins the two space buttons to the end of the list, so a button added in front of them or
    // after them fails here.
    EXPECT_EQ(BUTTONS[13], "space_harita");
    EXPECT_EQ(BUTTONS[14], "space_sehir");
    EXPECT_EQ(ANCHORS.front(), "kaynak_noktasi");
    Screen plain;
    plain.name = "harita";
    EXPECT_TRUE(plain.buttons.empty() && plain.evidence.empty() && plain.anchors.empty());
    // space_visible goes by the buttons and not by the name: a screen called "harita" without any
    // button does not show it, and either space button is enough.
    EXPECT_FALSE(plain.space_visible());
    plain.buttons["space_sehir"] = Match{"space_sehir", 0.9, 1, 2, 3, 4};
    EXPECT_TRUE(plain.space_visible());
}

// A template with some variation (flat images count as no template at all).
Template textured(std::string name, cv::Size size = {30, 20}) {
    cv::Mat image(size, CV_8UC1);
    // Successive calls draw on from OpenCV's default generator, so the templates differ from one
    // another.
    cv::randu(image, 0, 255);
    return Template{std::move(name), image};
}

// The smallest set the constructor accepts, with one variant per name.
ScreenRecognizer::Templates core_only() {
    ScreenRecognizer::Templates t;
    for (const auto name : CORE_TEMPLATES) t[std::string(name)] = {textured(std::string(name))};
    return t;
}

TEST(ScreenRecognizerBuild, OnlyCoreTemplatesKeepTheSpaceRowsAndNameTheRest) {
    // Has to exist before the recogniser, since the message is logged while that is being built.
    LogCapture log;
    const ScreenRecognizer r(core_only(), {{"default", 0.85}});
    // Rows whose templates are absent are dropped: 16 of the 20 go. They belong to 12 screens, and
    // the message names each screen once, in alphabetical order.
    ASSERT_EQ(r.rules().size(), 4u);
    EXPECT_EQ(r.rules().front().name, "harita");
    EXPECT_EQ(
        log.messages(core::Level::Info),
        std::vector<std::string>{"Oyun dili '': sablonu olmayan ekranlar taninmayacak: ag_kesildi, barbar_kutusu, "
                                 "birlik_testi, eleme_sinavi, gecit_uyarisi, kita_paneli, kita_paneli_dolu, "
                                 "node_kutusu, node_kutusu_dolu, saldiri_kutusu, savas_uyarisi, yeni_kitalar"});
    // Fallbacks of the settings maps.
    EXPECT_EQ(r.card_min_area(), 0);
    EXPECT_EQ(r.card_v_min(), 225);
    EXPECT_EQ(r.card_s_max(), 60);
    EXPECT_EQ(r.card_open_px(), 5);
    EXPECT_FALSE(r.fast());
    EXPECT_EQ(r.fast_pad(), 6);
    EXPECT_EQ(r.fast_candidates(), 3);
    EXPECT_TRUE(r.fixed_roi().empty());
    EXPECT_FALSE(r.chat());
    // Coarse versions are still made, with factor 2 and smallest side 8: 20 / 2 = 10.
    ASSERT_TRUE(r.coarse().at("hud_vip").front());
    EXPECT_EQ(r.coarse().at("hud_vip").front()->factor, 2);
}

TEST(ScreenRecognizerBuild, MissingCoreTemplatesAreNamedInOrder) {
    auto t = core_only();
    t.erase("hud_vip");
    try {
        ScreenRecognizer(t, {{"default", 0.85}});
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Ekran sablonlari eksik: ['hud_vip']");
    }
    try {
        // The names come in the order of the core list and not sorted, which would put 'hud_vip'
        // first.
        ScreenRecognizer({}, {{"default", 0.85}});
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Ekran sablonlari eksik: ['space_harita', 'space_sehir', 'hud_vip']");
    }
    // A threshold for a single template is not enough: "default" must be there for the names
    // without an entry.
    EXPECT_THROW(ScreenRecognizer(core_only(), {{"topla", 0.85}}), NotFoundError);
}

TEST(ScreenRecognizerBuild, RegionsAreCheckedAndEmptyChatIsOff) {
    FastSearch fast;
    // A negative width can never be clipped into something searchable, so it is refused at
    // construction, before any frame is seen.
    fast.roi["hud_vip"] = cv::Rect(60, 10, -1, 100);
    EXPECT_THROW(ScreenRecognizer(core_only(), {{"default", 0.85}}, {}, "", fast), InvalidValueError);
    EXPECT_THROW(ScreenRecognizer(core_only(), {{"default", 0.85}}, {}, "", {}, std::nullopt, std::nullopt,
                                  cv::Rect(0, 0, 5, -2)),
                 InvalidValueError);
    // Chat settings without a tab image are no error; they leave the chat check off.
    const ScreenRecognizer r(core_only(), {{"default", 0.85}}, {}, "", {}, std::nullopt, ChatSettings{});
    EXPECT_FALSE(r.chat());
}

TEST(ScreenRecognizerBuild, BuiltInTurkishSetKeepsEveryRowSilently) {
    LogCapture log;
    const auto r = ScreenRecognizer::from_config(builtin_config(), "tr");
    EXPECT_EQ(r.rules().size(), 20u);
    // The message appears only when rows are dropped, and the Turkish set has templates for all
    // 20.
    EXPECT_TRUE(log.messages(core::Level::Info).empty());
    const auto& label = r.templates().at("kaynak_noktasi");
    // Variants of a name share one entry with the plain file first, so index 0 is the base and
    // index 1 the '@' variant.
    ASSERT_EQ(label.size(), 2u);
    EXPECT_EQ(label[0].name, "kaynak_noktasi");
    EXPECT_EQ(label[1].name, "kaynak_noktasi@2");
    EXPECT_EQ(r.templates().at("hud_vip")[1].name, "hud_vip@720");
    EXPECT_EQ(r.factors(), (std::vector<int>{2, 4}));
    // The factor is chosen per template from the configured list, so two templates of one
    // recogniser can be searched at different scales.
    EXPECT_EQ(r.coarse().at("hud_vip")[0]->factor, 2);
    EXPECT_EQ(r.coarse().at("space_harita")[0]->factor, 4);
    EXPECT_EQ(r.fixed_roi().at("hud_vip"), cv::Rect(60, 10, 160, 100));
    EXPECT_EQ(r.threshold("kaynak_noktasi"), 0.7);
    EXPECT_EQ(r.threshold("topla"), 0.85);
    // Thresholds go by the exact name. The variant has no entry and falls back to the default
    // 0.85, though its base has 0.7.
    EXPECT_EQ(r.threshold("kaynak_noktasi@2"), 0.85);
    EXPECT_EQ(r.card_min_area(), 15000);
    EXPECT_TRUE(r.fast());
    ASSERT_TRUE(r.chat());
    EXPECT_EQ(r.chat()->roi, cv::Rect(520, 380, 400, 150));
    EXPECT_EQ(r.network_roi(), cv::Rect(560, 250, 480, 110));
    // Offset from the gather button to the label, used when the label itself is not found.
    EXPECT_EQ(r.label_from_topla(), (std::pair{-115, -232}));
}

TEST(ScreenRecognizerBuild, EnglishSetDropsTheExamAndAMissingLanguageKeepsTheSharedImages) {
    {
        // Lives in its own block, so the first capture ends before the second one starts.
        LogCapture log;
        const auto r = ScreenRecognizer::from_config(builtin_config(), "en");
        // The exam's templates exist in the Turkish folders only, which costs English one row.
        EXPECT_EQ(r.rules().size(), 19u);
        EXPECT_FALSE(r.templates().count("hayir_kirmizi"));
        EXPECT_EQ(log.messages(core::Level::Info),
                  std::vector<std::string>{"Oyun dili 'en': sablonu olmayan ekranlar taninmayacak: eleme_sinavi"});
    }
    LogCapture log;
    const auto r = ScreenRecognizer::from_config(builtin_config(), "xx");
    // No folder exists for "xx", so the shared images remain: five names from screens, with
    // "hud_vip@720" counted under "hud_vip", and two from buttons. The chat tab is kept apart from
    // these.
    EXPECT_EQ(r.templates().size(), 7u);
    // The four space rows and the one for "birlik_testi", whose templates are shared; that name is
    // accordingly absent from the message.
    EXPECT_EQ(r.rules().size(), 5u);
    EXPECT_EQ(
        log.messages(core::Level::Info),
        std::vector<std::string>{"Oyun dili 'xx': sablonu olmayan ekranlar taninmayacak: ag_kesildi, barbar_kutusu, "
                                 "eleme_sinavi, gecit_uyarisi, kita_paneli, kita_paneli_dolu, node_kutusu, "
                                 "node_kutusu_dolu, saldiri_kutusu, savas_uyarisi, yeni_kitalar"});
}

TEST(ScreenRecognizerBuild, SettingFaultsNameFileAndKey) {
    struct Case {
        std::function<void(core::Json&)> edit;
        // How the message must begin; what follows, such as details from the parser, is left open.
        std::string start;
    };
    // Each edit spoils one key of a configuration that is otherwise complete, so the key named in
    // the message can only be the spoiled one.
    const std::vector<Case> cases = {
        {[](core::Json& c) {
             c["vision"]["screen_fast"]["roi"]["hud_vip"] = {60, 10, -1, 100};
         },
         "config.json icinde 'vision.screen_fast.roi.hud_vip' gecersiz: "},
        {[](core::Json& c) { c["vision"].erase("network_roi"); },
         "config.json icinde 'vision.network_roi' ayari eksik (istenen: 'vision.network_roi')."},
        {[](core::Json& c) {
             // Three numbers where an offset takes two.
             c["vision"]["node_label_from_topla"] = {1, 2, 3};
         },
         "config.json icinde 'vision.node_label_from_topla' gecersiz: "},
        {[](core::Json& c) { c["vision"]["screen_thresholds"]["topla"] = "high"; },
         "config.json icinde 'vision.screen_thresholds.topla' gecersiz: "},
        {[](core::Json& c) { c["vision"]["chat_panel"].erase("min_score"); },
         "config.json icinde 'vision.chat_panel.min_score' ayari eksik"},
        {[](core::Json& c) { c["window"].erase("client_height"); },
         "config.json icinde 'window.client_height' ayari eksik"},
    };
    for (const auto& c : cases) {
        try {
            ScreenRecognizer::from_config(builtin_config(c.edit), "tr");
            // Reached when nothing was thrown. Unlike FAIL it does not leave the test, so the
            // remaining cases still run.
            ADD_FAILURE() << c.start;
        } catch (const ConfigError& e) {
            // rfind with position 0 looks at the beginning only, which makes it a test for the
            // prefix.
            EXPECT_EQ(std::string(e.what()).rfind(c.start, 0), 0u) << e.what();
        }
    }
}

// The shared-spectrum scores equal OpenCV's TM_CCOEFF_NORMED.
class SpectralMatch : public ::testing::Test {
protected:
    // Blurred noise varies everywhere, so the correlation is defined at each place, and a piece
    // cut from it fits best where it came from.
    void SetUp() override {
        frame_ = cv::Mat(225, 400, CV_8UC1);
        cv::randu(frame_, 0, 255);
        cv::GaussianBlur(frame_, frame_, {5, 5}, 1.5);
    }
    cv::Mat frame_;
};

TEST_F(SpectralMatch, EqualsMatchTemplateOnEveryPlace) {
    const FrameSpectrum spectrum(frame_);
    // The 30 x 12 cut gives 371 x 214 scores, since 400 - 30 + 1 = 371 and 225 - 12 + 1 = 214. The
    // last one is the whole frame and has a single place.
    for (const cv::Rect r : {cv::Rect(10, 20, 30, 12), cv::Rect(300, 100, 7, 9), cv::Rect(0, 0, 400, 225)}) {
        const cv::Mat tpl = frame_(r).clone();
        const auto scores = SpectralTemplate(tpl, frame_.size()).scores(spectrum);
        ASSERT_TRUE(scores);
        cv::Mat expected;
        cv::matchTemplate(frame_, tpl, expected, cv::TM_CCOEFF_NORMED);
        ASSERT_EQ(scores->size(), expected.size());
        // The infinity norm is the largest difference at any place, so one bad score cannot hide
        // in an average.
        EXPECT_LT(cv::norm(*scores, expected, cv::NORM_INF), 1e-4);
        cv::Point at;
        cv::minMaxLoc(*scores, nullptr, nullptr, nullptr, &at);
        // Guards against scores that are right but shifted: the peak must lie at the corner of the
        // cut.
        EXPECT_EQ(at, r.tl());
    }
}

TEST_F(SpectralMatch, UndefinedPlacesScoreZeroAndMisfitsGiveNothing) {
    frame_(cv::Rect(50, 50, 60, 40)).setTo(90);
    const FrameSpectrum spectrum(frame_);
    const auto scores = SpectralTemplate(frame_(cv::Rect(200, 100, 20, 10)).clone(), frame_.size()).scores(spectrum);
    ASSERT_TRUE(scores);
    // at takes row before column: the 20 x 10 window at x 60, y 55 ends at x 79, y 64, within the
    // block that reaches x 109, y 89. Its variance is zero, and the score must be 0 instead of the
    // result of a division by zero.
    EXPECT_EQ(scores->at<float>(55, 60), 0.0f);  // a window inside the flat block
    const auto flat = SpectralTemplate(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)), frame_.size());
    EXPECT_TRUE(flat.flat());
    EXPECT_EQ(cv::countNonZero(*flat.scores(spectrum)), 0);
    // One row taller than the frame, so it fits nowhere, and the result is empty instead of a
    // matrix of zeros.
    EXPECT_FALSE(SpectralTemplate(cv::Mat(226, 10, CV_8UC1, cv::Scalar(1)), frame_.size()).scores(spectrum));
    // Prepared for a frame one column wider than the one the spectrum was made from.
    EXPECT_FALSE(SpectralTemplate(frame_(cv::Rect(0, 0, 10, 10)).clone(), {401, 225}).scores(spectrum));
}

// A template prepared for windows of one size and a padded transform scores
// such windows, and the smaller ones cut at an image's edge, like OpenCV.
TEST_F(SpectralMatch, PaddedTransformsScoreWindowsAndCutWindowsLikeMatchTemplate) {
    const cv::Size window(70, 46);
    const cv::Size transform = fast_transform_size(window);
    ASSERT_GE(transform.width, window.width);
    ASSERT_GE(transform.height, window.height);
    const cv::Mat tpl = frame_(cv::Rect(130, 60, 50, 24)).clone();
    // One preparation serves all three cuts below, because their spectra are padded to the same
    // transform size.
    const SpectralTemplate prepared(tpl, window, transform);
    // The template lies at (130, 60) and measures 50 x 24, so each cut contains it whole. The last
    // one is just 2 pixels larger each way, which leaves 3 x 3 places with the best at the far
    // corner.
    for (const cv::Rect cut : {cv::Rect(118, 50, 70, 46), cv::Rect(125, 55, 70, 40), cv::Rect(128, 58, 52, 26)}) {
        const cv::Mat win = frame_(cut);
        const auto scores = prepared.scores(FrameSpectrum(win, transform));
        ASSERT_TRUE(scores);
        cv::Mat expected;
        cv::matchTemplate(win, tpl, expected, cv::TM_CCOEFF_NORMED);
        ASSERT_EQ(scores->size(), expected.size());
        EXPECT_LT(cv::norm(*scores, expected, cv::NORM_INF), 1e-4);
        cv::Point at;
        cv::minMaxLoc(*scores, nullptr, nullptr, nullptr, &at);
        // Peaks are relative to the window: (2, 2) in the last cut plus its corner (128, 58) gives
        // (130, 60).
        EXPECT_EQ(at + cut.tl(), cv::Point(130, 60));
    }
    // Larger than prepared for, or padded to another size: no scores.
    EXPECT_FALSE(prepared.scores(FrameSpectrum(frame_(cv::Rect(0, 0, 71, 46)), transform)));
    EXPECT_FALSE(prepared.scores(FrameSpectrum(frame_(cv::Rect(0, 0, 70, 46)))));
}

TEST(FastTransformSize, IsAtLeastTheFrameWithSmallFactorsOnly) {
    for (const cv::Size frame :
         {cv::Size(800, 450), cv::Size(400, 225), cv::Size(1, 1), cv::Size(704, 62), cv::Size(97, 131)}) {
        const cv::Size t = fast_transform_size(frame);
        // side is a copy, so dividing out the factors leaves t as it was for the checks below. A
        // remainder of 1 means that 2, 3 and 5 were the only prime factors, sizes for which the
        // transform is fast.
        for (int side : {t.width, t.height}) {
            for (const int p : {2, 3, 5})
                while (side % p == 0) side /= p;
            EXPECT_EQ(side, 1) << t;
        }
        EXPECT_GE(t.width, frame.width);
        EXPECT_GE(t.height, frame.height);
        // Bounds the padding, since a far larger size would also pass the checks above. In whole
        // numbers a side of 97 must stay below 121 + 2 = 123, and a side of 1 below 3.
        EXPECT_LT(t.width, frame.width * 5 / 4 + 2);
        EXPECT_LT(t.height, frame.height * 5 / 4 + 2);
    }
}

}  // namespace
}  // namespace zelto::vision
