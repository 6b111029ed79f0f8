#include "vision/spectral_match.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <fftw3.h>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace zelto::vision {

namespace {

// FFTW plans per frame size, made once per process and destroyed at its exit.
// Making or destroying a plan is not thread-safe in FFTW, running one on other
// arrays is.
struct Plans {
    fftwf_plan forward;
    fftwf_plan inverse;
};

class PlanCache {
public:
    PlanCache() = default;
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;

    ~PlanCache() {
        for (const auto& [size, plans] : cache_) {
            fftwf_destroy_plan(plans.forward);
            fftwf_destroy_plan(plans.inverse);
        }
        // FFTW's own tables outlive the plans; this is their last user.
        fftwf_cleanup();
    }

    const Plans& get(cv::Size size) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto key = std::pair{size.width, size.height};
        if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
        float* real = fftwf_alloc_real(static_cast<std::size_t>(size.area()));
        fftwf_complex* half = fftwf_alloc_complex(static_cast<std::size_t>(size.height) * (size.width / 2 + 1));
        const Plans plans{fftwf_plan_dft_r2c_2d(size.height, size.width, real, half, FFTW_ESTIMATE),
                          fftwf_plan_dft_c2r_2d(size.height, size.width, half, real, FFTW_ESTIMATE)};
        fftwf_free(real);
        fftwf_free(half);
        return cache_.emplace(key, plans).first->second;
    }

private:
    std::mutex lock_;
    std::map<std::pair<int, int>, Plans> cache_;
};

const Plans& plans_for(cv::Size size) {
    static PlanCache cache;
    return cache.get(size);
}

// OpenCV's buffers are 64-byte aligned and continuous, as the plans expect.
float* reals(cv::Mat& m) { return m.ptr<float>(); }
fftwf_complex* complexes(cv::Mat& m) { return reinterpret_cast<fftwf_complex*>(m.ptr<float>()); }

// One row of scores: the correlation divided by the window's deviation times
// the template's, where the window varies (0 where it is flat), with OpenCV's
// guard against rounding just beyond +-1. Four places at a time where the CPU
// allows, with the very operations of the one-place loop, so that both give the
// same bits.
void normalise_row(const int* s0, const int* s1, const double* q0, const double* q1, const float* corr, int w, double n,
                   float inv_n, float scale, float tnorm, float* out, int count) {
    int x = 0;
#if CV_SIMD128_64F
    const cv::v_float64x2 vn = cv::v_setall_f64(n);
    const cv::v_float32x4 vinv = cv::v_setall_f32(inv_n), vscale = cv::v_setall_f32(scale),
                          vtnorm = cv::v_setall_f32(tnorm), tiny = cv::v_setall_f32(1e-30f),
                          zero = cv::v_setall_f32(0.0f), one = cv::v_setall_f32(1.0f),
                          minus_one = cv::v_setall_f32(-1.0f), guard = cv::v_setall_f32(1.125f);
    for (; x + 4 <= count; x += 4) {
        const cv::v_int32x4 si =
            cv::v_load(s1 + x + w) - cv::v_load(s0 + x + w) - cv::v_load(s1 + x) + cv::v_load(s0 + x);
        const cv::v_float64x2 slo = cv::v_cvt_f64(si), shi = cv::v_cvt_f64_high(si);
        const cv::v_float64x2 qlo =
            cv::v_load(q1 + x + w) - cv::v_load(q0 + x + w) - cv::v_load(q1 + x) + cv::v_load(q0 + x);
        const cv::v_float64x2 qhi =
            cv::v_load(q1 + x + w + 2) - cv::v_load(q0 + x + w + 2) - cv::v_load(q1 + x + 2) + cv::v_load(q0 + x + 2);
        const cv::v_float32x4 spread = cv::v_cvt_f32(vn * qlo - slo * slo, vn * qhi - shi * shi);
        const cv::v_float32x4 t = cv::v_sqrt(cv::v_max(spread, zero) * vinv) * vtnorm;
        const cv::v_float32x4 raw = cv::v_load(corr + x) * vscale / cv::v_max(t, tiny);
        const cv::v_float32x4 a = cv::v_abs(raw);
        // copysign(1, raw) is only taken where |raw| >= 1, so raw's sign is never that of a zero
        const cv::v_float32x4 unit = cv::v_select(raw < zero, minus_one, one);
        const cv::v_float32x4 score = cv::v_select(a < one, raw, cv::v_select(a < guard, unit, zero));
        cv::v_store(out + x, cv::v_select(spread > zero, score, zero));
    }
#endif
    for (; x < count; ++x) {
        const double s = static_cast<double>(s1[x + w] - s0[x + w] - s1[x] + s0[x]);
        const double q = q1[x + w] - q0[x + w] - q1[x] + q0[x];
        const float spread = static_cast<float>(n * q - s * s);  // n * window variance
        const float t = std::sqrt(std::max(spread, 0.0f) * inv_n) * tnorm;
        const float raw = corr[x] * scale / std::max(t, 1e-30f);
        const float a = std::abs(raw);
        const float score = a < 1.0f ? raw : (a < 1.125f ? std::copysign(1.0f, raw) : 0.0f);
        out[x] = spread > 0.0f ? score : 0.0f;
    }
}

