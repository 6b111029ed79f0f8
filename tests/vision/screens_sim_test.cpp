// Recognising rendered game screens that the templates were not cut from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <opencv2/imgproc.hpp>

#include "support/draw_gems.hpp"
#include "support/log_capture.hpp"
#include "support/screen_scenes.hpp"
#include "vision/gems.hpp"
#include "vision/screens.hpp"

namespace zelto::vision {
namespace {

using namespace zelto::testing;

// Builds a language's recogniser at its first use and shares it between the tests, so the
// templates are not loaded and prepared again for each scene. The reference stays good when
// another language is added later, because std::map does not move its elements. Tests that need
// other settings build their own recogniser.
const ScreenRecognizer& recognizer(const std::string& language) {
    static std::map<std::string, ScreenRecognizer> cache;
    auto it = cache.find(language);
    if (it == cache.end())
        it = cache.emplace(language, ScreenRecognizer::from_config(builtin_config(), language)).first;
    return it->second;
}

// How a scene is varied away from the one the templates were cut from.
enum class Variant { other_place, noise, shifted, small_layout };
constexpr Variant kVariants[] = {Variant::other_place, Variant::noise, Variant::shifted, Variant::small_layout};
// Indexed by the enumerator's value, so the order must be that of Variant.
const char* const kVariantNames[] = {"other place and night", "noise", "shifted one pixel", "small layout scaled up"};

struct Param {
    std::size_t index;  // into screen_cases()
    std::string language;
};

// Becomes part of the GoogleTest test name, as in "map_tr", so labels may hold only letters,
// digits and underscores, and a label with its language must be unique.
std::string param_name(const Param& p) { return screen_cases()[p.index].label + "_" + p.language; }
// Without it GoogleTest lists the struct's bytes, a heap address among them,
// in each test's name.
void PrintTo(const Param& p, std::ostream* out) { *out << param_name(p); }

// Pairs each case with both languages, leaving out English where the case is marked as Turkish
// only.
std::vector<Param> all_params() {
    std::vector<Param> out;
    for (std::size_t i = 0; i < screen_cases().size(); ++i)
        for (const std::string lang : {"tr", "en"})
            if (!(screen_cases()[i].turkish_only && lang == "en")) out.push_back({i, lang});
    return out;
}

class RecognizeScene : public ::testing::TestWithParam<Param> {};

TEST_P(RecognizeScene, GivesItsScreenWithButtonsAndAnchorsWhereTheyWereDrawn) {
    const auto& c = screen_cases()[GetParam().index];
    for (const Variant variant : kVariants) {
        SCOPED_TRACE(kVariantNames[int(variant)]);
        // Made anew for each variant, so that the night or the noise of one does not carry over
        // into the next.
        Scene scene = scene_of(c, GetParam().language);
        SceneLayout layout = SceneLayout::normal;
        switch (variant) {
            case Variant::other_place:
                scene.camera = {217.4, 1033.9};
                scene.seed = 11;
                scene.night = true;
                break;
            case Variant::noise:
                scene.noise_sigma = 6.0;
                scene.camera = {800.0, 150.0};
                break;
            case Variant::shifted: scene.shift = {1.0, -1.0}; break;
            case Variant::small_layout:
                layout = SceneLayout::small;
                scene.seed = 3;
                break;
        }
        const Rendered shot = render(scene, layout);
        // The small layout's frame is brought up to the reference size here. The positions from
        // where() are compared directly with matches in this scaled frame, so both are in
        // reference pixels.
        const cv::Mat frame = to_reference(shot.frame);
        const Screen screen = recognizer(GetParam().language).recognize(frame);
        // Collected for the failure messages: a wrong name can then be traced to the template
        // whose score fell on the wrong side of its threshold.
        std::string evidence;
        for (const auto& [name, score] : screen.evidence) evidence += name + "=" + std::to_string(score) + " ";
        EXPECT_EQ(screen.name, c.expected) << evidence;

        // Every reported button and anchor lies where the scene drew it.
        for (const auto* found : {&screen.buttons, &screen.anchors}) {
            for (const auto& [name, m] : *found) {
                // Such an anchor was placed by an offset from the gather button and not matched in
                // the image, so there may be no drawn label to hold it against.
                if (m.score == 0.0) continue;  // derived anchor
                const auto drawn = shot.where(name);
                EXPECT_TRUE(drawn) << name << " reported at " << m.x << "," << m.y << " but not drawn; " << evidence;
                // The expectation above does not end the test, so an undrawn name has to be
                // skipped before the empty result is dereferenced.
                if (!drawn) continue;
                // Two pixels of play leave room for rounding: one pixel of the 1280 wide small
                // layout is 1.25 pixels in the 1600 wide reference.
                EXPECT_LE(std::abs(m.x - drawn->x), 2) << name;
                EXPECT_LE(std::abs(m.y - drawn->y), 2) << name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RecognizeScene, ::testing::ValuesIn(all_params()),
                         [](const ::testing::TestParamInfo<Param>& p) { return param_name(p.param); });

// The exhaustive path names every screen like the fast one.
class BothPaths : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BothPaths, AgreeOnTheScreenName) {
    const auto& c = screen_cases()[GetParam()];
    Scene scene = scene_of(c, "tr");
    scene.camera = {333.0, 444.0};
    const cv::Mat frame = reference_frame(scene);
    const auto& fast = recognizer("tr");
    // Same settings as the cached recogniser except for this one switch, so a difference in the
    // results comes from the search path.
    const ScreenRecognizer slow = ScreenRecognizer::from_config(
        builtin_config([](core::Json& cfg) { cfg["vision"]["screen_fast"]["enabled"] = false; }), "tr");
    // Without this check a switch that had no effect would leave the test comparing the fast path
    // with itself.
    ASSERT_FALSE(slow.fast());
    const Screen a = fast.recognize(frame), b = slow.recognize(frame);
    // Tied to the expected name first; otherwise two paths that are wrong in the same way would
    // pass.
    EXPECT_EQ(a.name, c.expected);
    EXPECT_EQ(b.name, a.name);
    // Checked in one direction only. The exhaustive search may report more, since it also looks
    // outside the regions to which the fast path keeps some templates.
    for (const auto& [name, m] : a.buttons) {
        ASSERT_TRUE(b.buttons.count(name)) << name;
        EXPECT_NEAR(b.buttons.at(name).score, m.score, 1e-4) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, BothPaths, ::testing::Range<std::size_t>(0, screen_cases().size()),
                         [](const auto& p) { return screen_cases()[p.param].label; });

// The fast path's shared-spectrum searches give the scores and places of the
// same searches done by cv::matchTemplate one template at a time, also in noisy
// and scaled-up frames and for windows cut at the frame's edge.
TEST(SharedSpectra, GiveTheScoresOfMatchTemplate) {
    ScreenRecognizer single = ScreenRecognizer::from_config(builtin_config(), "tr");
    // Leaves the fast path on and changes only how its searches are computed, one
    // cv::matchTemplate call per template.
    single.share_spectra(false);
    const auto& shared = recognizer("tr");
    for (const std::string label : {"map", "war_warning", "new_troops", "node", "blocked_route", "popup_card"}) {
        SCOPED_TRACE(label);
        const auto c = std::find_if(screen_cases().begin(), screen_cases().end(),
                                    [&](const ScreenCase& s) { return s.label == label; });
        // find_if gives the end iterator for a label that no case has, and that must not be
        // dereferenced below.
        ASSERT_NE(c, screen_cases().end());
        Scene scene = scene_of(*c, "tr");
        scene.noise_sigma = 6.0;
        scene.camera = {800.0, 150.0};
        // One of the labels, "node", is drawn in the small layout and scaled up; the others keep
        // the normal one.
        const cv::Mat frame =
            to_reference(render(scene, label == "node" ? SceneLayout::small : SceneLayout::normal).frame);
        const Screen a = shared.recognize(frame), b = single.recognize(frame);
        EXPECT_EQ(a.name, b.name);
        // Equal sizes together with the lookups by name below show that both hold scores for the
        // same templates; at() throws if one is absent.
        ASSERT_EQ(a.evidence.size(), b.evidence.size());
        for (const auto& [name, score] : a.evidence) EXPECT_NEAR(score, b.evidence.at(name), 1e-4) << name;
        for (const auto* found : {&a.buttons, &a.anchors}) {
            // Picks the map of the same kind from the other result by comparing addresses.
            const auto& other = found == &a.buttons ? b.buttons : b.anchors;
            for (const auto& [name, m] : *found) {
                ASSERT_TRUE(other.count(name)) << name;
                // Places must be equal to the pixel, while scores may differ by the rounding of
                // the Fourier transforms.
                EXPECT_EQ(m.x, other.at(name).x) << name;
                EXPECT_EQ(m.y, other.at(name).y) << name;
            }
        }
    }
}

// With the label covered, the gather button alone still decides for "node_kutusu", and the label's
// place is worked out from the button.
TEST(RecognizeDetails, DerivedLabelSitsBesideTheGatherButton) {
    const auto& c = *std::find_if(screen_cases().begin(), screen_cases().end(),
                                  [](const ScreenCase& s) { return s.label == "node_label_covered"; });
    const Rendered shot = render(scene_of(c, "tr"));
    const Screen screen = recognizer("tr").recognize(shot.frame);
    ASSERT_EQ(screen.name, "node_kutusu");
    ASSERT_TRUE(screen.buttons.count("topla"));
    ASSERT_EQ(screen.anchors.size(), 1u);
    const Match& label = screen.anchors.at("kaynak_noktasi");
    const Match& topla = screen.buttons.at("topla");
    // The offset is the configured vision.node_label_from_topla, (-115, -232): a button at (900,
    // 600) would put the label at (785, 368). The score 0.0 marks the match as derived.
    EXPECT_EQ(label, (Match{"kaynak_noktasi", 0.0, topla.x - 115, topla.y - 232, 114, 20}));
    // 0.7 is the label's own threshold, so its image was searched for and not found. Above it the
    // anchor would be a real match and this test would show nothing.
    EXPECT_LT(screen.evidence.at("kaynak_noktasi"), 0.7);
}

TEST(RecognizeDetails, NetworkDialogIsSoughtOnlyInItsRegion) {
    const auto& r = recognizer("tr");
    Scene scene;
    scene.add(network_lost());
    EXPECT_TRUE(r.network_lost(reference_frame(scene)));
    scene.shift = {0.0, 300.0};  // the dialog lower down, outside the region
    const cv::Mat moved = reference_frame(scene);
    EXPECT_FALSE(r.network_lost(moved));
    // The full recognition still finds the dialog, so the negative answer above comes from the
    // region and not from a title that no longer matches.
    EXPECT_EQ(r.recognize(moved).name, "ag_kesildi");
    // A scene without the dialog guards against an answer that is positive for anything inside the
    // region.
    EXPECT_FALSE(r.network_lost(reference_frame(Scene{})));
}

// The network region is searched with spectra made once: the scores are those
// of cv::matchTemplate, and so are the places where the title is found, with
// the dialog or without, in noise, moved, in the small layout scaled up.
TEST(SharedSpectra, NetworkRegionGivesTheScoresOfMatchTemplate) {
    ScreenRecognizer single = ScreenRecognizer::from_config(builtin_config(), "tr");
    single.share_spectra(false);
    const auto& shared = recognizer("tr");
    struct Case {
        const char* label;
        bool dialog;
        double noise;
        cv::Point2d shift;
        SceneLayout layout;
        // Whether network_lost must report the dialog, for both recognisers alike.
        bool lost;
    };
    // The configured region spans x 560 to 1040 and y 250 to 360. A shift of (-37, 21) leaves the
    // title inside it, while 75 pixels down push it partly past the lower edge, so the best score
    // there no longer reaches the threshold.
    const Case cases[] = {
        {"dialog", true, 0.0, {0, 0}, SceneLayout::normal, true},
        {"dialog in noise", true, 8.0, {0, 0}, SceneLayout::normal, true},
        {"dialog moved a little", true, 0.0, {-37, 21}, SceneLayout::normal, true},
        {"dialog half out of the region", true, 0.0, {0, 75}, SceneLayout::normal, false},
        {"dialog, small layout scaled up", true, 0.0, {0, 0}, SceneLayout::small, true},
        {"map", false, 0.0, {0, 0}, SceneLayout::normal, false},
        {"map in noise", false, 8.0, {0, 0}, SceneLayout::normal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        if (c.dialog) scene.add(network_lost());
        scene.noise_sigma = c.noise;
        scene.shift = c.shift;
        const cv::Mat frame = reference_frame(scene, c.layout);
        const auto a = shared.network_match(frame), b = single.network_match(frame);
        // network_match gives its best place even when the dialog is absent; the threshold is
        // applied by network_lost. That allows the scores to be compared in the map cases too.
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(a->score, b->score, 1e-4);
        // Without a whole title the best score is one of many low ones, and a rounding difference
        // could put the peak elsewhere. Places are therefore compared only where the dialog is
        // found.
        if (c.lost) {
            EXPECT_EQ(std::make_pair(a->x, a->y), std::make_pair(b->x, b->y));
        }
        EXPECT_EQ(shared.network_lost(frame), c.lost);
        EXPECT_EQ(single.network_lost(frame), c.lost);
    }
}

TEST(RecognizeDetails, ChatTabOfAnotherColourIsNotTheChatPanel) {
    const auto& r = recognizer("tr");
    Scene scene;
    scene.add(chat_panel());
    cv::Mat frame = reference_frame(scene);
    EXPECT_TRUE(r.chat_open(frame));
    // The same tab with red and blue swapped: alike in gray, wrong in colour.
    cv::Mat tab = frame(cv::Rect(540, 400, 80, 80));
    // tab is a view into frame, and cvtColor writes into that memory because size and type already
    // fit, so the frame itself changes. The clone keeps source and destination apart.
    cv::cvtColor(tab.clone(), tab, cv::COLOR_BGR2RGB);
    EXPECT_FALSE(r.chat_open(frame));
    EXPECT_NE(r.recognize(frame).name, "sohbet_paneli");
}

// The frames the recogniser prepares for are the layouts' reference frames, as
// the configuration gives them: another reference keeps the shared-spectrum
// search, and a frame of another size is searched the slow way once said.
TEST(SharedSpectra, PreparedForTheConfiguredReferenceFrame) {
    // These are the window.client_width and client_height of the built-in configuration; the
    // recogniser below gets others through the same two keys.
    EXPECT_EQ(recognizer("tr").reference(), cv::Size(1600, 900));
    EXPECT_TRUE(recognizer("tr").shares_spectra({1600, 900}));

    const ScreenRecognizer small = ScreenRecognizer::from_config(builtin_config([](core::Json& cfg) {
                                                                     cfg["window"]["client_width"] = 1280;
                                                                     cfg["window"]["client_height"] = 720;
                                                                 }),
                                                                 "tr");
    EXPECT_EQ(small.reference(), cv::Size(1280, 720));
    EXPECT_TRUE(small.shares_spectra({1280, 720}));
    EXPECT_FALSE(small.shares_spectra({1600, 900}));

    Scene scene = scene_of(screen_cases().front(), "tr");
    // Left at its own 1280x720 without to_reference, so it has the size that small is prepared for
    // and normal is not.
    const cv::Mat frame = render(scene, SceneLayout::small).frame;
    ASSERT_EQ(frame.size(), cv::Size(1280, 720));
    ScreenRecognizer single = ScreenRecognizer::from_config(builtin_config(), "tr");
    single.share_spectra(false);
    const ScreenRecognizer normal = ScreenRecognizer::from_config(builtin_config(), "tr");
    // Started after the recognisers are built, so it holds only what recognition logs.
    LogCapture log;
    // small can use its shared spectra for this frame and normal has to take the slow way. Both
    // must give the scores of single, which uses neither.
    for (const ScreenRecognizer* r : {&small, &normal}) {
        const Screen a = r->recognize(frame), b = single.recognize(frame);
        EXPECT_EQ(a.name, b.name);
        for (const auto& [name, score] : a.evidence) EXPECT_NEAR(score, b.evidence.at(name), 1e-4) << name;
    }
    // Repeated to show that the notice about the size is not logged a second time.
    normal.recognize(frame);
    // Five recognitions have run by now and exactly one message is expected.
    EXPECT_EQ(log.messages_of("screens"),
              std::vector<std::string>{"Kare boyutu 1280x720, referans 1600x900: ekranlar yavas yoldan araniyor"});
}

TEST(RecognizeDetails, PopupCardAreaDecidesAtItsThreshold) {
    const auto& base = recognizer("tr");
    Scene scene;
    scene.backdrop = Backdrop::plain;
    // White, so it counts as a bright card without colour. Its 150 x 100 = 15000 pixels are
    // exactly the built-in minimum area, which makes this the smallest card that is still
    // accepted.
    scene.add(cover({700, 400, 150, 100}, {255, 255, 255}));
    const cv::Mat frame = reference_frame(scene);
    const int area = base.popup_card_area(frame);
    EXPECT_EQ(area, 15000);
    EXPECT_EQ(base.recognize(frame).name, "acik_kutu");
    // Takes the templates, thresholds and reference of the cached recogniser and changes the
    // card's minimum area. The three settings passed as nullopt play no part in this scene.
    const auto rebuild = [&](int min_area) {
        const core::Config cfg = builtin_config();
        PopupCard card = PopupCard::from_config(core::Section(cfg, "vision.popup_card"));
        card.min_area = min_area;
        return ScreenRecognizer(base.templates(), base.thresholds(), card, "tr",
                                FastSearch::from_config(core::Section(cfg, "vision.screen_fast")), std::nullopt,
                                std::nullopt, std::nullopt, base.reference());
    };
    // One pixel more than the card has, 15001, and the result stays the map: the limit itself is
    // included, anything below it is not.
    EXPECT_EQ(rebuild(area + 1).recognize(frame).name, "harita");
    // A minimum of 0 turns the card search off, so the area is reported as 0 although the card is
    // in the frame.
    EXPECT_EQ(rebuild(0).popup_card_area(frame), 0);
    // A city result is never turned into a popup card.
    scene.backdrop = Backdrop::city;
    EXPECT_EQ(base.recognize(reference_frame(scene)).name, "sehir");
}

// Two cards that together reach the area but neither alone is no popup card.
TEST(RecognizeDetails, PopupCardAreaIsThatOfOneRegion) {
    Scene scene;
    scene.backdrop = Backdrop::plain;
    // Each card covers 100 x 75 = 7500 pixels, half the minimum, and 300 pixels separate their
    // left edges, so they do not touch.
    scene.add(cover({500, 400, 100, 75}, {255, 255, 255}));
    scene.add(cover({900, 400, 100, 75}, {255, 255, 255}));
    const cv::Mat frame = reference_frame(scene);
    // The area is that of the largest connected region. A sum would give 15000 and name the screen
    // "acik_kutu".
    EXPECT_EQ(recognizer("tr").popup_card_area(frame), 7500);
    EXPECT_EQ(recognizer("tr").recognize(frame).name, "harita");
}

TEST(RecognizeDetails, VipBadgeOutsideItsRegionIsFoundOnlyExhaustively) {
    Scene scene;
    scene.shift = {200.0, 0.0};  // the whole display further right: the badge leaves (60, 10, 160, 100)
    const cv::Mat frame = reference_frame(scene);
    const Screen screen = recognizer("tr").recognize(frame);
    EXPECT_LT(screen.evidence.at("hud_vip"), 0.85);
    // The space button is still found but the badge is not, so neither "harita" nor "sehir" holds
    // and the row for the button alone decides.
    EXPECT_EQ(screen.name, "space_var");
}

TEST(RecognizeDetails, PartlyCoveredDialogIsStillRecognised) {
    Scene scene;
    // The rule needs the title, the no button and the yes button together. If the covered corner
    // took the yes button below its threshold, the result would be "bilinmeyen".
    scene.add(war_warning()).add(cover({560, 540, 24, 12}, {30, 30, 30}));  // a corner of the yes button
    EXPECT_EQ(recognizer("tr").recognize(reference_frame(scene)).name, "savas_uyarisi");
    Scene troops;
    troops.language = "en";
    // The card is bright as well, but it must not turn a recognised window into "acik_kutu".
    troops.add(new_troops_window()).add(popup_card({900, 600, 300, 160}));
    EXPECT_EQ(recognizer("en").recognize(reference_frame(troops)).name, "yeni_kitalar");
}

TEST(RecognizeDetails, RegionsPastTheFrameAreClippedAndFlatTemplatesScoreZero) {
    const auto& base = recognizer("tr");
    // A copy, so the added template does not reach the recogniser shared with the other tests.
    auto templates = base.templates();
    // Without variation the normalised correlation would divide by zero; such a template must
    // score 0.0 on both paths.
    templates["duz"] = {Template{"duz", cv::Mat(20, 40, CV_8UC1, cv::Scalar(128))}};
    FastSearch fast;
    fast.factors = {2, 4};
    fast.min_px = 7;
    // Of this region 100 x 50 pixels lie inside the 1600x900 frame, far from where the badge is
    // drawn.
    fast.roi["hud_vip"] = cv::Rect(1500, 850, 400, 300);
    // Clipped to the frame the region is 40 x 20, smaller than the 58 x 55 tab, so there is no
    // place to try. The network region below shrinks to 10 x 10. OpenCV throws for a rectangle
    // past the image, so clipping has to come before the search.
    const ChatSettings chat{cv::Mat(55, 58, CV_8UC3, cv::Scalar(20, 60, 200)), cv::Rect(1560, 880, 400, 150), 0.9, 20};
    // The badge's region matters on the fast path only, hence the separate check at the end; the
    // other expectations hold on both.
    for (const bool is_fast : {true, false}) {
        fast.enabled = is_fast;
        const ScreenRecognizer r(templates, base.thresholds(), {}, "tr", fast, std::nullopt, chat,
                                 cv::Rect(1590, 890, 480, 110), cv::Size(1600, 900));
        Scene scene;
        scene.add(network_lost());
        const cv::Mat frame = reference_frame(scene);
        EXPECT_FALSE(r.network_lost(frame));
        EXPECT_FALSE(r.chat_open(frame));
        const Screen screen = r.recognize(frame);
        // recognize finds the dialog where it is drawn, though network_lost, bound to its clipped
        // region, does not.
        EXPECT_EQ(screen.name, "ag_kesildi");
        EXPECT_EQ(screen.evidence.at("duz"), 0.0);
        if (is_fast) {
            EXPECT_LT(screen.evidence.at("hud_vip"), 0.85);  // sought only in the frame's corner
        }
    }
}

TEST(RecognizeDetails, GemNodesOnTheMapLeaveItTheMapAndAreFound) {
    const auto detector = GemDetector::from_config(builtin_config());
    for (const auto layout : {SceneLayout::normal, SceneLayout::small}) {
        Scene scene;
        scene.camera = {640.0, 310.0};
        // Drawn by the scene as part of the map, in the same call that renders the rest, so the
        // nodes go through the same layout and scaling.
        scene.map_drawers.push_back([](cv::Mat& frame) {
            draw_gem_node(frame, {620, 420}, GemDrawStatus::Free);
            draw_gem_node(frame, {980, 560}, GemDrawStatus::Taken);
            draw_gem_node(frame, {760, 700}, GemDrawStatus::MarchBlue);
        });
        const cv::Mat frame = reference_frame(scene, layout);
        EXPECT_EQ(recognizer("tr").recognize(frame).name, "harita");
        const auto nodes = detector.detect(frame);
        ASSERT_EQ(nodes.size(), 3u);
        // A multiset, because the order in which the detector lists the nodes is not part of the
        // check while a doubled or missing status is.
        std::multiset<NodeStatus> statuses;
        for (const auto& n : nodes) statuses.insert(n.status);
        EXPECT_EQ(statuses, (std::multiset<NodeStatus>{NodeStatus::BOS, NodeStatus::DOLU, NodeStatus::GELEN_VAR}));
    }
}

}  // namespace
}  // namespace zelto::vision
