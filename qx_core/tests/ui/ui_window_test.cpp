// `nimbrel` under Xvfb with a document open: Ctrl+K opens the settings panel at the window's left,
// its fill up to its edge and the page right of it; the mouse-mode tooltip's hint rows are its fill
// plus the additive tint (10, 10, 10).

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <map>

namespace qx::core::testing {
namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb WHITE{255, 255, 255};

TEST(UiWindow, SettingsPanelFillReachesItsEdgeWithThePageRightOfIt) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/minimal-document.pdf", {}, 1000, 600);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    const PageEdges page = show_page_bottom(doc, 450, 560);
    ASSERT_TRUE(page.found());
    const int row = page.bottom - 10;  // below the panel's section headers, through the page
    const Rgb background = doc.settled().at(5, row);
    ASSERT_NE(background, WHITE);

    const auto shown = open_settings(doc);
    ASSERT_TRUE(shown) << "no settings panel";
    const ScreenCrop& window = *shown;
    const Rgb fill = window.at(5, row);
    EXPECT_NE(fill, background) << "the panel covers the window's left";
    int edge = 5;
    while (edge < window.width && window.at(edge, row) == fill) ++edge;
    ASSERT_GT(edge, 100) << "the panel's fill runs unbroken to its edge";
    // The view now starts at the panel's edge: right of the edge line no panel fill, and the page
    // (re-centred in the smaller view) on the row.
    int first_page_pixel = edge + 3;
    while (first_page_pixel < window.width && window.at(first_page_pixel, row) != WHITE) {
        EXPECT_NE(window.at(first_page_pixel, row), fill) << first_page_pixel;
        ++first_page_pixel;
    }
    EXPECT_LT(first_page_pixel, window.width) << "the page shows right of the panel";
}

// The pixel counts of a crop's colours.
std::map<Rgb, int> histogram(const ScreenCrop& crop) {
    std::map<Rgb, int> counts;
    for (const Rgb& pixel : crop.pixels) ++counts[pixel];
    return counts;
}

// A colour that covers at least `least` more pixels in `after` than in `before`, whose tinted
// colour (+10 on each channel) does too.
std::optional<Rgb> new_tinted_pair(const ScreenCrop& before, const ScreenCrop& after, int least) {
    const auto old_counts = histogram(before);
    const auto gained = [&](const std::map<Rgb, int>& counts, const Rgb& colour) {
        const auto now = counts.find(colour);
        const auto old = old_counts.find(colour);
        return (now == counts.end() ? 0 : now->second) - (old == old_counts.end() ? 0 : old->second);
    };
    const auto counts = histogram(after);
    for (const auto& entry : counts) {
        const Rgb& colour = entry.first;
        const Rgb tinted{colour[0] + 10, colour[1] + 10, colour[2] + 10};
        if (gained(counts, colour) >= least && gained(counts, tinted) >= least) return colour;
    }
    return std::nullopt;
}

TEST(UiWindow, TooltipHintRowsReadBackTheirFillPlusTheTint) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/tiger.pdf", {}, 1000, 600);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    // The selected mouse-mode button: the toolbar's one highlighted (blue) button.
    const ScreenCrop window = doc.settled();
    int sum_x = 0, sum_y = 0, count = 0;
    for (int y = 0; y < BELOW_TOOLBAR; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const Rgb& c = window.at(x, y);
            if (c[2] > 70 && c[2] > c[0] + 40) sum_x += x, sum_y += y, ++count;
        }
    }
    ASSERT_GT(count, 20) << "no selected mouse-mode button";
    const int bx = sum_x / count, by = sum_y / count;
    const auto below = [&] { return ScreenCrop::read(doc.client.x + bx - 20, doc.client.y + by + 8, 320, 220); };
    const ScreenCrop before = below();

    // The pointer rests on the button: the tooltip shows after its delay, with no further input.
    doc.mouse_to(bx, by);
    EXPECT_TRUE(poll_until([&] { return new_tinted_pair(before, below(), 500).has_value(); }, std::chrono::seconds(30)))
        << "no tooltip with rows of its fill plus (10, 10, 10)";
}

}  // namespace
}  // namespace qx::core::testing
