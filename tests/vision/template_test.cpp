/*
 * These tests cover template search from its helpers up to loading from disk. Templates are cut
 * from seeded random textures, so the right position is known in advance. `best_match` tries every
 * position at full size, while `best_match_pyramid` first looks for peaks in reduced frames and
 * then searches only a small full-size window around each peak. Several tests hold the two against
 * each other or steer the peaks by hand, and `find_all` is checked for several hits in one image.
 * The coarse list given to the pyramid search runs parallel to the templates, with an empty entry
 * where a template is too small to reduce.
 */
#include "vision/template.hpp"

#include <set>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "support/temp_dir.hpp"
#include "vision/imageio.hpp"

using namespace zelto;
using namespace zelto::vision;
using zelto::testing::TempDir;

namespace {

// Smooth random texture: every window has variation, and no two places look alike.
cv::Mat texture(cv::Size size, unsigned seed) {
    cv::Mat noise(size, CV_8UC1);
    cv::theRNG().state = seed;
    cv::randu(noise, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 1.5);
    // Blurring pulls the values towards the middle; stretching them to 0 to 255 again gives the
    // windows strong contrast.
    cv::normalize(smooth, smooth, 0, 255, cv::NORM_MINMAX);
    return smooth;
}

// The clone gives the template its own pixels, so later writes to `gray` cannot change it.
Template cut(const cv::Mat& gray, cv::Rect r, std::string name) { return {std::move(name), gray(r).clone()}; }

// The factor 4 frame is made from the factor 2 frame, so `small[2]` has to be filled first. A 400
// x 240 frame gives 200 x 120 and then 100 x 60.
ReducedFrames reduce(const cv::Mat& gray) {
    ReducedFrames small;
    small[2] = half_size(gray);
    small[4] = half_size(small[2]);
    return small;
}

// Entry i belongs to template i. A template whose reduced sides would fall below 7 pixels gets an
// empty entry instead of being left out, which keeps the indices aligned.
std::vector<std::optional<CoarseTemplate>> coarse_of(const std::vector<Template>& tpls) {
    std::vector<std::optional<CoarseTemplate>> out;
    const int factors[] = {2, 4};
    for (const auto& t : tpls) out.push_back(coarse_versions(t, factors, 7));
    return out;
}

}  // namespace

TEST(Match, CenterUsesIntegerHalves) {
    const Match m{"a", 0.9, 10, 20, 5, 7};
    // 10 + 5 / 2 = 12 and 20 + 7 / 2 = 23, with both halves rounded down.
    EXPECT_EQ(m.center(), cv::Point(12, 23));
}

TEST(ToGray, SingleChannelIsTheSameBuffer) {
    cv::Mat gray(4, 4, CV_8UC1, cv::Scalar(7));
    // Equal data pointers show that a gray input is passed through without copying, so the result
    // shares its pixels with the input.
    EXPECT_EQ(to_gray(gray).data, gray.data);
    cv::Mat bgr(4, 4, CV_8UC3, cv::Scalar(0, 0, 255));
    const cv::Mat g = to_gray(bgr);
    EXPECT_EQ(g.channels(), 1);
    EXPECT_EQ(g.at<uchar>(0, 0), 76);  // 0.299 * 255
}

TEST(BestMatch, SizesAndOrder) {
    const cv::Mat img = texture({60, 40}, 1);
    EXPECT_FALSE(best_match(img, {}));

    // A template of exactly the image's size matches at (0, 0); one pixel more never.
    const std::vector<Template> whole{{"tam", img.clone()}};
    const auto m = best_match(img, whole);
    ASSERT_TRUE(m);
    // The score is copied from the result into the expected value, so this line compares the name
    // and rectangle only; the next one checks the score.
    EXPECT_EQ(*m, (Match{"tam", m->score, 0, 0, 60, 40}));
    EXPECT_NEAR(m->score, 1.0, 1e-6);
    const std::vector<Template> wider{{"genis", texture({61, 40}, 2)}}, taller{{"uzun", texture({60, 41}, 2)}};
    EXPECT_FALSE(best_match(img, wider));
    EXPECT_FALSE(best_match(img, taller));

    // Equal scores: the first template wins; the "@" suffix stays in the name.
    const std::vector<Template> twins{cut(img, {10, 5, 20, 15}, "ikiz@720"), cut(img, {10, 5, 20, 15}, "ikiz")};
    const auto t = best_match(img, twins);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "ikiz@720");
    EXPECT_EQ(cv::Point(t->x, t->y), cv::Point(10, 5));
}

