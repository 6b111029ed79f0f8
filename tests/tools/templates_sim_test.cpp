// The built-in templates under data/templates/ are cut out of rendered scenes by
// tools/make_templates, make_gem_templates and make_glyph_templates. Here they
// are cut again into a temporary folder and compared with the checked-in ones,
// so that a change of the scene renderer or of a cut that leaves them behind
// fails. When the change is meant, run the three tools without an argument
// (they rewrite data/templates/) and check the new images in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using zelto::testing::TempDir;

namespace {

// The files under `root`, as paths relative to it; hidden ones (".gitkeep")
// only keep folders in git.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.insert(entry.path().lexically_relative(root).generic_string());
    }
    return files;
}

// How the pixels of two image files differ; "" when they are the same (the
// PNG encoder may still have packed them differently).
std::string pixel_difference(const fs::path& a_file, const fs::path& b_file) {
    const cv::Mat a = cv::imread(a_file.string(), cv::IMREAD_UNCHANGED);
    const cv::Mat b = cv::imread(b_file.string(), cv::IMREAD_UNCHANGED);
    if (a.empty() || b.empty()) return "not a readable image";
    if (a.size() != b.size() || a.type() != b.type()) {
        return "other size or type: " + std::to_string(a.cols) + "x" + std::to_string(a.rows) + " type " +
               std::to_string(a.type()) + " against " + std::to_string(b.cols) + "x" + std::to_string(b.rows) +
               " type " + std::to_string(b.type());
    }
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    diff = diff.reshape(1);
    const int values = cv::countNonZero(diff);
    if (values == 0) return "";
    double most = 0;
    cv::minMaxLoc(diff, nullptr, &most);
    return "differing pixel values: " + std::to_string(values) + ", by up to " + std::to_string(static_cast<int>(most));
}

void run_maker(const std::string& maker, const fs::path& out, const fs::path& log) {
    const std::string command = "\"" + maker + "\" \"" + out.string() + "\" >\"" + log.string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << maker << " failed:\n" << TempDir::read(log);
}

}  // namespace

TEST(BuiltInTemplates, AreWhatTheTemplateMakersCutToday) {
    TempDir made, logs;
    for (const char* maker : {ZELTO_MAKE_TEMPLATES, ZELTO_MAKE_GEM_TEMPLATES, ZELTO_MAKE_GLYPH_TEMPLATES}) {
        ASSERT_NO_FATAL_FAILURE(run_maker(maker, made.path(), logs / "maker.log"));
    }
    const fs::path kept = fs::path(ZELTO_SOURCE_DIR) / "data" / "templates";
    const auto made_files = files_under(made.path());
    const auto kept_files = files_under(kept);
    ASSERT_FALSE(made_files.empty());
    const char* remake = " (if the change is meant, run tools/make_*templates to rewrite data/templates/)";
    for (const auto& rel : made_files) {
        if (!kept_files.count(rel)) {
            ADD_FAILURE() << rel << " is cut by a maker but not in data/templates/" << remake;
        } else if (TempDir::read(made / rel) != TempDir::read(kept / rel)) {
            EXPECT_EQ(pixel_difference(made / rel, kept / rel), "") << rel << remake;
        }
    }
    for (const auto& rel : kept_files) {
        EXPECT_TRUE(made_files.count(rel)) << rel << " is in data/templates/ but no maker cuts it any more";
    }
}

// Files whose bytes differ are compared by their pixels: another PNG encoding
// of the same image passes, one changed pixel does not.
TEST(BuiltInTemplates, ComparedByPixelsWhereTheBytesDiffer) {
    TempDir dir;
    cv::Mat image(12, 20, CV_8UC3);
    cv::randu(image, 0, 256);
    ASSERT_TRUE(cv::imwrite((dir / "a.png").string(), image, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    ASSERT_TRUE(cv::imwrite((dir / "b.png").string(), image, {cv::IMWRITE_PNG_COMPRESSION, 9}));
    image.at<cv::Vec3b>(5, 7)[2] ^= 0x10;
    ASSERT_TRUE(cv::imwrite((dir / "c.png").string(), image));
    ASSERT_NE(TempDir::read(dir / "a.png"), TempDir::read(dir / "b.png"));
    EXPECT_EQ(pixel_difference(dir / "a.png", dir / "b.png"), "");
    EXPECT_EQ(pixel_difference(dir / "a.png", dir / "c.png"), "differing pixel values: 1, by up to 16");
    EXPECT_EQ(pixel_difference(dir / "a.png", dir / "missing.png"), "not a readable image");
}
