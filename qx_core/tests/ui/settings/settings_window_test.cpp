// `nimbrel` under Xvfb with a saved Background Color: the colour fills the area around the page,
// its row's Default button is the one row-end button drawn enabled (the others greyed), and a
// quick tap on it repaints the area in the default colour and enables the row's Revert, left of
// it in the same row, instead. A saved 200 % UI scaling reset to the default halves the panel's
// text.

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

namespace qx::core::testing {
namespace {

using Rgb = std::array<int, 3>;

// The bounds of the bright (icon) pixels in the row-end button column, right of the editors.
struct Bright {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    int brightest_elsewhere = 0;  // the brightest channel of the column outside those rows
};

constexpr int BUTTONS_FROM = 370, BUTTONS_TO = 530;

Bright enabled_buttons(const ScreenCrop& window, int from_row) {
    Bright b;
    for (int row = from_row; row < window.height; ++row) {
        for (int column = BUTTONS_FROM; column < BUTTONS_TO; ++column) {
            const Rgb& c = window.at(column, row);
            if (std::min({c[0], c[1], c[2]}) < 220) continue;
            b.left = std::min(b.left, column), b.right = std::max(b.right, column);
            b.top = std::min(b.top, row), b.bottom = std::max(b.bottom, row);
        }
    }
    for (int row = from_row; row < window.height; ++row) {
        if (row >= b.top - 8 && row <= b.bottom + 8) continue;
        for (int column = BUTTONS_FROM; column < BUTTONS_TO; ++column) {
            const Rgb& c = window.at(column, row);
            b.brightest_elsewhere = std::max(b.brightest_elsewhere, std::max({c[0], c[1], c[2]}));
        }
    }
    return b;
}

constexpr Rgb SAVED_RED{200, 40, 40}, DEFAULT_BACKGROUND{25, 25, 25};

int pixels_of(const ScreenCrop& window, const Rgb& colour) {
    return static_cast<int>(std::count(window.pixels.begin(), window.pixels.end(), colour));
}

TEST(SettingsPanelWindow, BackgroundColorShowsAroundThePageAndItsDefaultButtonRestoresIt) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/minimal-document.pdf", "[background_color]\nred = 200\ngreen = 40\nblue = 40\n", 1000,
                     1000);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    constexpr int AROUND_X = 980, AROUND_Y = 980;  // a corner of the view, right of the panel
    EXPECT_EQ(doc.settled().at(AROUND_X, AROUND_Y), (Rgb{200, 40, 40}));

    const auto shown = open_settings(doc);
    ASSERT_TRUE(shown) << "no settings panel";
    const auto headers = bands(*shown, 450, blueish, 20);  // General, Keybindings, ...
    ASSERT_GE(headers.size(), 2U) << "no section headers";
    doc.click(450, (headers[0][0] + headers[0][1]) / 2);
    const ScreenCrop general = doc.settled();
    ASSERT_GT(pixels_of(general, SAVED_RED), 100) << "the saved colour shows beside the panel";
    const Bright enabled = enabled_buttons(general, headers[0][1] + 2);
    ASSERT_GE(enabled.right, enabled.left) << "no enabled row-end button";
    EXPECT_LT(enabled.bottom - enabled.top, 40) << "one enabled button: the Background Color row's Default";
    EXPECT_LT(enabled.right - enabled.left, 40);
    EXPECT_GT(enabled.brightest_elsewhere, 100) << "the other row-end buttons are drawn";
    EXPECT_LT(enabled.brightest_elsewhere, 200) << "greyed";

    // A 5 ms tap (press and release within one frame), then the pointer out of the panel's way.
    doc.mouse_to((enabled.left + enabled.right) / 2, (enabled.top + enabled.bottom) / 2);
    engine::testing::run_command("xdotool mousedown 1 sleep 0.005 mouseup 1");
    EXPECT_TRUE(poll_until([&] {
        const ScreenCrop now = doc.settled();
        return pixels_of(now, SAVED_RED) == 0 && pixels_of(now, DEFAULT_BACKGROUND) > 100;
    }, std::chrono::seconds(30))) << "the tap acts, with no input after it";
    doc.mouse_to(450, 20);
    const ScreenCrop restored = doc.settled();
    // The row's value differs from the saved one: its Revert button (left of Default, in the same
    // row) is the enabled one.
    const Bright after = enabled_buttons(restored, headers[0][1] + 2);
    EXPECT_LT(after.right, enabled.left);
    EXPECT_GT(after.right, enabled.left - 60);
    EXPECT_NEAR(after.top + after.bottom, enabled.top + enabled.bottom, 6);
    EXPECT_LT(after.bottom - after.top, 40);

    // With the panel closed the view is whole again: the default background around the page.
    const auto closed = toggle_until(doc, "ctrl+k", [](const ScreenCrop& w) { return bands(w, 20, blueish, 10).size() < 3; });
    ASSERT_TRUE(closed) << "the settings panel does not close";
    EXPECT_EQ(closed->at(AROUND_X, AROUND_Y), (Rgb{25, 25, 25})) << "the default background";
}

// The height of the text on the Keybindings header (ascenders to descenders): its rows with white
// pixels, right of the header's triangle.
int keybindings_text_height(const ScreenCrop& window) {
    const auto headers = bands(window, 450, blueish, 20);
    if (headers.size() < 2) return -1;
    int first = -1, last = -1;
    for (int row = headers[1][0]; row <= headers[1][1]; ++row) {
        for (int column = 50; column < 440; ++column) {
            const Rgb& c = window.at(column, row);
            if (std::min({c[0], c[1], c[2]}) < 150) continue;
            if (first < 0) first = row;
            last = row;
            break;
        }
    }
    return first < 0 ? -1 : last - first + 1;
}

TEST(SettingsPanelWindow, ResettingA200PercentScalingHalvesThePanelsText) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/tiger.pdf", "ui_scaling = \"X200\"\n", 1000, 1000);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    const auto shown = open_settings(doc);
    ASSERT_TRUE(shown) << "no settings panel";
    const ScreenCrop& panel = *shown;
    const int doubled = keybindings_text_height(panel);
    // The Default (all) button: the one enabled, bright-iconed, button of the panel's top row.
    const auto top_row = bands(panel, 20, blueish, 10)[0];
    int sum = 0, count = 0;
    for (int row = top_row[0]; row <= top_row[1]; ++row) {
        for (int column = 5; column < 500; ++column) {
            const Rgb& c = panel.at(column, row);
            if (std::min({c[0], c[1], c[2]}) >= 220) sum += column, ++count;
        }
    }
    ASSERT_GT(count, 10) << "no enabled button in the panel's top row";
    doc.click(sum / count, (top_row[0] + top_row[1]) / 2);
    doc.mouse_to(700, 900);
    const int single = keybindings_text_height(doc.settled());
    EXPECT_GT(single, 8);
    EXPECT_NEAR(doubled, 2 * single, 2) << doubled << " at 200 %, " << single << " at 100 %";
}

}  // namespace
}  // namespace qx::core::testing
