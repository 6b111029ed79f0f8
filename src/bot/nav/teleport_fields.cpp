/*
 * Types coordinates into the dialog's fields and checks that they arrived. type_field clicks the
 * field, waits for its label, types, and then judges the result: by reading the text back when
 * there is a reader, otherwise by comparing masks of the text pixels from before and after. A
 * wrong result is typed again until the attempts run out, while a hidden label ends the call at
 * once. Field positions come from the Git centre the caller passes in, so the dialog must not have
 * moved since that was found.
 */
#include "bot/nav/teleport_fields.hpp"

#include <algorithm>
#include <cctype>

#include <opencv2/imgproc.hpp>

#include "bot/runtime/loggers.hpp"
#include "core/logger.hpp"
#include "vision/crop.hpp"
#include "vision/reading.hpp"

namespace zelto::bot {

namespace {

std::string upper(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// For "125", both "12" and the empty text are strict prefixes; "125" itself and "13" are not.
bool is_strict_prefix(std::string_view text, std::string_view of) {
    return text.size() < of.size() && of.substr(0, text.size()) == text;
}

}  // namespace

FieldTyper::FieldTyper(BotContext& ctx, const TeleportSettings& settings, TeleportDialog& dialog,
                       std::optional<vision::FieldReader> reader)
    : ctx_(ctx), s_(settings), dialog_(dialog), reader_(std::move(reader)) {}

cv::Mat FieldTyper::text_mask(const cv::Mat& frame, cv::Point center) const {
    const int hw = s_.field_half.width, hh = s_.field_half.height;
    // Clamping cuts the region instead of shifting it: a centre at x 30 with half width 40 gives 0
    // to 70, not 0 to 80.
    const int x0 = std::max(0, center.x - hw), y0 = std::max(0, center.y - hh);
    const int x1 = center.x + hw, y1 = center.y + hh;
    const cv::Mat bgr = vision::reading::as_bgr(frame);
    const cv::Mat region = x1 > x0 && y1 > y0 && !bgr.empty() ? vision::crop(bgr, x0, y0, x1 - x0, y1 - y0) : cv::Mat();
    // One dark pixel stands for a field outside the frame, so fill gives 0 and callers need no
    // special case.
    if (region.empty()) return cv::Mat(1, 1, CV_8U, cv::Scalar(0));
    cv::Mat hsv, mask;
    cv::cvtColor(region, hsv, cv::COLOR_BGR2HSV);
    // Both limits strict: value above v_min, saturation below s_max.
    cv::inRange(hsv, cv::Scalar(0, 0, s_.v_min + 1), cv::Scalar(255, s_.s_max - 1, 255), mask);
    return mask;
}

double FieldTyper::fill(const cv::Mat& mask) {
    if (mask.empty()) return 0.0;
    return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(mask.total());
}

std::pair<bool, std::string> FieldTyper::typed_ok(const cv::Mat& before, const cv::Mat& after) const {
    const double fb = fill(before), fa = fill(after);
    // An empty field is judged by how much text it gained: from 0.01 to 0.04 is a gain of 0.03,
    // enough when typed_min_gain is 0.02.
    if (fa - fb >= s_.typed_min_gain) return {true, why_brightness(fb, fa)};
    // Masks of different sizes cannot be compared pixel by pixel and count as wholly changed.
    double changed = 1.0;
    if (before.size() == after.size()) {
        cv::Mat diff;
        cv::compare(before, after, diff, cv::CMP_NE);
        changed = static_cast<double>(cv::countNonZero(diff)) / static_cast<double>(diff.total());
    }
    // A field that held text and now holds other text.
    const bool ok = fb >= s_.typed_min_gain && fa >= s_.typed_min_gain && changed >= s_.typed_min_change;
    return {ok, why_brightness_changed(fb, fa, changed)};
}

std::optional<cv::Mat> FieldTyper::label_frame(std::string_view name, const std::string& reason) {
    // Only this field's own label has to show, so a covered label of the other field does not hold
    // up the typing.
    auto [frame, state] = dialog_.wait(TeleportDialog::Want::visible, s_.visible_timeout_s, reason, Labels::only(name));
    if (!state) return std::nullopt;
    return frame;
}

bool FieldTyper::type_field(std::string_view name, int value, cv::Point go) {
    const std::string field = upper(name);
    const cv::Point center = dialog_.field_center(go, name);
    const std::string want = std::to_string(value);
    // type_retries counts the tries after the first: 2 gives three attempts.
    const int attempts = s_.type_retries + 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        ctx_.input->click(center.x + s_.field_click_dx, center.y + s_.field_click_dy, reason_field(field), true,
                          s_.pace);
        // This wait comes between the click and the typing, so digits are sent only after the
        // label was seen, and its frame gives the state to compare with.
        const auto shown = label_frame(name, wait_field_hidden(field));
        if (!shown) return false;
        const cv::Mat before = text_mask(*shown, center);
        // With a reader the first attempt never clears: what it reads back tells.
        const bool clear = attempt > 1 || (!reader_ && fill(before) >= s_.typed_min_gain);
        ctx_.input->type_digits(want, reason_typing(field, value), s_.type_gap_s, s_.pace.delay_s,
                                clear ? s_.clear_keys : 0);
        ctx_.kill_switch.sleep(s_.typed_check_s);

        bool ok = false;
        std::string why;
        if (!reader_) {
            const auto after = label_frame(name, wait_box_gone(field));
            if (!after) return false;
            std::tie(ok, why) = typed_ok(before, text_mask(*after, center));
        } else {
            std::optional<std::string> got;
            // The text read last is carried from try to try, and running out of tries leaves it to
            // be judged below.
            for (int i = 0; i < s_.field_read_tries; ++i) {
                const auto after = label_frame(name, wait_box_gone(field));
                if (!after) return false;
                // A frame without text keeps the last text read.
                if (auto read = reader_->read(*after, center)) got = std::move(read);
                // The start of the value is not final: on a busy machine the
                // game draws the last digits a few frames late.
                if (got && !is_strict_prefix(*got, want)) break;
                ctx_.kill_switch.sleep(s_.poll_s);
            }
            // An optional without a value never equals a string, so a field that was never read
            // counts as wrong and is typed again.
            ok = got == want;
            why = why_read_back(got, want);
        }
        if (ok) {
            if (attempt > 1) teleport_log().info(line_typed_on_attempt(field, attempt));
            return true;
        }
        teleport_log().warning(line_field_wrong(field, why, attempt, attempts));
    }
    return false;
}

std::pair<bool, std::string> FieldTyper::fields_match(cv::Point go, int tx, int ty) {
    // Without a reader the answer is yes without looking at the screen; the text returned with it
    // says why.
    if (!reader_) return {true, std::string(WHY_NO_DIGIT_TEMPLATES)};
    // Both fields are read from one grab, so the pair describes the same moment. A field that
    // cannot be read makes the match fail.
    const cv::Mat frame = ctx_.grab();
    const auto x = reader_->read(frame, dialog_.field_center(go, "x"));
    const auto y = reader_->read(frame, dialog_.field_center(go, "y"));
    const bool ok = x == std::to_string(tx) && y == std::to_string(ty);
    return {ok, why_fields_read(x, y, tx, ty)};
}

}  // namespace zelto::bot
