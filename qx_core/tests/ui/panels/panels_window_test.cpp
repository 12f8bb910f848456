// `nimbrel` under Xvfb with an annotated PDF: Ctrl+J opens the annotations panel, whose page
// headings are drawn in rgb(220, 220, 220) (the lines around them exactly, most of the text no brighter)
// while the rows' text is the brighter default.

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <map>

namespace qx::core::testing {
namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb HEADING{220, 220, 220};

// Rows of the panel (columns 5 to 295) holding a line of the heading colour 200 px or longer.
std::vector<int> heading_lines(const ScreenCrop& window) {
    std::vector<int> rows;
    for (int row = BELOW_TOOLBAR; row < window.height; ++row) {
        int run = 0, longest = 0;
        for (int column = 5; column < 295; ++column) {
            run = window.at(column, row) == HEADING ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= 200) rows.push_back(row);
    }
    return rows;
}

// The brightest channel in a band of rows at the panel's left.
int brightest(const ScreenCrop& window, int from_row, int to_row) {
    int most = 0;
    for (int row = from_row; row <= to_row; ++row) {
        for (int column = 5; column < 290; ++column) {
            const Rgb& c = window.at(column, row);
            most = std::max({most, c[0], c[1], c[2]});
        }
    }
    return most;
}

// The brightest channel most pixels of the text in a band of rows at the panel's left reach: the
// most common value among the pixels brighter than 150 (the glyphs' cores, not their edges).
int text_level(const ScreenCrop& window, int from_row, int to_row) {
    std::map<int, int> counts;
    for (int row = from_row; row <= to_row; ++row) {
        for (int column = 5; column < 290; ++column) {
            const Rgb& c = window.at(column, row);
            const int level = std::max({c[0], c[1], c[2]});
            if (level > 150) ++counts[level];
        }
    }
    int best = 0, most = 0;
    for (const auto& [level, count] : counts) {
        if (count > most) best = level, most = count;
    }
    return best;
}

TEST(PanelsWindow, AnnotationPageHeadingsAreDrawnInTheirGrey) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/annots.pdf", {}, 1000, 600);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    const auto shown = toggle_until(doc, "ctrl+j", [](const ScreenCrop& w) { return heading_lines(w).size() >= 4; });
    ASSERT_TRUE(shown) << "no annotations panel with page headings";
    const std::vector<int> lines = heading_lines(*shown);
    // The first heading: between the first two lines; its first row of annotations below the second.
    const int text = text_level(*shown, lines[0] + 2, lines[1] - 2);
    EXPECT_GE(text, 150) << "the heading's text is drawn";
    EXPECT_LE(text, 220) << "in the heading grey";
    EXPECT_GT(brightest(*shown, lines[1] + 2, lines[2] - 2), 225) << "the rows' text in the brighter default";
}

}  // namespace
}  // namespace qx::core::testing
