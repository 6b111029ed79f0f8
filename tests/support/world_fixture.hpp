#pragma once
// A GoogleTest fixture over both layouts: the game world with the program's own
// services, and the few moves every scenario makes.
//
//   class Collect : public WorldTest {};
//   INSTANTIATE_TEST_SUITE_P(Layouts, Collect, both_layouts(), layout_name);
//   TEST_P(Collect, ...) { world.add_gem({603, 598}); click(px({603, 598})); EXPECT_EQ(seen(), "node_kutusu"); }
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "support/world_run.hpp"

namespace zelto::testing {

class WorldTest : public ::testing::TestWithParam<SceneLayout> {
protected:
    WorldRun run{GetParam()};
    GameWorld& world = run.world;
    std::unique_ptr<bot::BotContext> ctx = run.context();

    vision::Screen screen_now() { return ctx->screens->recognize(ctx->grab()); }
    std::string seen() { return screen_now().name; }
    std::optional<MapPos> coords() { return ctx->reader->read_map_coords(ctx->grab()); }
    // A click without jitter, then the time the game takes to answer it.
    void click(cv::Point p) {
        ctx->input->click(p.x, p.y, "test", false);
        run.clock.advance(0.5);
    }
    void click(const vision::Screen& s, const std::string& button) {
        ASSERT_TRUE(s.buttons.count(button) > 0) << s.name << " lacks " << button;
        click(s.buttons.at(button).center());
    }
    // The middle of an element where the world drew it (also the parts no template finds).
    void click_placed(const std::string& element) {
        const auto r = world.where(element);
        ASSERT_TRUE(r) << element << " not drawn";
        click((r->tl() + r->br()) / 2);
    }
    void esc() {
        ctx->input->press_guarded("esc", "test", [] { return true; });
        run.clock.advance(0.5);
    }
    // The reference pixel of a map position now.
    cv::Point px(cv::Point2d map) {
        const cv::Point2d p = map_to_px(world.camera(), map);
        return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
    }
};

inline auto both_layouts() { return ::testing::Values(SceneLayout::normal, SceneLayout::small); }

inline std::string layout_name(const ::testing::TestParamInfo<SceneLayout>& p) { return layout_word(p.param); }

}  // namespace zelto::testing
