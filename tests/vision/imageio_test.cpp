/*
 * Checks that images survive the trip to disk and back, and that failures come as the right kind
 * of error with the path in the message. The tests work in a TempDir, mostly writing with
 * write_image and reading the result back with read_image, so a fault in either can fail the same
 * test. message_of turns an expected exception into its text, and sample_bgra supplies pixels that
 * can be built again for an exact comparison.
 */
#include "vision/imageio.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/paths.hpp"
#include "support/temp_dir.hpp"

using namespace zelto;
using zelto::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Colour and alpha vary across the image, so swapped axes or a lost alpha channel show up. The
// largest products, 19 * 10 = 190 and 11 * 20 = 220, still fit a uchar.
cv::Mat sample_bgra() {
    cv::Mat img(12, 20, CV_8UC4);
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) img.at<cv::Vec4b>(y, x) = {uchar(x * 10), uchar(y * 20), 90, uchar(255 - x)};
    return img;
}

// The caller names Kind and the callable is deduced. An exception of an unrelated type passes
// through and fails the test, so a match proves the kind as well as the text.
template <typename Kind>
std::string message_of(auto&& call) {
    try {
        call();
    } catch (const Kind& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(ReadImage, ReadModesFollowTheFlags) {
    TempDir dir;
    const fs::path file = vision::write_image(dir / "alpha.png", sample_bgra());
    EXPECT_EQ(vision::read_image(file).channels(), 3);
    EXPECT_EQ(vision::read_image(file, cv::IMREAD_UNCHANGED).channels(), 4);
    const cv::Mat gray = vision::read_image(file, cv::IMREAD_GRAYSCALE);
    EXPECT_EQ(gray.channels(), 1);
    EXPECT_EQ(gray.size(), cv::Size(20, 12));
    // PNG is lossless, so the largest difference over all four channels must be exactly 0.
    EXPECT_EQ(cv::norm(vision::read_image(file, cv::IMREAD_UNCHANGED), sample_bgra(), cv::NORM_INF), 0.0);
}

TEST(ReadImage, MissingAndUndecodableFilesAreTwoKinds) {
    TempDir dir;
    const fs::path missing = dir / "yok.png";
    EXPECT_EQ(message_of<NotFoundError>([&] { vision::read_image(missing); }), "Resim bulunamadi: " + missing.string());
    // A folder is not an image file.
    EXPECT_EQ(message_of<NotFoundError>([&] { vision::read_image(dir.path()); }),
              "Resim bulunamadi: " + dir.path().string());
    const fs::path text = dir.write("notlar.png", "bu bir resim degil");
    EXPECT_EQ(message_of<InvalidValueError>([&] { vision::read_image(text); }),
              "Resim cozulemedi (bozuk ya da desteklenmeyen format): " + text.string());
    // An empty file is undecodable too, not an OpenCV assertion.
    const fs::path empty = dir.write("bos.png", "");
    EXPECT_EQ(message_of<InvalidValueError>([&] { vision::read_image(empty); }),
              "Resim cozulemedi (bozuk ya da desteklenmeyen format): " + empty.string());
}

TEST(ReadImage, DiskFilesInsideTheTemplateAreaStillRead) {
    // A program-folder path that the built-in table lacks is read from disk;
    // outside the program folder every path is a disk path.
    TempDir dir;
    const fs::path file = vision::write_image(dir / "templates" / "x.png", sample_bgra());
    EXPECT_EQ(vision::read_image(file).size(), cv::Size(20, 12));
}

TEST(WriteImage, CreatesFoldersReplacesFilesAndReturnsThePath) {
    TempDir dir;
    const fs::path target = dir / "a" / "b" / "c" / "resim.png";
    EXPECT_EQ(vision::write_image(target, sample_bgra()), target);
    ASSERT_TRUE(fs::is_regular_file(target));
    cv::Mat other(5, 7, CV_8UC3, cv::Scalar(1, 2, 3));
    vision::write_image(target, other);
    EXPECT_EQ(vision::read_image(target).size(), cv::Size(7, 5));
}

TEST(WriteImage, RefusesBeforeTouchingTheDisk) {
    TempDir dir;
    const cv::Mat img(4, 4, CV_8UC3, cv::Scalar::all(9));
    const struct {
        fs::path path;
        std::string prefix;
    } cases[] = {
        {dir / "yeni" / "resim", "Dosya uzantisi yok (.png gibi): "},
        {dir / "yeni" / ".png", "Dosya uzantisi yok (.png gibi): "},
        {dir / "yeni" / "resim.bilinmez", "Resim kodlanamadi: "},
    };
    // std::filesystem treats the name .png as a stem without an extension, so it gets the same
    // message as a bare name.
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<InvalidValueError>([&] { vision::write_image(c.path, img); }), c.prefix + c.path.string());
    }
    EXPECT_EQ(message_of<InvalidValueError>([&] { vision::write_image(dir / "yeni" / "bos.png", cv::Mat()); }),
              "Resim kodlanamadi: " + (dir / "yeni" / "bos.png").string());
    // The refused calls all aimed at this one folder; its absence shows that the checks and the
    // encoding come before any folder is created.
    EXPECT_FALSE(fs::exists(dir / "yeni"));
}

TEST(WriteImage, JpegAndNonAsciiPaths) {
    TempDir dir;
    const fs::path target = dir / "Masaüstü" / "görüntü_ığş.jpg";
    cv::Mat img(30, 40, CV_8UC3, cv::Scalar(10, 200, 30));
    vision::write_image(target, img);
    const cv::Mat back = vision::read_image(target);
    // The sizes must match before going on, since cv::norm throws on images of different sizes.
    ASSERT_EQ(back.size(), img.size());
    EXPECT_LT(cv::norm(back, img, cv::NORM_INF), 8.0);  // JPEG is lossy
}