TEST(BestMatch, ColourImagesAreSearchedInGray) {
    const cv::Mat gray = texture({80, 50}, 3);
    cv::Mat bgr;
    cv::cvtColor(gray, bgr, cv::COLOR_GRAY2BGR);
    const std::vector<Template> tpls{cut(gray, {33, 12, 16, 16}, "parca")};
    const auto m = best_match(bgr, tpls);
    ASSERT_TRUE(m);
    EXPECT_EQ(cv::Point(m->x, m->y), cv::Point(33, 12));
}

TEST(BestMatch, FlatTemplatesAndFlatImagePartsScoreZero) {
    // OpenCV reports 1.0 everywhere for a template without variation; that is
    // no match at all.
    const cv::Mat img = texture({50, 50}, 4);
    const std::vector<Template> flat{{"duz", cv::Mat(10, 10, CV_8UC1, cv::Scalar(128))}};
    const auto m = best_match(img, flat);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->score, 0.0);

    // A textured template over a blank frame: no window has variation.
    const cv::Mat blank(50, 50, CV_8UC1, cv::Scalar(200));
    const std::vector<Template> textured{{"doku", texture({10, 10}, 5)}};
    EXPECT_EQ(best_match(blank, textured)->score, 0.0);

    // A blank part must not outscore the real place, however the rounding falls.
    cv::Mat half = blank.clone();
    texture({25, 50}, 6).copyTo(half(cv::Rect(25, 0, 25, 50)));
    const std::vector<Template> piece{cut(half, {30, 20, 12, 12}, "parca")};
    const auto p = best_match(half, piece);
    EXPECT_EQ(cv::Point(p->x, p->y), cv::Point(30, 20));
    // A minimum score of -1.0 and an overlap limit of 1.0 let through windows that the usual
    // limits would drop, so the blank part can be inspected too.
    const auto found = find_all(half, piece[0], -1.0, 1.0);
    for (const auto& f : found) {
        // The texture starts at x = 25, so a 12-pixel window with x up to 13 lies wholly in the
        // blank part and must score exactly 0.
        if (f.x + 12 <= 25) {
            EXPECT_EQ(f.score, 0.0) << f.x << "," << f.y;
        }
    }
}

TEST(HalfSize, NeverBelowOnePixel) {
    const struct {
        // Odd sides round down, as 3 x 5 gives 1 x 2, but a side of 1 stays 1 instead of becoming
        // 0.
        cv::Size in, out;
    } cases[] = {{{1600, 900}, {800, 450}}, {{800, 450}, {400, 225}}, {{3, 5}, {1, 2}}, {{1, 1}, {1, 1}}};
    for (const auto& c : cases) {
        EXPECT_EQ(half_size(cv::Mat(c.in, CV_8UC3, cv::Scalar::all(1))).size(), c.out);
    }
}

TEST(CoarseVersions, LargestFactorThatKeepsMinPx) {
    const int f24[] = {2, 4}, f42[] = {4, 2};
    // 40 x 30 still has 10 x 7 pixels at factor 4. 14 x 14 would shrink to 3 x 3 there, so it
    // takes factor 2 and 7 x 7. 20 x 12 gives 10 x 6 even at factor 2, which is below 7, so it has
    // no coarse version.
    const struct {
        cv::Size tpl;
        int factor;
        cv::Size reduced;
    } cases[] = {{{40, 30}, 4, {10, 7}}, {{14, 14}, 2, {7, 7}}, {{20, 12}, 0, {}}};
    for (const auto& c : cases) {
        const Template t{"t", cv::Mat(c.tpl, CV_8UC1, cv::Scalar(3))};
        // Both orders of the factors must give the same answer: the choice goes by size of factor,
        // not by place in the list.
        for (auto factors : {std::span<const int>(f24), std::span<const int>(f42)}) {
            const auto v = coarse_versions(t, factors, 7);
            if (c.factor == 0) {
                EXPECT_FALSE(v);
                continue;
            }
            ASSERT_TRUE(v);
            EXPECT_EQ(v->factor, c.factor);
            EXPECT_EQ(v->image.size(), c.reduced);
        }
    }
    EXPECT_FALSE(coarse_versions(Template{"t", cv::Mat(40, 40, CV_8UC1)}, {}, 7));
}

