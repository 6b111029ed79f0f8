// JSON text: where the first fault of a text lies, and UTF-8 as the file
// readers need it (overlong forms, surrogates and cut sequences are faults).
#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "base/errors.hpp"

using namespace zelto;
using namespace zelto::core;

namespace {

// Each row holds a text the parser must refuse and the place it must blame. Lines and columns
// count from 1: in {"a": "\xfe"} the bad byte follows seven characters, so it is reported at
// column 8.
TEST(JsonText, FaultsCarryTheirKindLineAndColumn) {
    using Kind = JsonFault::Kind;
    struct Case {
        const char* name;
        std::string text;
        Kind kind;
        // Only ASCII stands before a fault in these rows, so they do not settle whether a column
        // counts bytes or characters.
        std::size_t line, column;
    };
    // The cut sequence after [1] must be reported as not_utf8, not as stray text after a finished
    // value. Nesting that is too deep is blamed on the start of the text, 1:1, not on the bracket
    // that passes the limit.
    const Case cases[] = {
        {"syntax on line 3", "{\n  \"a\": 1,\n  x\n}\n", Kind::syntax, 3, 3},
        {"cut text", "{\"a\": ", Kind::syntax, 1, 7},  // just past the end
        {"empty", "", Kind::syntax, 1, 1},
        {"stray byte", "{\"a\": \"\xfe\"}", Kind::not_utf8, 1, 8},
        {"overlong slash", "{\n\"\xc0\xaf\": 1}", Kind::not_utf8, 2, 2},
        {"surrogate", "[\"\xed\xa0\x80\"]", Kind::not_utf8, 1, 3},
        {"past U+10FFFF", "[\"\xf4\x90\x80\x80\"]", Kind::not_utf8, 1, 3},
        {"cut sequence at the end", "[1]\xe2\x82", Kind::not_utf8, 1, 4},
        {"too deep", std::string(MAX_JSON_DEPTH + 1, '[') + std::string(MAX_JSON_DEPTH + 1, ']'), Kind::syntax, 1, 1},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_json_text(c.text);
        const auto* fault = std::get_if<JsonFault>(&parsed);
        // The pointer is null when the text parsed after all, so the test must end here before the
        // checks below read through it.
        ASSERT_NE(fault, nullptr) << c.name;
        EXPECT_EQ(fault->kind, c.kind) << c.name;
        EXPECT_EQ(fault->at.line, c.line) << c.name;
        EXPECT_EQ(fault->at.column, c.column) << c.name;
        // Only syntax faults carry a description; for not_utf8 the kind and place say it all and
        // the text stays empty.
        EXPECT_EQ(fault->description.empty(), c.kind == Kind::not_utf8) << c.name;
    }
}

TEST(JsonText, ValidTextParsesWithKeyOrderAndDepthUpToTheLimit) {
    // The text opens with a byte order mark, which must be skipped, and holds characters of two,
    // three and four bytes. Key z comes first in the text and must stay first, so a sorting object
    // type would fail here.
    const auto parsed = parse_json_text("\xEF\xBB\xBF{\"z\": 1, \"a\": \"\xc3\xa7\xe4\xb8\xad\xf0\x9f\x98\x80\"}");
    ASSERT_TRUE(std::holds_alternative<Json>(parsed));
    EXPECT_EQ(std::get<Json>(parsed).begin().key(), "z");

    // Exactly MAX_JSON_DEPTH levels still parse; one more pair of brackets around them gives the
    // fault. The expected message has 256 written out, so it must agree with the constant.
    const std::string deepest = std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']');
    EXPECT_TRUE(std::holds_alternative<Json>(parse_json_text(deepest)));
    EXPECT_EQ(std::get<JsonFault>(parse_json_text("[" + deepest + "]")).description, "256 seviyeden derin ic ice yapi");
}

TEST(JsonText, TheWriterRefusesWhatWouldNotReadBack) {
    // JSON has no notation for NaN, and a lone 0xff is never valid UTF-8, so the writer throws
    // rather than produce text the parser would refuse.
    EXPECT_THROW(format_user_settings(Json{{"x", std::nan("")}}), InvalidValueError);
    EXPECT_THROW(format_user_settings(Json{{"x", "\xff"}}), InvalidValueError);
    EXPECT_EQ(format_user_settings(Json::object()), "{}\r\n");
    // This form indents by two spaces and ends each line, the last included, with CRLF. The reals
    // keep their .0 and the minus sign of zero, so they read back as the same reals.
    EXPECT_EQ(format_user_settings(Json{{"r", 3.0}, {"n", -0.0}}), "{\r\n  \"r\": 3.0,\r\n  \"n\": -0.0\r\n}\r\n");
}

TEST(JsonText, OneLineFormKeepsOrderAndWritesOnlyTheNeededEscapes) {
    struct Case {
        const char* name;
        Json value;
        std::string line;
    };
    const Case cases[] = {
        {"empty object", Json::object(), "{}"},
        {"empty list", Json::array(), "[]"},
        {"key order and separators", Json{{"z", 1}, {"a", 2.5}, {"m", Json::array({1, "x", nullptr, true})}},
         "{\"z\": 1, \"a\": 2.5, \"m\": [1, \"x\", null, true]}"},
        {"nested", Json{{"o", Json{{"i", Json::object()}, {"j", Json::array()}}}}, "{\"o\": {\"i\": {}, \"j\": []}}"},
        {"reals", Json::array({5.0, -0.0, 0.1, 1e16, 1e-05, 1765929600.5}),
         "[5.0, -0.0, 0.1, 1e+16, 1e-05, 1765929600.5]"},
        // Non-ASCII and the separators U+0085 and U+2028 stay raw; controls,
        // the quote and the backslash are escaped.
        {"text", Json("\xc3\xa7\xe4\xb8\xad \xc2\x85\xe2\x80\xa8 \"q\" \\ \n\t\x01\x7f"),
         "\"\xc3\xa7\xe4\xb8\xad \xc2\x85\xe2\x80\xa8 \\\"q\\\" \\\\ \\n\\t\\u0001\x7f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(format_json_line(c.value), c.line) << c.name;
    EXPECT_THROW(format_json_line(Json{{"x", std::numeric_limits<double>::infinity()}}), InvalidValueError);
    // 0xc3 opens a two-byte sequence that never gets its second byte, so strings inside a list are
    // checked too.
    EXPECT_THROW(format_json_line(Json::array({"\xc3"})), InvalidValueError);
}

}  // namespace
