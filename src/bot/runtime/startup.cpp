/*
 * Builds a run's services and then decides whether the bot may start. The makers run in a fixed
 * order because the window supplies the monitor, handle and layout that later ones need, and the
 * finished parts move into one context. The self-check works on that context: it samples frames,
 * counts recognised screens and readable coordinates, and moves the camera if too few could be
 * read. It either returns normally or throws StartupError after trying to save the last frame.
 */
#include "bot/runtime/startup.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "bot/runtime/loggers.hpp"
#include "bot/runtime/nudge.hpp"
#include "bot/runtime/snapshot.hpp"
#include "core/capture.hpp"
#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "vision/box_coords.hpp"
#include "vision/gems.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

using namespace core;

namespace {

// Moves the camera a little at a time until the coordinates read: the first
// nudged frame that reads, else the last nudged frame, else none.
cv::Mat nudge_until_readable(BotContext& ctx) {
    const Section nav(ctx.cfg, "nav");
    const double settle = nav.real("settle_s");
    // Stays empty when the configured list has no entries, which tells the caller to keep the
    // frame it already has.
    cv::Mat frame;
    int i = 0;
    for (const Nudge& nudge : nudge_list(nav, "read_nudges")) {
        ++i;
        startup_log().info("Oz-kontrol: konum okunamadi, kamera kaydiriliyor (" + std::to_string(i) + ", " + nudge.key +
                           ")");
        ctx.input->hold(nudge.key, nudge.seconds, "oz-kontrol: konum yazisinin arkasi");
        // The pause lets the view settle before the grab; going through the kill switch lets a
        // stop request end it.
        ctx.kill_switch.sleep(settle);
        frame = ctx.grab();
        if (ctx.reader->read_map_coords(frame)) {
            startup_log().info("Oz-kontrol: " + std::to_string(i) +
                               ". kaydirmadan sonra konum okundu (yazinin arkasinda bir nesne varmis)");
            return frame;
        }
    }
    return frame;
}

}  // namespace

ServiceMakers ServiceMakers::standard() {
    ServiceMakers m;
    m.window = [](platform::Platform& os, const Config& cfg, Clock& clock) {
        return prepare_game_window(os, cfg, clock);
    };
    m.capture = [](platform::Platform& os, const Config& cfg, const Monitor& monitor, Clock& clock) {
        return ScreenCapture::from_config(os, cfg, monitor, clock);
    };
    m.input = [](platform::Platform& os, const Config& cfg, platform::WindowId hwnd, KillSwitch& ks, Clock& clock) {
        return GameInput::from_config(os, cfg, hwnd, ks, clock);
    };
    m.reader = [](const Config& cfg, const std::string& profile) -> std::unique_ptr<CoordReader> {
        return std::make_unique<GlyphCoordReader>(vision::GlyphReader::from_config(cfg, profile));
    };
    m.box_reader = [](CoordReader& reader, const Config& cfg) {
        // Only the glyph reader can take a box reader. Any other reader type gives false, the same
        // answer as incomplete templates, and build_context refuses to start on it in the small
        // layout.
        auto* glyph = dynamic_cast<GlyphCoordReader*>(&reader);
        if (!glyph) return false;
        auto box = vision::BoxReader::from_config(cfg);
        if (!box) return false;
        glyph->use_box_reader(std::make_shared<const vision::BoxReader>(std::move(*box)));
        return true;
    };
    m.screens = [](const Config& cfg) {
        return std::make_unique<vision::ScreenRecognizer>(vision::ScreenRecognizer::from_config(cfg));
    };
    m.gems = [](const Config& cfg) {
        return std::make_unique<vision::GemDetector>(vision::GemDetector::from_config(cfg));
    };
    return m;
}

