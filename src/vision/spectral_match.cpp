#include "vision/spectral_match.hpp"

#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace zelto::vision {

namespace {

cv::Size dft_size_for(cv::Size frame) { return {cv::getOptimalDFTSize(frame.width), cv::getOptimalDFTSize(frame.height)}; }

// The image as floats in the top-left corner of a zero field of `dft` size,
// transformed. Only the image's rows are non-zero, which the transform skips.
cv::Mat spectrum_of(const cv::Mat& image, cv::Size dft, double offset) {
    cv::Mat padded = cv::Mat::zeros(dft, CV_32F);
    image.convertTo(padded(cv::Rect(0, 0, image.cols, image.rows)), CV_32F, 1.0, offset);
    cv::Mat spectrum;
    cv::dft(padded, spectrum, 0, image.rows);
    return spectrum;
}

cv::Mat box_sums(const cv::Mat& integral, cv::Size window, cv::Size map) {
    const auto at = [&](int x, int y) { return integral(cv::Rect(x, y, map.width, map.height)); };
    cv::Mat out = at(window.width, window.height) - at(window.width, 0) - at(0, window.height) + at(0, 0);
    return out;
}

}  // namespace

FrameSpectrum::FrameSpectrum(const cv::Mat& gray)
    : frame_(gray.size()), spectrum_(spectrum_of(gray, dft_size_for(gray.size()), 0.0)) {
    cv::integral(gray, sum_, sqsum_, CV_64F, CV_64F);
}

void FrameSpectrum::window_sums(cv::Size size, cv::Mat& sum, cv::Mat& sqsum) const {
    const cv::Size map(frame_.width - size.width + 1, frame_.height - size.height + 1);
    sum = box_sums(sum_, size, map);
    sqsum = box_sums(sqsum_, size, map);
}

SpectralTemplate::SpectralTemplate(const cv::Mat& tpl, cv::Size frame) : size_(tpl.size()), frame_(frame) {
    if (tpl.empty() || tpl.cols > frame.width || tpl.rows > frame.height) return;
    // Exact integer moments: n * sum(t^2) - sum(t)^2 = n * sum((t - mean)^2).
    const double n = static_cast<double>(tpl.total());
    const double s1 = cv::sum(tpl)[0];
    const double s2 = tpl.dot(tpl);
    norm2_ = (n * s2 - s1 * s1) / n;
    if (norm2_ > 0.0) spectrum_ = spectrum_of(tpl, dft_size_for(frame), -s1 / n);
}

std::optional<cv::Mat> SpectralTemplate::scores(const FrameSpectrum& frame) const {
    if (frame.frame_size() != frame_ || size_.width > frame_.width || size_.height > frame_.height || size_.empty()) {
        return std::nullopt;
    }
    const cv::Size map(frame_.width - size_.width + 1, frame_.height - size_.height + 1);
    if (flat()) return cv::Mat(cv::Mat::zeros(map, CV_32F));

    // Circular cross-correlation with the zero-mean template; the frame's
    // transform is at least as large as the frame, so valid places never wrap.
    cv::Mat product, corr;
    cv::mulSpectrums(frame.spectrum(), spectrum_, product, 0, true);
    cv::dft(product, corr, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE, map.height);

    cv::Mat sum, sqsum;
    frame.window_sums(size_, sum, sqsum);
    const double n = static_cast<double>(size_.area());
    const double tnorm = std::sqrt(norm2_);
    cv::Mat out(map, CV_32F);
    for (int y = 0; y < map.height; ++y) {
        const float* c = corr.ptr<float>(y);
        const double* s = sum.ptr<double>(y);
        const double* q = sqsum.ptr<double>(y);
        float* o = out.ptr<float>(y);
        for (int x = 0; x < map.width; ++x) {
            // n * window variance, exact for 8-bit pixels; 0 for a flat window.
            const double spread = n * q[x] - s[x] * s[x];
            const double t = std::sqrt(std::max(spread, 0.0) / n) * tnorm;
            const double num = c[x];
            // The same guard as OpenCV against rounding just beyond +-1.
            double score = 0.0;
            if (spread > 0.0) {
                if (std::abs(num) < t) score = num / t;
                else if (std::abs(num) < t * 1.125) score = num > 0 ? 1.0 : -1.0;
            }
            o[x] = static_cast<float>(score);
        }
    }
    return out;
}

}  // namespace zelto::vision
