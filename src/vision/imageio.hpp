#pragma once
// Image files. The program reads and writes the bytes itself and lets OpenCV
// decode and encode in memory only, so any path works (Turkish letters in a
// user folder included). Reading asks the built-in file table first.
#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace zelto::vision {

// The decoded image; flags is an OpenCV read mode (IMREAD_COLOR, IMREAD_GRAYSCALE,
// IMREAD_UNCHANGED). NotFoundError when neither the built-in table nor the disk
// has the file, InvalidValueError when its bytes do not decode; file-system
// errors while reading pass through.
cv::Mat read_image(const std::filesystem::path& path, int flags = cv::IMREAD_COLOR);

// Encodes by the file suffix (".png", ".jpg"), creates missing folders and
// writes the file, replacing one of that name; returns the path. A missing
// suffix or a failed encoding is an InvalidValueError raised before anything on
// disk is touched.
std::filesystem::path write_image(const std::filesystem::path& path, const cv::Mat& image);

}  // namespace zelto::vision