std::unique_ptr<BotContext> build_context(platform::Platform& os, const Config& cfg, KillSwitch& kill_switch,
                                          Clock& clock, const ServiceMakers& makers) {
    // Each step uses what the steps before it made. The parts are owned from
    // the moment they exist, so a failing later step releases them.
    GameWindow game = makers.window(os, cfg, clock);
    std::unique_ptr<ScreenCapture> capture = makers.capture(os, cfg, game.monitor, clock);
    std::unique_ptr<GameInput> input = makers.input(os, cfg, game.hwnd, kill_switch, clock);
    input->view_scale = game.layout.scale();
    std::unique_ptr<CoordReader> reader = makers.reader(cfg, game.layout.ocr_profile);
    if (game.layout.name == "small") {
        // The unset maker is tested first because calling an empty std::function would throw
        // bad_function_call instead of this StartupError.
        if (!makers.box_reader || !makers.box_reader(*reader, cfg)) throw StartupError(BOX_TEMPLATES_MISSING);
    }
    std::unique_ptr<vision::ScreenRecognizer> screens = makers.screens(cfg);
    std::unique_ptr<vision::GemDetector> gems = makers.gems(cfg);
    return std::make_unique<BotContext>(cfg, os, std::move(game), std::move(capture), kill_switch, std::move(input),
                                        std::move(screens), std::move(reader), std::move(gems));
}

SelfCheckSettings SelfCheckSettings::from_config(const Config& cfg) {
    const Section bot(cfg, "bot");
    return {bot.integer("selfcheck_frames"), bot.real("selfcheck_frame_wait_s"),
            bot.integer("selfcheck_min_coord_reads")};
}

void self_check(BotContext& ctx) {
    const SelfCheckSettings s = SelfCheckSettings::from_config(ctx.cfg);
    const std::int64_t frames = s.frames;
    const double wait = s.frame_wait_s;
    std::int64_t min_reads = s.min_coord_reads;
    // A minimum of zero switches the coordinate requirement off in the small layout: too_few can't
    // hold and no nudging happens. The reads are still counted for the log, and the known-screen
    // check still applies.
    if (ctx.game.layout.name == "small") min_reads = 0;

    // The user has just pressed START on the panel, which may cover part of the
    // game: bring the game to the front as the first input would, so the frames
    // show the game. A window that covers it even then still fails the check.
    ctx.input->ensure_foreground();

    std::vector<std::string> seen;
    std::int64_t coord_frames = 0;
    std::int64_t coord_reads = 0;
    cv::Mat last;
    for (std::int64_t k = 0; k < frames; ++k) {
        // The wait falls between frames only, so 5 frames take 4 waits.
        if (k != 0) ctx.kill_switch.sleep(wait);
        last = ctx.grab();
        const std::string name = ctx.screens->recognize(last).name;
        seen.push_back(name);
        if (vision::holds(vision::COORD_SCREENS, name)) {
            ++coord_frames;
            if (ctx.reader->read_map_coords(last)) ++coord_reads;
        }
    }
    startup_log().info("Oz-kontrol: ekranlar " + format_list(seen) + "; konum " + std::to_string(coord_reads) + "/" +
                       std::to_string(coord_frames) + " karede okundu");

    // The minimum is capped by the number of map frames, so a short visit to the map is not failed
    // for frames it never had. With a minimum of 3 and 2 map frames, both must read: 1 read is too
    // few. With 5 map frames, 3 reads are enough.
    auto too_few = [&] { return coord_frames > 0 && coord_reads < std::min(min_reads, coord_frames); };
    if (min_reads > 0 && too_few()) {
        // An empty result must not replace the last frame, which is read again below and may be
        // saved as the error screenshot.
        if (cv::Mat nudged = nudge_until_readable(ctx); !nudged.empty()) last = nudged;
        // One readable frame after nudging is accepted as proof. Raising the count to the minimum
        // makes the second too_few call false, since its limit is never above that minimum.
        if (ctx.reader->read_map_coords(last)) coord_reads = min_reads;
    }

    // This also holds for an empty list, so a frame count of zero refuses the start; the frame is
    // then empty and no screenshot is written.
    if (std::all_of(seen.begin(), seen.end(), [](const std::string& n) { return n == vision::BILINMEYEN; })) {
        save_error_screenshot(ctx.cfg, last, "oz_kontrol_ekran_taninmadi");
        throw StartupError(std::string(NO_SCREEN_PREFIX) + SETTINGS_HINT);
    }
    // Evaluated afresh, because the lambda reads the counters by reference and a successful nudge
    // has changed them.
    if (too_few()) {
        save_error_screenshot(ctx.cfg, last, "oz_kontrol_konum_okunamadi");
        throw StartupError("Haritadayim ama konum okunamiyor (" + std::to_string(coord_reads) + "/" +
                           std::to_string(coord_frames) + "). " + SETTINGS_HINT);
    }
    if (coord_frames == 0) startup_log().info("Oz-kontrol: harita ekraninda degilim, konum okuma kontrolu atlandi");
}

}  // namespace zelto::bot
