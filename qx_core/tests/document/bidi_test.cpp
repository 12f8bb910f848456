// Display order of mixed-direction text, checked against Unicode's own conformance data and a
// table of texts and paths.

#include "document/reorder_bidi_text.hpp"
#include "qx_base/utf8.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qx::core::document {
namespace {

// Empty parts between two separators are kept, so callers skip them, but one after a final
// separator is not: "a;b;" gives two parts. Empty text gives none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// BidiCharacterTest.txt: code points; direction (0 LTR, 1 RTL, 2 auto); paragraph level;
// levels ("x" for removed characters); visual order of the characters not removed.
TEST(BidiDisplayOrder, AgreesWithUnicodeConformanceData) {
    std::ifstream file("/usr/share/unicode/BidiCharacterTest.txt");
    ASSERT_TRUE(file) << "unicode-data's BidiCharacterTest.txt is missing";
    int checked = 0;
    std::vector<std::string> failures;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto fields = split(line, ';');
        ASSERT_EQ(fields.size(), 5U) << line;
        if (fields[1] == "1") {
            continue;  // forced right-to-left paragraphs are never asked for
        }
        std::u32string text;
        for (const auto& hex : split(fields[0], ' ')) {
            // Code points are written in hexadecimal, so "05D0" becomes U+05D0.
            if (!hex.empty()) text.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
        }
        // Direction 0 forces a left-to-right paragraph; direction 2 passes false and lets the text
        // decide.
        const BidiLayout layout = bidi_layout(text, fields[1] == "0");

        std::vector<std::string> expected_levels;
        for (const auto& level : split(fields[3], ' ')) {
            if (!level.empty()) expected_levels.push_back(level);
        }
        // The file gives a level or an "x" for each code point, which makes it valid to index
        // expected_levels by character below.
        ASSERT_EQ(expected_levels.size(), text.size()) << line;
        bool same = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The "x" test has to come first, since std::stoi throws on it.
            if (expected_levels[i] != "x" && std::stoi(expected_levels[i]) != layout.levels[i]) {
                same = false;
            }
        }
        std::vector<std::size_t> visual;
        for (const std::size_t index : layout.visual_order) {
            // The file leaves removed characters out of its visual order, so they are filtered
            // from ours before comparing.
            if (expected_levels[index] != "x") visual.push_back(index);
        }
        std::vector<std::size_t> expected_visual;
        for (const auto& index : split(fields[4], ' ')) {
            if (!index.empty()) expected_visual.push_back(std::stoul(index));
        }
        same = same && visual == expected_visual;
        // Keeps the first ten lines at most, so a broad failure stays readable; the number in the
        // message below stops at ten too.
        if (!same && failures.size() < 10) {
            failures.push_back(line);
        }
        checked += 1;
    }
    // The streamed operands are evaluated on failure alone, so failures[0] is not touched when the
    // list is empty.
    EXPECT_TRUE(failures.empty()) << failures.size() << " lines disagree, first: " << failures[0];
    // Guards against passing on a truncated or empty file.
    EXPECT_GT(checked, 40000);  // every line with a left-to-right or automatic paragraph
}

TEST(BidiDisplayOrder, MixedDirectionTexts) {
    struct Case {
        const char* name;
        std::string text;
        bool all_left_to_right;
        // Empty when the text already stands in display order and there is nothing to rearrange.
        std::optional<std::string> expected;
    };
    // Hebrew alef, bet, gimel; Arabic alef, beh, teh; a combining acute accent.
    const std::string alef = "\u05D0", bet = "\u05D1", gimel = "\u05D2";
    const std::string a_alef = "\u0627", a_beh = "\u0628", a_teh = "\u062A";
    const std::string acute = "\u0301";
    // Expected strings list characters from left to right as displayed. In the last path the slash
    // between the two Hebrew folders takes their direction, so alef/bet shows as bet/alef, while
    // the outer slashes and x.pdf stay put. In the paragraph case the newline belongs to the first
    // paragraph and is reversed with it, landing at its front.
    const Case cases[]{
        {"empty", "", false, std::nullopt},
        {"empty, left-to-right", "", true, std::nullopt},
        {"latin only", "Page 12, (draft).", false, std::nullopt},
        {"latin only, left-to-right", "Page 12, (draft).", true, std::nullopt},
        {"one hebrew word", alef + bet + gimel, false, gimel + bet + alef},
        {"digits keep their order", alef + " 123 " + bet, false, bet + " 123 " + alef},
        {"arabic then latin, own direction", a_alef + a_beh + a_teh + " word", false,
         "word " + a_teh + a_beh + a_alef},
        {"arabic then latin, left-to-right", a_alef + a_beh + a_teh + " word", true,
         a_teh + a_beh + a_alef + " word"},
        {"brackets are not mirrored", alef + "(" + bet + ")", false, ")" + bet + "(" + alef},
        {"combining mark comes first", alef + acute + bet, false, bet + acute + alef},
        {"two paragraphs keep their order", alef + bet + "\nabc", false, "\n" + bet + alef + "abc"},
        {"path with a right-to-left folder", "/home/" + alef + bet + "/doc.pdf", true,
         "/home/" + bet + alef + "/doc.pdf"},
        {"path with two right-to-left folders", "/" + alef + "/" + bet + "/x.pdf", true,
         "/" + bet + "/" + alef + "/x.pdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reorder_bidi_text(c.text, c.all_left_to_right), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qx::core::document
