#pragma once
// The services of one bot run in one record, and the only way the bot obtains
// a frame of the game: grab(), already at the layout's reference size.
#include <memory>
#include <optional>

#include <opencv2/core.hpp>

#include "base/map.hpp"
#include "core/capture.hpp"
#include "core/config.hpp"
#include "core/game_window.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "platform/platform.hpp"
#include "vision/gems.hpp"
#include "vision/glyph_reader.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

// What the run needs of the readers: the camera position printed on the map,
// the position printed in a box beside a recognised anchor, and whether all
// troops are out (nothing when unsure). None of them raises for a frame it
// cannot read. Tests put scripted readings behind it.
class CoordReader {
public:
    virtual ~CoordReader() = default;
    virtual std::optional<MapPos> read_map_coords(const cv::Mat& frame) = 0;
    virtual std::optional<MapPos> read_box_coords(const cv::Mat& frame, const vision::Match& anchor) = 0;
    virtual std::optional<bool> troops_full(const cv::Mat& frame) = 0;
};

// The program's reader: the glyph reader of the layout's reading profile, with
// the city-box reader beside it in the small layout.
class GlyphCoordReader final : public CoordReader {
public:
    explicit GlyphCoordReader(vision::GlyphReader reader) : reader_(std::move(reader)) {}
    std::optional<MapPos> read_map_coords(const cv::Mat& frame) override { return reader_.read_map_coords(frame); }
    std::optional<MapPos> read_box_coords(const cv::Mat& frame, const vision::Match& anchor) override {
        return reader_.read_box_coords(frame, anchor);
    }
    std::optional<bool> troops_full(const cv::Mat& frame) override { return reader_.troops_full(frame); }
    const vision::GlyphReader& glyphs() const { return reader_; }
    // Info boxes read by the small layout's box reader from now on; done once,
    // while the run's services are built.
    void use_box_reader(std::shared_ptr<const vision::BoxReader> box) {
        reader_ = reader_.with_box_reader(std::move(box));
    }

private:
    vision::GlyphReader reader_;
};

// The text of the network-lost stop.
inline constexpr const char* NETWORK_LOST_TEXT = "Ag baglantisi kesildi penceresi goruldu";

// Made once per run (and anew on every resume) on the bot's worker thread and
// used only there. It owns its services: the capture closes when the record
// goes, on every path, also when the build stops half-way.
struct BotContext {
    BotContext(core::Config cfg, platform::Platform& os, core::GameWindow game,
               std::unique_ptr<core::ScreenCapture> capture, core::KillSwitch& kill_switch,
               std::unique_ptr<core::GameInput> input, std::unique_ptr<vision::ScreenRecognizer> screens,
               std::unique_ptr<CoordReader> reader, std::unique_ptr<vision::GemDetector> gems, bool net_guard = false);
    ~BotContext();
    BotContext(const BotContext&) = delete;
    BotContext& operator=(const BotContext&) = delete;

    // One frame of the game's client area, read where the window is now (put
    // back at its placed size first when something resized it), resized
    // (bicubic) to game.layout.eye when its size differs. With net_guard on,
    // NetworkLost instead when the network-lost dialog shows. Window and capture
    // errors pass through; WindowError when the game window has gone.
    cv::Mat grab();

    const core::Config cfg;
    platform::Platform& os;
    const core::GameWindow game;
    const std::unique_ptr<core::ScreenCapture> capture;
    core::KillSwitch& kill_switch;
    const std::unique_ptr<core::GameInput> input;
    const std::unique_ptr<vision::ScreenRecognizer> screens;
    const std::unique_ptr<CoordReader> reader;
    const std::unique_ptr<vision::GemDetector> gems;
    // Switched by the harvest engine around its guarded work.
    bool net_guard = false;
    // The placed window as grabs and clicks see it; shared with the input.
    const std::shared_ptr<core::PlacedWindow> window;
};

}  // namespace zelto::bot
