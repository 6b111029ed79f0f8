#pragma once
// Template matching through shared spectra. cv::matchTemplate transforms the
// frame again for every template; when many templates are searched in one
// frame, the frame's spectrum is made once and each template's spectrum once
// (when it is loaded), so a search costs one product and one inverse transform.
// The score is the normalised correlation coefficient (TM_CCOEFF_NORMED) with
// the window sums taken from integral images; it equals cv::matchTemplate's to
// about 1e-5. Like the searches of vision/template, places where the
// coefficient is undefined (a flat template, a flat window) score 0.
#include <optional>

#include <opencv2/core.hpp>

namespace zelto::vision {

// A transform size at least `frame` whose sides have only small prime
// factors, mostly 2, on which the transforms run fast.
cv::Size fast_transform_size(cv::Size frame);

// One gray frame prepared for spectral matching: its spectrum and window sums.
class FrameSpectrum {
public:
    // `gray` is an 8-bit single-channel image, zero-padded to `transform`
    // (at least its size; by default its size) before it is transformed.
    explicit FrameSpectrum(const cv::Mat& gray, cv::Size transform = {});

    cv::Size frame_size() const { return frame_; }
    cv::Size transform_size() const { return transform_; }
    // Half spectrum of the padded frame: rows x (cols / 2 + 1) complex values.
    const cv::Mat& spectrum() const { return spectrum_; }
    // Integral images of the pixels (CV_32S) and of their squares (CV_64F).
    const cv::Mat& sums() const { return sum_; }
    const cv::Mat& squares() const { return sqsum_; }

private:
    cv::Size frame_;
    cv::Size transform_;
    cv::Mat spectrum_;  // CV_32FC2
    cv::Mat sum_;
    cv::Mat sqsum_;
};

// One gray template prepared for frames of one size.
class SpectralTemplate {
public:
    // `tpl` is an 8-bit single-channel image; `frame` the size of the frames it
    // will be searched in, `transform` the size they are padded to (at least
    // `frame`; by default `frame`). Frames padded alike but smaller than `frame`
    // (a window cut at an image's edge) are searched too.
    SpectralTemplate(const cv::Mat& tpl, cv::Size frame, cv::Size transform = {});

    cv::Size size() const { return size_; }
    cv::Size frame_size() const { return frame_; }
    cv::Size transform_size() const { return transform_; }
    bool flat() const { return norm2_ == 0.0; }

    // The score map over a frame ((H - h + 1) x (W - w + 1), CV_32F); none when
    // the template does not fit, the frame is larger than prepared for or was
    // padded to another size.
    std::optional<cv::Mat> scores(const FrameSpectrum& frame) const;

    // Working buffers that a caller searching many templates keeps between
    // searches, so that large blocks are not allocated (and faulted in) anew.
    struct Buffers {
        cv::Mat product, corr, out;
    };
    // The score map in `buffers.out` (valid until the buffers are used again);
    // false where scores() gives none.
    bool scores_into(const FrameSpectrum& frame, Buffers& buffers) const;

private:
    cv::Size size_;
    cv::Size frame_;
    cv::Size transform_;
    double norm2_ = 0.0;  // sum of the squared deviations from the template's mean
    cv::Mat spectrum_;    // of the zero-mean template, padded to the transform size
};

}  // namespace zelto::vision
