#pragma once
// Character parts as a text mask shows them, made from the built-in glyph
// templates of the normal reading profile, for the classifier's and the
// grammar's tests.
#include <string>

#include <opencv2/imgproc.hpp>

#include "support/test_config.hpp"
#include "vision/glyph_reader.hpp"

namespace zelto::core {
inline void PrintTo(const MapPos& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace zelto::core

namespace zelto::vision::testing_parts {

inline const GlyphClassifier& glyphs900() {
    static const GlyphReader r = GlyphReader::from_config(zelto::testing::test_config(), "900");
    return r.classifier();
}

inline cv::Mat solid(int rows, int cols) { return cv::Mat(rows, cols, CV_8U, cv::Scalar(255)); }

// A part as the mask shows a character: its template, thresholded and trimmed.
// Characters are 7 columns wide, a colon 2.
inline cv::Mat part_of(const std::string& ch, int width = 0) {
    cv::Mat t = glyphs900().glyphs().at(ch);
    if (width == 0) width = ch == ":" ? 2 : 7;
    cv::resize(t, t, cv::Size(width, t.rows), 0, 0, cv::INTER_AREA);
    cv::Mat m = t > 127;
    return trim_rows(m);
}

// A "4" with a stray stroke glued to its right: 12 columns, no digit as a
// whole; its left 7 columns read.
inline cv::Mat four_with_stroke() {
    const cv::Mat four = part_of("4");
    cv::Mat wide = cv::Mat::zeros(four.rows, 12, CV_8U);
    four.copyTo(wide(cv::Rect(0, 0, four.cols, four.rows)));
    wide(cv::Rect(four.cols, 0, 12 - four.cols, 2)).setTo(255);
    return wide;
}

}  // namespace zelto::vision::testing_parts
