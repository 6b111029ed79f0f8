/*
 * Sets up a simulated desktop with one game window and paints what screen grabs see. The show
 * methods only store frames or a source under a lock; the painter set in the constructor picks an
 * image at each grab, blackens the region and copies in the part that lies over the client area.
 * Queued frames and a source exclude each other, since setting one drops the other.
 */
#include "support/sim_game.hpp"

#include <algorithm>
#include <cstring>

#include "core/frame_pool.hpp"

namespace zelto::testing {

SimGame::SimGame(Size size) {
    // As in the program, whose entry installs it: frames reuse their blocks.
    core::use_frame_pool();
    sim.add_monitor(platform::sim::make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
    // Centred in the work area like the window placement does it (frame 16 x 39).
    const int left = (1920 - size.width - 16) / 2 + 8;
    // For 1600 x 900 this gives left 152 + 8 = 160 and top 50 + 31 = 81. The floor of zero keeps
    // the title bar on screen for tall clients.
    const int top = std::max(0, (1040 - size.height - 39) / 2) + 31;
    game = sim.add_game_window({left, top, left + size.width, top + size.height});
    sim.set_active(game);
    sim.facts().awareness = "per-monitor-v2";
    sim.move_cursor({960, 540});

    sim.set_painter([this](const Box& region, std::uint8_t* out, std::size_t stride, int) {
        cv::Mat image;
        std::function<cv::Mat()> source;
        {
            // The lock ends before the source runs, so a source may itself call the show methods
            // without a deadlock.
            std::lock_guard guard(screen_.lock);
            source = screen_.source;
            if (!source && !screen_.frames.empty()) {
                image = screen_.frames.front();
                if (screen_.frames.size() > 1) screen_.frames.pop_front();
            }
        }
        if (source) image = source();
        const std::size_t row_bytes = static_cast<std::size_t>(std::max(region.width(), 0)) * 3;
        for (int y = 0; y < region.height(); ++y) std::memset(out + y * stride, 0, row_bytes);
        if (image.empty()) return;
        const Rect c = this->client();
        // The part of the region the image covers, in screen pixels.
        const int x0 = std::max(region.left, c.left);
        const int y0 = std::max(region.top, c.top);
        const int x1 = std::min({region.right, c.right(), c.left + image.cols});
        const int y1 = std::min({region.bottom, c.bottom(), c.top + image.rows});
        for (int y = y0; y < y1; ++y)
            std::memcpy(out + (y - region.top) * stride + (x0 - region.left) * 3,
                        image.ptr<std::uint8_t>(y - c.top) + (x0 - c.left) * 3,
                        static_cast<std::size_t>(std::max(x1 - x0, 0)) * 3);
    });
}

Rect SimGame::client() const { return Rect::from_box(sim.window(game).client()); }

core::Monitor SimGame::monitor() const {
    return core::Monitor{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 1.0};
}

void SimGame::show(const cv::Mat& bgr) { show_sequence({bgr}); }

void SimGame::show_sequence(std::vector<cv::Mat> frames) {
    std::lock_guard guard(screen_.lock);
    screen_.source = nullptr;
    screen_.frames.clear();
    for (auto& f : frames) {
        CV_Assert(f.type() == CV_8UC3);
        // Copying a cv::Mat shares its pixels; the clone keeps the caller's later changes out of
        // the queue.
        screen_.frames.push_back(f.clone());
    }
}

}  // namespace zelto::testing

namespace zelto::testing {

// The painter copies three bytes per pixel, so the source must return CV_8UC3 images; an empty
// image leaves the grab black.
void SimGame::show_source(std::function<cv::Mat()> source) {
    std::lock_guard guard(screen_.lock);
    screen_.frames.clear();
    screen_.source = std::move(source);
}

}  // namespace zelto::testing
