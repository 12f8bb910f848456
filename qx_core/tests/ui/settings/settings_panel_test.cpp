// The settings panel: one row per setting wired to its field, the row-end pair and the three
// panel-wide buttons frame by frame, and what a save that fails leaves on screen.

#include "settings_harness.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace qx::core::ui {
namespace {

using settings::AppSettings;
using testing::SettingsHarness;

enum PanelButton : std::size_t { SAVE, DISCARD_ALL, RESET_ALL };

// Another value of the field that its editor keeps as it is.
template <class T>
T other_value(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return !value;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<int>(value) == 0 ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
        return value + 1;
    } else if constexpr (std::is_same_v<T, float>) {
        return value < 0.2F ? value + 0.1F : value * 1.25F;
    } else {
        T next = value;
        next.red ^= 1U;
        return next;
    }
}

// Sets the field `key` of `settings` to other_value of `from`'s.
void change_field(AppSettings& settings, std::string_view key, const AppSettings& from) {
    settings::for_each_setting(settings, [&](std::string_view k, auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        if constexpr (!std::is_same_v<T, settings::Keybinding>) {
            if (k == key) {
                T original{};
                settings::for_each_setting(from, [&](std::string_view kk, const auto& f) {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f)>, T>) {
                        if (kk == key) original = f;
                    }
                });
                field = other_value(original);
            }
        }
    });
}

std::vector<std::string> row_keys(const SettingsPanelLayout& layout) {
    std::vector<std::string> keys;
    for (const SettingRowPlace& row : layout.rows) {
        if (!row.key.starts_with("kb_")) keys.push_back(row.key);  // the bindings have tests of their own
    }
    return keys;
}

TEST(SettingsPanel, EveryKeyOutsideTheBindingsHasOneRowWiredToItsField) {
    SettingsHarness ui;
    ui.open_panel();
    // The panel widened by its edge, so that the longest rows' row-end pairs show without scrolling.
    const float edge = ui.panel_width("##settings_panel");
    ui.drag(ImRect(ImVec2(edge - 1.0F, 400.0F), ImVec2(edge + 1.0F, 402.0F)), 300.0F);
    ui.settle();
    ASSERT_GT(ui.panel_width("##settings_panel"), edge + 200.0F);
    std::vector<std::string> keys;
    const AppSettings defaults;
    settings::for_each_setting(defaults, [&](std::string_view key, const auto&) {
        if (!key.starts_with("kb_")) keys.emplace_back(key);
    });
    ASSERT_EQ(keys.size(), 47U);
    ASSERT_EQ(row_keys(ui.layout()), keys);

    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        // Saved at the default, the live field changed: that row's two buttons alone are enabled.
        change_field(ui.settings(), key, defaults);
        ui.settle();
        for (const SettingRowPlace& row : ui.layout().rows) {
            EXPECT_EQ(row.discard.enabled, row.key == key) << row.key;
            EXPECT_EQ(row.reset.enabled, row.key == key) << row.key;
        }
        // Discard brings back the saved value, and Reset goes grey in the same frame.
        ui.click(ui.row(key).discard.rect);
        EXPECT_EQ(ui.settings(), defaults);
        EXPECT_FALSE(ui.row(key).reset.enabled);

        // Saved and live both changed: Reset alone is enabled, and it brings back the default.
        change_field(ui.saved(), key, defaults);
        change_field(ui.settings(), key, defaults);
        ui.settle();
        EXPECT_FALSE(ui.row(key).discard.enabled);
        EXPECT_TRUE(ui.row(key).reset.enabled);
        ui.click(ui.row(key).reset.rect);
        EXPECT_EQ(ui.settings(), defaults);
        ui.settle();
        EXPECT_TRUE(ui.row(key).discard.enabled);
        EXPECT_FALSE(ui.row(key).reset.enabled);
        ui.saved() = defaults;
    }
}

TEST(SettingsPanel, PanelButtonsFollowTheLiveSettingsFrameByFrame) {
    SettingsHarness ui;
    ui.state().settings.open = true;
    ui.frames(2);
    auto enabled = [&] {
        const auto& b = ui.layout().panel_buttons;
        return std::array<bool, 3>{b[SAVE].enabled, b[DISCARD_ALL].enabled, b[RESET_ALL].enabled};
    };
    using States = std::array<bool, 3>;
    EXPECT_EQ(enabled(), (States{false, false, false}));

    // A change and its undoing by hand: compared by value.
    ui.settings().fit_margin = 0.5F;
    ui.frame();
    EXPECT_EQ(enabled(), (States{true, true, true}));
    ui.settings().fit_margin = 0.0F;
    ui.frame();
    EXPECT_EQ(enabled(), (States{false, false, false}));

    // Save greys the discard-all button in its own frame.
    ui.settings().kb_fit_page.shift = true;
    ui.frame();
    ui.click(ui.layout().panel_buttons[SAVE].rect);
    EXPECT_EQ(enabled(), (States{true, false, true}));  // Save itself was drawn before its click
    EXPECT_EQ(ui.saved(), ui.settings());
    ui.frame();
    EXPECT_EQ(enabled(), (States{false, false, true}));

    // Reset all, then discard all: every saved value is back, bindings included.
    const AppSettings saved = ui.saved();
    ui.click(ui.layout().panel_buttons[RESET_ALL].rect);
    EXPECT_EQ(ui.settings(), AppSettings{});
    ui.frame();
    EXPECT_EQ(enabled(), (States{true, true, false}));
    ui.click(ui.layout().panel_buttons[DISCARD_ALL].rect);
    EXPECT_EQ(ui.settings(), saved);
    EXPECT_TRUE(ui.layout().panel_buttons[RESET_ALL].enabled);  // evaluated after the discard

    // Closing the panel keeps unsaved changes in effect; reopened, Save is enabled.
    ui.settings().max_error = 0.25F;
    ui.press_escape();
    ui.frame();
    EXPECT_FALSE(ui.state().settings.open);
    EXPECT_EQ(ui.settings().max_error, 0.25F);
    EXPECT_EQ(ui.saved(), saved);
    ui.state().settings.open = true;
    ui.frames(2);
    EXPECT_TRUE(enabled()[SAVE]);
}