// The product of a frame's spectrum with the conjugate of a template's, `n` values.
void correlate_spectra(const float* f, const float* t, float* p, std::size_t n) {
    std::size_t i = 0;
#if CV_SIMD128
    for (; i + 4 <= n; i += 4) {
        cv::v_float32x4 fr, fi, tr, ti;
        cv::v_load_deinterleave(f + 2 * i, fr, fi);
        cv::v_load_deinterleave(t + 2 * i, tr, ti);
        cv::v_store_interleave(p + 2 * i, fr * tr + fi * ti, fi * tr - fr * ti);
    }
#endif
    for (; i < n; ++i) {
        const float fr = f[2 * i], fi = f[2 * i + 1], tr = t[2 * i], ti = t[2 * i + 1];
        p[2 * i] = fr * tr + fi * ti;
        p[2 * i + 1] = fi * tr - fr * ti;
    }
}

// The image plus `offset` in the top-left corner of a zero field of `size`, transformed.
cv::Mat spectrum_of(const cv::Mat& image, cv::Size size, double offset) {
    cv::Mat padded = cv::Mat::zeros(size, CV_32F);
    image.convertTo(padded(cv::Rect(0, 0, image.cols, image.rows)), CV_32F, 1.0, offset);
    cv::Mat spectrum(size.height, size.width / 2 + 1, CV_32FC2);
    fftwf_execute_dft_r2c(plans_for(size).forward, reals(padded), complexes(spectrum));
    return spectrum;
}

// Whether n has no prime factor but 2, 3 and 5, and at most two of 3 and 5.
bool fast_length(int n) {
    int odd = 0;
    for (const int p : {3, 5}) {
        while (n % p == 0) {
            n /= p;
            ++odd;
        }
    }
    while (n % 2 == 0) n /= 2;
    return n == 1 && odd <= 2;
}

int fast_length_from(int n) {
    while (!fast_length(n)) ++n;
    return n;
}

}  // namespace

cv::Size fast_transform_size(cv::Size frame) {
    return {fast_length_from(std::max(1, frame.width)), fast_length_from(std::max(1, frame.height))};
}

FrameSpectrum::FrameSpectrum(const cv::Mat& gray, cv::Size transform)
    : frame_(gray.size()),
      transform_(std::max(transform.width, gray.cols), std::max(transform.height, gray.rows)),
      spectrum_(spectrum_of(gray, transform_, 0.0)) {
    cv::integral(gray, sum_, sqsum_, CV_32S, CV_64F);
}

SpectralTemplate::SpectralTemplate(const cv::Mat& tpl, cv::Size frame, cv::Size transform)
    : size_(tpl.size()), frame_(frame), transform_(transform.empty() ? frame : transform) {
    if (tpl.empty() || tpl.cols > frame.width || tpl.rows > frame.height) return;
    if (frame.width > transform_.width || frame.height > transform_.height) return;
    // Exact integer moments: n * sum(t^2) - sum(t)^2 = n * sum((t - mean)^2).
    const double n = static_cast<double>(tpl.total());
    const double s1 = cv::sum(tpl)[0];
    const double s2 = tpl.dot(tpl);
    norm2_ = (n * s2 - s1 * s1) / n;
    if (norm2_ > 0.0) spectrum_ = spectrum_of(tpl, transform_, -s1 / n);
}

std::optional<cv::Mat> SpectralTemplate::scores(const FrameSpectrum& frame) const {
    Buffers buffers;
    if (!scores_into(frame, buffers)) return std::nullopt;
    return buffers.out;
}

bool SpectralTemplate::scores_into(const FrameSpectrum& frame, Buffers& buffers) const {
    const cv::Size image = frame.frame_size();
    if (frame.transform_size() != transform_ || image.width > frame_.width || image.height > frame_.height ||
        size_.width > image.width || size_.height > image.height || size_.empty() || frame_.width > transform_.width ||
        frame_.height > transform_.height) {
        return false;
    }
    const cv::Size map(image.width - size_.width + 1, image.height - size_.height + 1);
    cv::Mat& out = buffers.out;
    out.create(map, CV_32F);
    if (flat()) {
        out.setTo(0.0f);
        return true;
    }

    // Circular cross-correlation with the zero-mean template: the transforms
    // are at least as large as the frame, so the valid places never wrap around.
    cv::Mat& product = buffers.product;
    product.create(spectrum_.size(), CV_32FC2);
    correlate_spectra(frame.spectrum().ptr<float>(), spectrum_.ptr<float>(), product.ptr<float>(), product.total());
    cv::Mat& corr = buffers.corr;
    corr.create(transform_, CV_32F);
    fftwf_execute_dft_c2r(plans_for(transform_).inverse, complexes(product), reals(corr));

    // Normalisation from the window sums, which are exact integers for 8-bit
    // pixels; the last steps in float are far inside the 1e-4 that matters.
    const double n = static_cast<double>(size_.area());
    const float inv_n = static_cast<float>(1.0 / n);
    const float scale = static_cast<float>(1.0 / static_cast<double>(transform_.area()));
    const float tnorm = static_cast<float>(std::sqrt(norm2_));
    const int w = size_.width, h = size_.height;
    for (int y = 0; y < map.height; ++y) {
        const float* c = corr.ptr<float>(y);
        const int *s0 = frame.sums().ptr<int>(y), *s1 = frame.sums().ptr<int>(y + h);
        const double *q0 = frame.squares().ptr<double>(y), *q1 = frame.squares().ptr<double>(y + h);
        float* o = out.ptr<float>(y);
        normalise_row(s0, s1, q0, q1, c, w, n, inv_n, scale, tnorm, o, map.width);
    }
    return true;
}

}  // namespace zelto::vision