TEST(PyramidWindow, MarginIsHalfOfPadTimesFactor) {
    // 40 x 30 template, factor 4, pad 6, coarse peak (50, 25): margin 12.
    EXPECT_EQ(pyramid_window({50, 25}, 4, {40, 30}, 6, {1600, 900}), cv::Rect(188, 88, 64, 54));
    // The corner is the peak times the factor less the margin, and the size is the template plus
    // two margins. Here the margin is 6, so 50 * 2 - 6 = 94, 25 * 2 - 6 = 44, 40 + 12 = 52 and 30
    // + 12 = 42.
    EXPECT_EQ(pyramid_window({50, 25}, 2, {40, 30}, 6, {1600, 900}), cv::Rect(94, 44, 52, 42));
    // At the frame's edges the window is clipped.
    EXPECT_EQ(pyramid_window({0, 0}, 4, {40, 30}, 6, {1600, 900}), cv::Rect(0, 0, 52, 42));
    // The corner is 390 * 4 - 12 = 1548 and 218 * 4 - 12 = 860. The full 64 x 54 would leave the
    // frame, so 1600 - 1548 = 52 and 900 - 860 = 40 remain.
    EXPECT_EQ(pyramid_window({390, 218}, 4, {40, 30}, 6, {1600, 900}), cv::Rect(1548, 860, 52, 40));
}

// Each test gets a fresh frame and its reductions. `small` is built from `frame`, and members are
// initialised in the order of declaration, so `frame` must stay first.
class Pyramid : public ::testing::Test {
protected:
    cv::Mat frame = texture({400, 240}, 11);
    ReducedFrames small = reduce(frame);
};

TEST_F(Pyramid, AgreesWithTheExhaustiveSearch) {
    // The three sizes take three different paths: 40 x 30 is reduced by 4, 28 x 20 only by 2
    // because a quarter of 20 is 5, and 12 x 10 not at all, so it is searched exhaustively.
    const std::vector<Template> tpls{cut(frame, {101, 57, 40, 30}, "a"), cut(frame, {300, 190, 28, 20}, "b"),
                                     cut(frame, {7, 9, 12, 10}, "kucuk")};
    for (size_t i = 0; i < tpls.size(); ++i) {
        const std::span<const Template> one(&tpls[i], 1);
        const auto coarse = coarse_of({tpls[i]});
        const auto fast = best_match_pyramid(frame, small, one, coarse, 6, 3);
        const auto slow = best_match(frame, one);
        ASSERT_TRUE(fast && slow);
        EXPECT_EQ(cv::Point(fast->x, fast->y), cv::Point(slow->x, slow->y)) << tpls[i].name;
        EXPECT_NEAR(fast->score, slow->score, 1e-5) << tpls[i].name;
        EXPECT_EQ(fast->name, slow->name);
    }
    EXPECT_FALSE(best_match_pyramid(frame, small, {}, {}, 6, 3));
}

TEST_F(Pyramid, TemplatesAtTheFrameEdgesAreFound) {
    // The second cut ends exactly at the frame's corner: 360 + 40 = 400 and 210 + 30 = 240.
    const std::vector<Template> tpls{cut(frame, {0, 0, 40, 30}, "sol_ust"), cut(frame, {360, 210, 40, 30}, "sag_alt")};
    const auto coarse = coarse_of(tpls);
    for (size_t i = 0; i < tpls.size(); ++i) {
        // With a single candidate the strongest coarse peak has to be the right one, and its
        // clipped window must still contain the whole template.
        const auto m = best_match_pyramid(frame, small, std::span(&tpls[i], 1), std::span(&coarse[i], 1), 6, 1);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->score, 1.0, 1e-5) << tpls[i].name;
    }
}

TEST_F(Pyramid, CandidatesZeroLeavesOnlyExhaustiveTemplates) {
    const std::vector<Template> tpls{cut(frame, {101, 57, 40, 30}, "kaba"), cut(frame, {50, 60, 20, 12}, "ince")};
    const auto coarse = coarse_of(tpls);
    ASSERT_TRUE(coarse[0]);
    ASSERT_FALSE(coarse[1]);
    // With no candidates, a template that has a coarse version gets no window to search. "ince"
    // has none and is searched over the whole frame, so it is the one found.
    const auto m = best_match_pyramid(frame, small, tpls, coarse, 6, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "ince");
    EXPECT_FALSE(best_match_pyramid(frame, small, std::span(tpls.data(), 1), std::span(coarse.data(), 1), 6, 0));
}

