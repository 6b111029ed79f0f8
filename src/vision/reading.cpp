// Shared pieces of the text and digit readers.
#include "vision/reading.hpp"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/logger.hpp"
#include "vision/imageio.hpp"

namespace zelto::vision::reading {

std::optional<cv::Mat> load_sized_template(const std::filesystem::path& file, cv::Size size, std::string_view kind) {
    const cv::Mat img = read_image(file);
    cv::Mat grey, f;
    if (img.channels() == 1)
        grey = img;
    else
        cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    if (grey.size() != size) {
        core::get_logger("ocr").warning(std::string(kind) + " boyutu yanlis: " + file.string() + " (" +
                                        std::to_string(grey.cols) + "x" + std::to_string(grey.rows) + ", beklenen " +
                                        std::to_string(size.width) + "x" + std::to_string(size.height) + ")");
        return std::nullopt;
    }
    grey.convertTo(f, CV_32F);
    return f;
}

cv::Mat as_bgr(const cv::Mat& frame) {
    if (frame.empty() || frame.depth() != CV_8U) return {};
    // A three-channel frame comes back as a header over the caller's own pixels, so writing to the
    // result would change the frame; the two conversions below fill a new image. Two channels
    // match no branch and give an empty image.
    if (frame.channels() == 3) return frame;
    cv::Mat out;
    if (frame.channels() == 1)
        cv::cvtColor(frame, out, cv::COLOR_GRAY2BGR);
    else if (frame.channels() == 4)
        cv::cvtColor(frame, out, cv::COLOR_BGRA2BGR);
    return out;
}

double ccoeff(const cv::Mat& a, const cv::Mat& b) {
    // Images that cannot be compared score 0, the same as images with nothing in common, so a
    // caller cannot tell the two apart.
    if (a.empty() || a.size() != b.size() || a.channels() != 1 || b.channels() != 1) return 0.0;
    cv::Mat fa, fb;
    // With the means taken off, brightness and contrast drop out: an image b = 2a + 10 still
    // scores 1 against a.
    a.convertTo(fa, CV_64F, 1.0, -cv::mean(a)[0]);
    b.convertTo(fb, CV_64F, 1.0, -cv::mean(b)[0]);
    const double na = fa.dot(fa), nb = fb.dot(fb);
    // A flat image is all zeros after the subtraction, and the division would have no meaning.
    if (na < 1e-9 || nb < 1e-9) return 0.0;
    const double r = fa.dot(fb) / std::sqrt(na * nb);
    return std::isfinite(r) ? r : 0.0;
}

}  // namespace zelto::vision::reading
