// VirtualList in headless frames against a plain layout of rows with known heights: scroll
// requests, rows inserted above the view, width changes, the measuring budget and exact mode.
#include "utils/virtual_list.hpp"

#include "qx_gui/headless_gui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

namespace qx::core::utils {
namespace {

using namespace std::chrono_literals;

constexpr float GRID = 1.0F / 32.0F;
constexpr std::uint64_t ROWS = 1000;

// A panel at the top left of an 800 x 600 display whose list fills it: the list's view is
// 584 points high (the panel's padding is 8).
class VirtualListTest : public ::testing::Test {
protected:
    VirtualListTest() { reset(ROWS); }

    void reset(std::uint64_t rows) {
        list = VirtualList{};
        base.clear();
        for (std::uint64_t i = 0; i < rows; ++i) {
            base.push_back(2.0F * static_cast<float>(6 + (i * 7) % 13));
        }
    }

    // The plain layout: even heights, taller in a narrow list.
    float height(std::uint64_t row) const {
        return base[row] + (width < 400.0F ? 2.0F * static_cast<float>(row % 4 + 1) : 0.0F);
    }
    float advance(std::uint64_t row) const { return height(row) + spacing; }
    float top_in_layout(std::uint64_t row) const {
        float top = 0.0F;
        for (std::uint64_t i = 0; i < row; ++i) {
            top += advance(i);
        }
        return top;
    }

    void insert(std::uint64_t at, std::uint64_t count) {
        base.insert(base.begin() + static_cast<std::ptrdiff_t>(at), count, 30.0F);
        virtual_list_insert_rows(list, at, count);
    }

    bool frame() {
        drawn.clear();
        bool more = false;
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(panel_width, 600));
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            more = virtual_list_show(
                list, "rows", ImVec2(0, 0), base.size(),
                [&](std::uint64_t row) {
                    width = ImGui::GetContentRegionAvail().x;
                    ImGui::Dummy(ImVec2(width, height(row)));
                    if (ImGui::IsItemVisible()) {
                        drawn[row] = ImGui::GetItemRectMin().y - ImGui::GetWindowPos().y;
                        view_height = ImGui::GetWindowHeight();
                    }
                },
                [&] { return now += step; });
            spacing = ImGui::GetStyle().ItemSpacing.y;
            ImGui::End();
        });
        return more;
    }

    // Where a scroll request must have put the row.
    void expect_placed(std::uint64_t row, ScrollAlign align) {
        ASSERT_TRUE(drawn.contains(row)) << "row " << row << " is not on screen";
        const float top = drawn.at(row);
        switch (align) {
            case ScrollAlign::Top: EXPECT_NEAR(top, 0.0F, GRID) << "row " << row; break;
            case ScrollAlign::Center:
                EXPECT_NEAR(top + advance(row) / 2, view_height / 2, GRID) << "row " << row;
                break;
            default: EXPECT_NEAR(top + advance(row), view_height, GRID) << "row " << row; break;
        }
    }

    gui::HeadlessGui gui;
    VirtualList list;
    std::vector<float> base;
    float panel_width = 800.0F;
    std::chrono::nanoseconds now{0};
    std::chrono::nanoseconds step{0};  // clock advance per reading; 0 measures every row at once
    std::map<std::uint64_t, float> drawn;  // rows on screen: top below the view's top
    float width = 0.0F;
    float view_height = 0.0F;
    float spacing = 0.0F;
};

TEST_F(VirtualListTest, ARequestPutsTheRowAtTopCentreOrBottom) {
    struct Case {
        std::uint64_t row;
        ScrollAlign align;
        std::uint64_t placed;  // the row that ends where `align` says
        ScrollAlign placed_align;
    };
    const Case cases[] = {
        {500, ScrollAlign::Top, 500, ScrollAlign::Top},
        {500, ScrollAlign::Center, 500, ScrollAlign::Center},
        {731, ScrollAlign::Bottom, 731, ScrollAlign::Bottom},
        {810, ScrollAlign::Visible, 810, ScrollAlign::Bottom},  // below the view
        {200, ScrollAlign::Center, 200, ScrollAlign::Center},
        {3, ScrollAlign::Center, 0, ScrollAlign::Top},  // too few rows above to centre it
        {999, ScrollAlign::Bottom, 999, ScrollAlign::Bottom},
        {400, ScrollAlign::Top, 400, ScrollAlign::Top},
        {405, ScrollAlign::Visible, 400, ScrollAlign::Top},  // already in view: nothing moves
        {100, ScrollAlign::Visible, 100, ScrollAlign::Top},  // above the view
    };
    for (const auto clock_step : {1ms, 0ms}) {
        SCOPED_TRACE(clock_step == 0ms ? "every row measured" : "partly measured");
        reset(ROWS);
        step = clock_step;
        frame();
        for (const Case& c : cases) {
            list.request_scroll(c.row, c.align);
            frame();
            expect_placed(c.placed, c.placed_align);
            frame();  // and it stays there while measuring goes on
            expect_placed(c.placed, c.placed_align);
        }
        EXPECT_EQ(list.is_exact(ROWS), clock_step == 0ms);
    }
}

TEST_F(VirtualListTest, RowsInsertedAboveKeepTheFirstVisibleRowInPlace) {
    for (const auto clock_step : {1ms, 0ms}) {
        SCOPED_TRACE(clock_step == 0ms ? "every row measured" : "partly measured");
        reset(ROWS);
        step = clock_step;
        frame();
        list.request_scroll(400, ScrollAlign::Center);
        frame();
        const std::uint64_t first = list.first_visible;
        const float y = drawn.at(first);
        ASSERT_LT(y, 0.0F);  // partly scrolled out

        insert(100, 5);
        frame();
        EXPECT_EQ(drawn.at(first + 5), y);
        insert(0, 3);
        frame();
        EXPECT_EQ(drawn.at(first + 8), y);
        frame();
        EXPECT_EQ(drawn.at(first + 8), y);
        // Rows inserted below the first visible row push the rows below them down.
        insert(first + 10, 2);
        frame();
        EXPECT_EQ(drawn.at(first + 8), y);
        EXPECT_EQ(drawn.at(first + 12), y + top_in_layout(first + 12) - top_in_layout(first + 8));
    }
}

