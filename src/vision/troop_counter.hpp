#pragma once
// The troop counter of the map screen, "n/m": whether all troops are out, told
// by comparing the shapes of the digit left of the slash and the one right of
// it (no digit is named).
#include <optional>
#include <utility>

#include <opencv2/core.hpp>

#include "core/values.hpp"
#include "vision/fitted_frame.hpp"

namespace zelto::vision {

class TroopCounter {
public:
    struct Settings {
        std::optional<cv::Rect> left;   // where the digit left of the slash stands
        std::optional<cv::Rect> right;  // where the digit right of it stands
        int v_min = 180;                // light text
        int s_max = 80;
        double same_min = 0.75;  // a similarity at least this: the same digit
        double diff_max = 0.6;   // at most this: another digit
        int digit_h = 10;
        std::pair<int, int> search_dy{0, 0};  // rows searched above and below the boxes

        // From a reading profile's settings (the troops_* keys).
        static Settings from_config(const core::Section& c);
    };

    explicit TroopCounter(Settings settings) : s_(settings) {}
    const Settings& settings() const { return s_; }

    // Whether all troops are out: true, false, or nothing when unsure.
    std::optional<bool> troops_full(const FittedFrame& frame) const;
    std::optional<double> troops_similarity(const FittedFrame& frame) const;
    // The digit left of the slash and the one right of it.
    std::optional<std::pair<cv::Mat, cv::Mat>> troop_digits(const FittedFrame& frame) const;

private:
    Settings s_;
};

}  // namespace zelto::vision
