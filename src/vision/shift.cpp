#include "vision/shift.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "core/values.hpp"
#include "vision/crop.hpp"

namespace zelto::vision {

namespace {

// The region of a frame in gray, as floats, multiplied by the window, and
// padded with zeros to the transform's size.
cv::Mat windowed(const cv::Mat& frame, const cv::Rect& r, const cv::Mat& window, cv::Size dft) {
    cv::Mat gray, values;
    cv::cvtColor(frame(r), gray, cv::COLOR_BGR2GRAY);
    gray.convertTo(values, CV_32F);
    cv::multiply(values, window, values);
    if (dft == values.size()) return values;
    cv::Mat padded;
    cv::copyMakeBorder(values, padded, 0, dft.height - values.rows, 0, dft.width - values.cols, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
    return padded;
}

// Moves the zero shift to the middle: a circular shift by half the size,
// rounded down, which is where OpenCV's phase correlation puts it for even and
// odd sizes alike.
cv::Mat centred(const cv::Mat& m) {
    const int xm = m.cols / 2, ym = m.rows / 2;
    cv::Mat out(m.size(), m.type());
    for (int y = 0; y < m.rows; ++y) {
        const float* src = m.ptr<float>((y - ym + m.rows) % m.rows);
        float* dst = out.ptr<float>(y);
        std::copy(src + (m.cols - xm), src + m.cols, dst);
        std::copy(src, src + (m.cols - xm), dst + xm);
    }
    return out;
}

}  // namespace

// Phase correlation as OpenCV's phaseCorrelate computes it (window, zero
// padding to the transform size, normalised cross-power spectrum, inverse,
// centred peak, 5 x 5 weighted centroid, response over the transform's area),
// with the normalisation done in one pass over full complex spectra instead of
// OpenCV's separate magnitude and division passes over its packed layout, which
// cost as much as the transforms themselves.
Shift image_shift(const cv::Mat& a, const cv::Mat& b, const cv::Rect& roi) {
    // Clip to what both frames hold, so the two crops and the window agree.
    const cv::Size common(std::min(a.cols, b.cols), std::min(a.rows, b.rows));
    const cv::Rect r = vision::clip_rect(common, roi.x, roi.y, roi.width, roi.height);
    if (r.width < 2 || r.height < 2) return {};

    cv::Mat window;
    cv::createHanningWindow(window, r.size(), CV_32F);
    const cv::Size dft(cv::getOptimalDFTSize(r.width), cv::getOptimalDFTSize(r.height));
    cv::Mat fa, fb;
    cv::dft(windowed(a, r, window, dft), fa, cv::DFT_COMPLEX_OUTPUT);
    cv::dft(windowed(b, r, window, dft), fb, cv::DFT_COMPLEX_OUTPUT);

    // a * conj(b) / |a * conj(b)|
    for (int y = 0; y < fa.rows; ++y) {
        cv::Vec2f* pa = fa.ptr<cv::Vec2f>(y);
        const cv::Vec2f* pb = fb.ptr<cv::Vec2f>(y);
        for (int x = 0; x < fa.cols; ++x) {
            const double re = double(pa[x][0]) * pb[x][0] + double(pa[x][1]) * pb[x][1];
            const double im = double(pa[x][1]) * pb[x][0] - double(pa[x][0]) * pb[x][1];
            const double mag = std::sqrt(re * re + im * im);
            const double k = mag / (mag * mag + DBL_EPSILON);
            pa[x] = cv::Vec2f(static_cast<float>(re * k), static_cast<float>(im * k));
        }
    }
    cv::Mat inverse;
    cv::dft(fa, inverse, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT);
    const cv::Mat c = centred(inverse);

    cv::Point peak;
    cv::minMaxLoc(c, nullptr, nullptr, nullptr, &peak);
    const int r0 = std::max(peak.y - 2, 0), r1 = std::min(peak.y + 2, c.rows - 1);
    const int c0 = std::max(peak.x - 2, 0), c1 = std::min(peak.x + 2, c.cols - 1);
    double sx = 0.0, sy = 0.0, sum = 0.0;
    for (int y = r0; y <= r1; ++y) {
        const float* row = c.ptr<float>(y);
        for (int x = c0; x <= c1; ++x) {
            sx += double(x) * row[x];
            sy += double(y) * row[x];
            sum += row[x];
        }
    }
    Shift out;
    out.response = sum / (double(dft.width) * dft.height);
    sum += DBL_EPSILON;
    out.delta = cv::Point2d(dft.width / 2.0 - sx / sum, dft.height / 2.0 - sy / sum);
    return out;
}

Shift image_shift(const cv::Mat& a, const cv::Mat& b, const core::Json& roi) {
    if (!roi.is_array() || roi.size() != 4) {
        throw InvalidValueError("Bolge [x, y, w, h] dort sayi olmali: " + roi.dump());
    }
    const auto v = core::int_list(roi, 4);
    return image_shift(a, b, cv::Rect(v[0], v[1], v[2], v[3]));
}

}  // namespace zelto::vision