TEST_F(Pyramid, LaterPeaksAreSearchedAfterSuppression) {
    // A decoy that looks exactly like the template once reduced by 4 (its detail
    // averages out) but not at full resolution, and the real copy off the 4-pixel
    // grid, whose coarse peak is therefore weaker.
    const Template tpl = cut(frame, {101, 57, 40, 32}, "hedef");
    cv::Mat scene = texture({400, 240}, 12);
    tpl.image.copyTo(scene(cv::Rect(222, 130, 40, 32)));
    cv::Mat decoy = tpl.image.clone();
    for (int y = 0; y < decoy.rows; ++y)
        for (int x = 0; x < decoy.cols; ++x) {
            // The checkerboard adds 40 to two pixels of every 2 x 2 block and takes 40 from the
            // other two, so the block's mean stays the same unless a value is clamped at 0 or 255.
            const int d = ((x + y) % 2 == 0) ? 40 : -40;
            decoy.at<uchar>(y, x) = cv::saturate_cast<uchar>(decoy.at<uchar>(y, x) + d);
        }
    decoy.copyTo(scene(cv::Rect(40, 40, 40, 32)));
    const ReducedFrames reduced = reduce(scene);
    const std::vector<Template> one{tpl};
    const auto coarse = coarse_of(one);

    // One candidate covers only the decoy's window, so the better full-size match elsewhere is
    // never looked at. The second candidate below reaches it once the area around the first peak
    // is suppressed.
    const auto first = best_match_pyramid(scene, reduced, one, coarse, 6, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(cv::Point(first->x, first->y), cv::Point(40, 40));
    EXPECT_LT(first->score, 0.99);
    const auto second = best_match_pyramid(scene, reduced, one, coarse, 6, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(cv::Point(second->x, second->y), cv::Point(222, 130));
    EXPECT_NEAR(second->score, 1.0, 1e-5);
}

TEST_F(Pyramid, TemplateLargerThanTheFrameYieldsNothing) {
    // The template is one pixel wider than the 400-pixel frame, although its height fits.
    const std::vector<Template> big{{"buyuk", texture({401, 100}, 13)}};
    const auto coarse = coarse_of(big);
    EXPECT_FALSE(best_match_pyramid(frame, small, big, coarse, 6, 3));
}

// The coarse peaks are visited in minMaxLoc's order (the first maximum in row
// order, ties included) with each suppression applied, also once everything is
// suppressed; the fine search of each peak's window can be given by the caller.
TEST(PyramidPeaks, FollowMinMaxLocWithSuppression) {
    const cv::Mat gray = texture({200, 120}, 31);
    const std::vector<Template> one{cut(gray, {20, 20, 24, 16}, "tepe")};
    // The coarse image is a plain 6 x 4 block, the 24 x 16 template divided by 4. Its pixels do
    // not matter here, because the score map comes from the first callback.
    const std::vector<std::optional<CoarseTemplate>> coarse{CoarseTemplate{4, cv::Mat(4, 6, CV_8UC1, cv::Scalar(9))}};
    cv::Mat map(28, 45, CV_32F);
    cv::theRNG().state = 5;
    cv::randu(map, -1.0f, 1.0f);
    // The random values stay below 1, so these stand out. The peak of 3 at the last row and column
    // comes first, then the ties in row order: (10, 7), (30, 7) and (2, 20).
    map.at<float>(7, 30) = map.at<float>(7, 10) = map.at<float>(20, 2) = 2.0f;  // ties
    map.at<float>(27, 44) = 3.0f;
    map(cv::Range(10, 12), cv::Range(0, 45)).setTo(0.0f);

    // The visits expected: minMaxLoc on a copy, suppressed as the search does.
    const int candidates = 12;
    std::vector<cv::Point> expected;
    cv::Mat copy = map.clone();
    for (int c = 0; c < candidates; ++c) {
        cv::Point peak;
        cv::minMaxLoc(copy, nullptr, nullptr, nullptr, &peak);
        expected.push_back(peak);
        // Half the coarse template is suppressed on each side, 2 rows and 3 columns, clipped to
        // the map. The + 1 is there because the end of a `cv::Range` is exclusive.
        copy(cv::Range(std::max(0, peak.y - 2), std::min(copy.rows - 1, peak.y + 2) + 1),
             cv::Range(std::max(0, peak.x - 3), std::min(copy.cols - 1, peak.x + 3) + 1))
            .setTo(-1.0f);
    }
    std::vector<cv::Point> visited;
    const auto m = best_match_pyramid(
        gray, one, coarse, 6, candidates,
        [&](std::size_t, const CoarseTemplate&) { return std::optional(map.clone()); },
        [&](std::size_t, const cv::Rect& win) {
            visited.push_back(win.tl());
            // A template of 24 x 16 fits at width - 23 by height - 15 positions. The scores are
            // all equal, so no later window can beat the first one visited.
            return std::optional(cv::Mat(win.height - 15, win.width - 23, CV_32F, cv::Scalar(0.25f)));
        });
    std::vector<cv::Point> windows;
    for (const cv::Point& p : expected) {
        const cv::Rect win = pyramid_window(p, 4, {24, 16}, 6, gray.size());
        // Clipping at the frame's edge can leave a window smaller than the template; such a peak
        // is expected to be passed over without a fine search.
        if (win.width >= 24 && win.height >= 16) windows.push_back(win.tl());
    }
    EXPECT_EQ(visited, windows);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->score, 0.25f);
    // In a constant score map the first maximum is at (0, 0), so the match lies exactly on the
    // window's corner.
    EXPECT_EQ(cv::Point(m->x, m->y), windows.front());
}

TEST(FindAll, BestFirstWithoutOverlaps) {
    cv::Mat img(60, 120, CV_8UC1, cv::Scalar(0));
    const cv::Mat mark = texture({10, 10}, 20);
    mark.copyTo(img(cv::Rect(5, 5, 10, 10)));
    mark.copyTo(img(cv::Rect(60, 30, 10, 10)));
    cv::Mat faint;
    // Half the contrast plus 20 turns 0 to 255 into about 20 to 148. The copy must still be found,
    // as the score does not depend on brightness or contrast.
    mark.convertTo(faint, -1, 0.5, 20);
    faint.copyTo(img(cv::Rect(100, 45, 10, 10)));
    // The neighbours of each copy also score above 0.7 but overlap it.
    const auto found = find_all(img, Template{"isaret", mark}, 0.7);
    ASSERT_EQ(found.size(), 3u);
    // Equal copies may come in either order, so the places are compared as a set and the order is
    // checked by score alone.
    std::set<std::pair<int, int>> places;
    for (size_t i = 0; i < found.size(); ++i) {
        places.insert({found[i].x, found[i].y});
        if (i > 0) {
            EXPECT_GE(found[i - 1].score, found[i].score);
        }
    }
    EXPECT_EQ(places, (std::set<std::pair<int, int>>{{5, 5}, {60, 30}, {100, 45}}));
    // An overlap limit of 1.0 keeps the neighbouring hits that the default limit removes.
    EXPECT_GT(find_all(img, Template{"isaret", mark}, 0.7, 1.0).size(), 3u);
    EXPECT_TRUE(find_all(img, Template{"buyuk", texture({121, 10}, 1)}, 0.1).empty());
}

TEST(LoadTemplates, NamesByStemSortedAndNotFoundWhenEmpty) {
    TempDir dir;
    EXPECT_THROW(load_templates(dir / "yok"), NotFoundError);
    // A folder that exists but holds no image is reported with the same error type as a missing
    // folder.
    dir.write("notlar.txt", "x");
    try {
        load_templates(dir.path());
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Sablon yok: " + dir.path().string());
    }
    cv::Mat bgr(9, 11, CV_8UC3, cv::Scalar(10, 20, 30));
    write_image(dir / "hud_vip@720.png", bgr);
    write_image(dir / "B.png", bgr);
    write_image(dir / "a.png", bgr);
    // The image in the subfolder must not be loaded, so three templates are expected and not four.
    write_image(dir / "alt" / "c.png", bgr);
    const auto tpls = load_templates(dir.path());
    ASSERT_EQ(tpls.size(), 3u);
    // "a" before "B" shows that the order ignores case; plain byte order would put the capital
    // first.
    EXPECT_EQ(tpls[0].name, "a");
    EXPECT_EQ(tpls[1].name, "B");
    EXPECT_EQ(tpls[2].name, "hud_vip@720");
    // `cv::Mat` takes rows before columns while `cv::Size` is width by height, so the 9 x 11
    // matrix has the size (11, 9).
    EXPECT_EQ(tpls[2].size(), cv::Size(11, 9));
    EXPECT_EQ(tpls[2].image.type(), CV_8UC1);
}