// The highest alpha drawn inside `rect` by the panel's scroll area in the last frame.
int highest_alpha_in(SettingsHarness& ui, const ImRect& rect) {
    ui.context().make_current();
    int alpha = -1;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || std::string_view(window->Name).find("##settings_scroll") == std::string_view::npos) continue;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if (rect.Contains(v.pos)) alpha = std::max(alpha, static_cast<int>(v.col >> IM_COL32_A_SHIFT));
        }
    }
    return alpha;
}

TEST(SettingsPanel, DisabledRowEndButtonsAreDrawnGreyed) {
    SettingsHarness ui;
    ui.open_panel();
    const SettingRowPlace& row = ui.row("fit_margin");
    ASSERT_FALSE(row.discard.enabled);
    const int greyed = highest_alpha_in(ui, row.discard.rect);
    ui.settings().fit_margin = 0.5F;
    ui.frame();
    ASSERT_TRUE(ui.row("fit_margin").discard.enabled);
    const int enabled = highest_alpha_in(ui, ui.row("fit_margin").discard.rect);
    EXPECT_GT(greyed, 0);
    EXPECT_LT(greyed, enabled);
}

TEST(SettingsPanel, NanKeepsEveryButtonEnabledAndSaveStillWrites) {
    SettingsHarness ui;
    ui.state().settings.open = true;
    ui.frames(2);
    ui.settings().max_error = std::numeric_limits<float>::quiet_NaN();
    ui.frame();
    ui.click(ui.layout().panel_buttons[SAVE].rect);
    EXPECT_TRUE(std::isnan(ui.saved().max_error));
    ui.frame();
    for (const WidgetPlace& button : ui.layout().panel_buttons) EXPECT_TRUE(button.enabled);
    EXPECT_FALSE(ui.state().settings.save_error.has_value());
    EXPECT_TRUE(std::filesystem::exists(*utils::settings_file_path()));
}

TEST(SettingsPanel, ResetAllThenSaveWritesTheDefaultFile) {
    SettingsHarness ui;
    std::filesystem::remove_all(testing::test_data_home() / "Nimbrel");
    ui.settings().fit_margin = 0.25F;
    ui.settings().kb_toggle_render_stats.control = true;
    ui.saved() = ui.settings();  // as loaded
    ui.state().settings.open = true;
    ui.frames(2);
    ui.click(ui.layout().panel_buttons[RESET_ALL].rect);
    ui.click(ui.layout().panel_buttons[SAVE].rect);
    const std::string golden = QX_SOURCE_DIR "/qx_core/tests/settings/data/default_settings.toml";
    EXPECT_EQ(testing::read_file(*utils::settings_file_path()), testing::read_file(golden));
}

TEST(SettingsPanel, AFailedSaveIsNotShownAsSaved) {
    SettingsHarness ui;
    const std::filesystem::path folder = testing::test_data_home() / "Nimbrel";
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "a file where the data folder goes\n";
    testing::LogCapture log({"qx_core::utils::directories"});
    ui.state().settings.open = true;
    ui.frames(2);
    ui.settings().screen_dpi = 120.0F;
    ui.frame();
    ui.click(ui.layout().panel_buttons[SAVE].rect);
    EXPECT_FALSE(ui.layout().panel_buttons[DISCARD_ALL].enabled);  // greyed at the click
    ui.frame();
    EXPECT_EQ(ui.saved(), AppSettings{});
    EXPECT_TRUE(ui.layout().panel_buttons[SAVE].enabled);
    EXPECT_TRUE(ui.layout().panel_buttons[DISCARD_ALL].enabled);
    ASSERT_TRUE(ui.state().settings.save_error.has_value());
    EXPECT_TRUE(ui.state().settings.save_error->starts_with("Failed to save settings: (IO) ")) << *ui.state().settings.save_error;
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("Failed to save settings"), std::string::npos) << lines[0];
    ui.frames(3);
    EXPECT_TRUE(ui.state().settings.save_error.has_value());  // shown until the next Save

    // Once the folder can be made, the next Save writes and clears the error.
    std::filesystem::remove(folder);
    ui.click(ui.layout().panel_buttons[SAVE].rect);
    ui.frame();
    EXPECT_FALSE(ui.state().settings.save_error.has_value());
    EXPECT_EQ(ui.saved().screen_dpi, 120.0F);
    EXPECT_FALSE(ui.layout().panel_buttons[SAVE].enabled);
}

}  // namespace
}  // namespace qx::core::ui
