#pragma once
// The teleport: one attempt types the target into the game's teleport dialog,
// presses Git, watches the frames while the camera jumps, waits until the
// picture stands still and confirms the arrival. A failed attempt never
// raises: it logs one warning, closes the dialog and gives none. Stop requests,
// input errors and the network-lost stop pass through untouched.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "base/map.hpp"
#include "bot/nav/teleport_dialog.hpp"
#include "bot/nav/teleport_fields.hpp"
#include "bot/nav/teleport_settings.hpp"
#include "bot/runtime/context.hpp"
#include "vision/field_digits.hpp"
#include "vision/template.hpp"

namespace zelto::bot {

class Teleporter {
public:
    // Converts nothing and reads no file: the templates and the field reader
    // are handed in. Bound to `ctx`; neither copied nor moved, since the
    // navigator's watch and the dialog parts refer to it.
    Teleporter(BotContext& ctx, TeleportSettings settings, std::map<std::string, vision::Template> templates,
               vision::Template magnifier, std::optional<vision::FieldReader> fields = std::nullopt);
    Teleporter(const Teleporter&) = delete;
    Teleporter& operator=(const Teleporter&) = delete;

    // The teleport section, the dialog templates (teleport.templates: git, x,
    // y), the magnifier (teleport.magnifier) and the field reader; without
    // complete digit templates one warning and no reader. Configuration and
    // template file errors pass through.
    static std::unique_ptr<Teleporter> from_config(BotContext& ctx);

    // One attempt; the position arrived at (read with `verify`, else the target
    // once the dialog has closed), or none.
    std::optional<MapPos> go(int tx, int ty, bool verify = true);
    // Seconds until two frames in a row showed a still picture, or until the
    // time limit (which never fails the attempt).
    double wait_still();
    bool near(MapPos xy, int tx, int ty) const;
    // Esc on an open dialog; also called by the harvest engine after a reconnect.
    bool close_if_open() { return dialog_.close_if_open(); }

    // True when the last attempt could not open the dialog at all.
    bool last_blocked() const { return last_blocked_; }
    // Called with every frame grabbed while the camera moves after Git.
    std::function<void(const cv::Mat&)> on_frame;

    const TeleportSettings& settings() const { return s_; }
    TeleportDialog& dialog() { return dialog_; }
    FieldTyper& fields() { return fields_; }

private:
    double now() const { return ctx_.kill_switch.clock().now(); }
    cv::Mat grab_watched();
    // Ends a failed attempt: the warning, then Esc on a dialog still open.
    std::nullopt_t fail(std::string_view why);
    // Ends an attempt that could not open the dialog.
    std::nullopt_t blocked(const cv::Mat& frame, std::string_view why);

    BotContext& ctx_;
    const TeleportSettings s_;
    TeleportDialog dialog_;
    FieldTyper fields_;
    bool last_blocked_ = false;
};

}  // namespace zelto::bot