TEST_F(VirtualListTest, ARowThatGrowsOnScreenPushesOnlyTheRowsBelowIt) {
    for (const auto clock_step : {1ms, 0ms}) {
        SCOPED_TRACE(clock_step == 0ms ? "every row measured" : "partly measured");
        reset(ROWS);
        step = clock_step;
        frame();
        // Centred on an unmeasured row, the rows on screen above it lie above the anchor.
        list.request_scroll(500, ScrollAlign::Center);
        frame();
        const std::uint64_t first = list.first_visible;
        ASSERT_LT(first + 2, 500U);
        const float first_y = drawn.at(first);
        const float below_y = drawn.at(first + 2);
        base[first + 1] += 20.0F;
        frame();
        EXPECT_EQ(drawn.at(first), first_y);
        EXPECT_EQ(drawn.at(first + 2), below_y + 20.0F);
        frame();
        EXPECT_EQ(drawn.at(first), first_y);
        EXPECT_EQ(drawn.at(first + 2), below_y + 20.0F);
    }
}

TEST_F(VirtualListTest, AWidthChangeKeepsTheFirstVisibleRowAtTheTop) {
    for (const auto clock_step : {1ms, 0ms}) {
        SCOPED_TRACE(clock_step == 0ms ? "every row measured" : "partly measured");
        reset(ROWS);
        step = clock_step;
        panel_width = 800.0F;
        frame();
        list.request_scroll(400, ScrollAlign::Top);
        frame();
        for (const float narrow_then_wide : {420.0F, 800.0F}) {
            panel_width = narrow_then_wide;
            frame();
            EXPECT_EQ(drawn.at(400), 0.0F);
            EXPECT_NEAR(drawn.at(401), advance(400), GRID);
            frame();
            EXPECT_EQ(drawn.at(400), 0.0F);
        }
    }
}

TEST_F(VirtualListTest, BackgroundMeasuringStopsAtTheBudget) {
    struct Case {
        std::chrono::nanoseconds budget;
        std::chrono::nanoseconds step;
        std::uint64_t rows_per_frame;  // 16 free, then rows while the clock is below the budget
    };
    const Case cases[] = {{2ms, 1ms, 17}, {2ms, 500us, 19}, {0ms, 1ms, 16}, {10ms, 1ms, 25}};
    for (const Case& c : cases) {
        reset(ROWS);
        list.measure_budget = c.budget;
        step = c.step;
        EXPECT_TRUE(frame());
        const std::uint64_t after_first = list.known_end - list.known_start;
        EXPECT_TRUE(frame());
        EXPECT_EQ(list.known_end - list.known_start - after_first, c.rows_per_frame);
    }
}

TEST_F(VirtualListTest, ExactModeHasTheContentHeightOfAllRowsAndFollowsTheScrollBar) {
    step = 1ms;
    int frames = 1;
    while (frame()) {
        ASSERT_LT(++frames, 200);
        EXPECT_FALSE(list.is_exact(ROWS));
    }
    EXPECT_GT(frames, 2);
    ASSERT_TRUE(list.is_exact(ROWS));
    EXPECT_EQ(list.content_size.y, top_in_layout(ROWS));
    for (std::uint64_t row = 0; row < ROWS; ++row) {
        ASSERT_EQ(list.rows[row], (VirtualRow{advance(row), top_in_layout(row)})) << "row " << row;
    }

    // The wheel moves the toolkit's scroll offset; the rows follow it exactly in that frame.
    gui.move_pointer(100, 100);
    frame();
    gui.input(gui::WheelScrolled{0, -3});
    frame();
    const float offset = list.last_scroll_offset;
    EXPECT_GT(offset, 0.0F);
    ASSERT_FALSE(drawn.empty());
    for (const auto& [row, top] : drawn) {
        EXPECT_EQ(top, top_in_layout(row) - offset) << "row " << row;
    }
}

TEST_F(VirtualListTest, AListShorterThanItsViewShowsEveryRowFromTheTop) {
    step = 1ms;
    frame();
    list.request_scroll(700, ScrollAlign::Top);
    frame();
    // The owner replaces the rows with three, keeping the list: the measurements of the long
    // list are dropped.
    base.resize(3);
    EXPECT_FALSE(frame());
    EXPECT_TRUE(list.is_exact(3));
    list.request_scroll(2, ScrollAlign::Bottom);
    frame();
    ASSERT_EQ(drawn.size(), 3U);
    for (std::uint64_t row = 0; row < 3; ++row) {
        EXPECT_EQ(drawn.at(row), top_in_layout(row)) << "row " << row;
    }
    EXPECT_EQ(list.content_size.y, top_in_layout(3));
}

TEST(VirtualList, NoRowsDrawNothingAndIndicesSaturate) {
    gui::HeadlessGui gui;
    VirtualList list;
    bool drew = false;
    gui.frame([&] {
        ImGui::Begin("panel");
        EXPECT_FALSE(virtual_list_show(list, "rows", ImVec2(0, 0), 0, [&](std::uint64_t) { drew = true; }));
        ImGui::End();
    });
    EXPECT_FALSE(drew);
    EXPECT_TRUE(list.rows.empty());
}

}  // namespace
}  // namespace qx::core::utils
