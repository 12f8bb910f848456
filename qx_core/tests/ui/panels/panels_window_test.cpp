// `nimbrel` under Xvfb, one look per panel: the annotations panel's page headings in rgb(220, 220,
// 220) (the lines around them exactly, most of the text no brighter) while the rows' text is the
// brighter default; a find match's background, the highlight premultiplied and added to the
// panel's fill; the outline tree's closed and open triangles.

#include "nimbrel_process.hpp"

#include "settings/app_settings.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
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

bool near(const Rgb& a, const Rgb& b, int by = 2) {
    return std::abs(a[0] - b[0]) <= by && std::abs(a[1] - b[1]) <= by && std::abs(a[2] - b[2]) <= by;
}

// How many pixels of the left panel (columns 5 to 299 below the toolbar) are `colour`, within 2.
int panel_pixels(const ScreenCrop& window, const Rgb& colour) {
    int count = 0;
    for (int row = BELOW_TOOLBAR; row < window.height; ++row) {
        for (int column = 5; column < 300; ++column) count += near(window.at(column, row), colour) ? 1 : 0;
    }
    return count;
}

// The side panels' fill: the toolkit's window colour over the view's background behind it.
Rgb panel_fill(const Rgb& background) {
    const ImVec4 fill = ImGuiStyle().Colors[ImGuiCol_WindowBg];
    const float a = std::round(fill.w * 255.0F) / 255.0F;
    const auto channel = [&](float c, int under) {
        return static_cast<int>(std::lround(std::round(c * 255.0F) * a + static_cast<float>(under) * (1.0F - a)));
    };
    return {channel(fill.x, background[0]), channel(fill.y, background[1]), channel(fill.z, background[2])};
}

TEST(PanelsWindow, AFindMatchsBackgroundIsTheHighlightAddedToThePanel) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/pdflatex-4-pages.pdf", {}, 1000, 600);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    const Rgb background = doc.settled().at(doc.client.width - 5, doc.client.height / 2);  // beside the page
    const Rgb fill = panel_fill(background);
    // The default highlight, its alpha premultiplied into its colour, added to the fill.
    const settings::Srgba h = settings::AppSettings{}.find_highlight_normal_color;
    const auto tint = [&](std::uint8_t c) { return static_cast<int>(std::lround(c * h.alpha / 255.0)); };
    const Rgb match{std::min(fill[0] + tint(h.red), 255), std::min(fill[1] + tint(h.green), 255),
                    std::min(fill[2] + tint(h.blue), 255)};
    const auto shown =
        toggle_until(doc, "ctrl+f", [&](const ScreenCrop& w) { return panel_pixels(w, fill) > 295 * 300; });
    ASSERT_TRUE(shown) << "no find panel in the fill " << fill[0];
    engine::testing::run_command("xdotool type --delay 50 the");
    std::optional<ScreenCrop> found;
    poll_until([&] {
        ScreenCrop window = doc.settled();
        if (panel_pixels(window, match) < 300) return false;
        found = std::move(window);
        return true;
    });
    ASSERT_TRUE(found) << "no match background of " << match[0] << ", " << match[1] << ", " << match[2];
    EXPECT_EQ(panel_pixels(*found, Rgb{std::min(match[0] + tint(h.red), 255), match[1], match[2]}), 0)
        << "the tint is added once";
}

// The outline tree's toggles: blobs of the triangle's grey, each a closed (pointing right) or an
// open (pointing down) triangle inside the toggle's small box at the panel's left.
struct Triangles {
    int closed = 0, open = 0, other = 0;
    std::array<int, 2> first_closed{-1, -1};  // its centre
};

Triangles triangles(const ScreenCrop& window) {
    const Rgb grey{128, 128, 128};  // the toolkit's weak text colour
    Triangles found;
    std::vector<bool> seen(window.pixels.size());
    for (int row = BELOW_TOOLBAR; row < window.height; ++row) {
        for (int column = 0; column < 60; ++column) {
            if (seen[std::size_t(row * window.width + column)] || !near(window.at(column, row), grey, 0)) continue;
            std::vector<std::array<int, 2>> blob, stack{{column, row}};
            seen[std::size_t(row * window.width + column)] = true;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                blob.push_back({x, y});
                for (const auto [dx, dy] : {std::array{1, 0}, std::array{-1, 0}, std::array{0, 1}, std::array{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= window.width || ny >= window.height) continue;
                    const std::size_t i = std::size_t(ny * window.width + nx);
                    if (seen[i] || !near(window.at(nx, ny), grey, 0)) continue;
                    seen[i] = true;
                    stack.push_back({nx, ny});
                }
            }
            if (blob.size() < 20) continue;  // a stray pixel of text
            int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
            for (const auto& [x, y] : blob) {
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
            // Runs along the first and last row and column of the blob's box.
            int top_run = 0, bottom_run = 0, left_run = 0, right_run = 0;
            for (const auto& [x, y] : blob) {
                top_run += y == top, bottom_run += y == bottom, left_run += x == left, right_run += x == right;
            }
            const bool small_box = right - left >= 5 && right - left <= 11 && bottom - top >= 5 && bottom - top <= 11 &&
                                   left >= 6 && right <= 24;
            if (small_box && left_run >= 6 && right_run <= 3 && top_run <= 3) {
                if (found.closed++ == 0) found.first_closed = {(left + right) / 2, (top + bottom) / 2};
            } else if (small_box && top_run >= 6 && bottom_run <= 3 && left_run <= 3) {
                ++found.open;
            } else {
                ++found.other;
            }
        }
    }
    return found;
}

TEST(PanelsWindow, OutlineTogglesAreClosedAndOpenTriangles) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/GeoTopo-komprimiert.pdf", {}, 1000, 600);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    const auto shown = toggle_until(doc, "ctrl+t", [](const ScreenCrop& w) { return triangles(w).closed >= 3; });
    ASSERT_TRUE(shown) << "no outline panel with closed entries";
    const Triangles closed = triangles(*shown);
    EXPECT_EQ(closed.open, 0);
    EXPECT_EQ(closed.other, 0);
    // Opening the first entry: its triangle points down, the others still right.
    doc.click(closed.first_closed[0], closed.first_closed[1]);
    doc.mouse_to(700, 300);  // the pointer off the toggle, whose hovered look is brighter
    std::optional<Triangles> both;
    poll_until([&] {
        const Triangles now = triangles(doc.settled());
        if (now.open == 0) return false;
        both = now;
        return true;
    });
    ASSERT_TRUE(both) << "no open triangle after the click";
    EXPECT_EQ(both->open, 1);
    EXPECT_EQ(both->closed, closed.closed - 1);
    EXPECT_EQ(both->other, 0);
}

}  // namespace
}  // namespace qx::core::testing
