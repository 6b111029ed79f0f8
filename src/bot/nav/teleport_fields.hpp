#pragma once
// Typing the target into the teleport dialog's X and Y fields and checking
// what they show: read back with the field digit reader when its templates
// exist, else judged by the field's bright text pixels before and after.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <opencv2/core.hpp>

#include "bot/nav/teleport_dialog.hpp"
#include "bot/nav/teleport_settings.hpp"
#include "bot/runtime/context.hpp"
#include "vision/field_digits.hpp"

namespace zelto::bot {

class FieldTyper {
public:
    FieldTyper(BotContext& ctx, const TeleportSettings& settings, TeleportDialog& dialog,
               std::optional<vision::FieldReader> reader);

    // The field's text pixels: bright (value above v_min) and colourless
    // (saturation below s_max) in the box of field_half round `center`,
    // clipped to the frame; one false pixel when nothing is left.
    cv::Mat text_mask(const cv::Mat& frame, cv::Point center) const;
    // Share of true pixels.
    static double fill(const cv::Mat& mask);
    // Whether two masks of a field show typing, with an account.
    std::pair<bool, std::string> typed_ok(const cv::Mat& before, const cv::Mat& after) const;
    // Types `value` into the field "x" or "y" of the dialog whose Git is at
    // `go` and checks it, up to type_retries + 1 attempts; false when it never
    // held the value or the dialog went away.
    bool type_field(std::string_view name, int value, cv::Point go);
    // Whether both fields read tx and ty (always true without a reader), with an account.
    std::pair<bool, std::string> fields_match(cv::Point go, int tx, int ty);

    const std::optional<vision::FieldReader>& reader() const { return reader_; }

private:
    // The frame of a wait for the field's label, or none when it timed out.
    std::optional<cv::Mat> label_frame(std::string_view name, const std::string& reason);

    BotContext& ctx_;
    const TeleportSettings& s_;
    TeleportDialog& dialog_;
    std::optional<vision::FieldReader> reader_;
};

}  // namespace zelto::bot
