#pragma once
// The settings panel in the main window's harness: a display tall enough for every section, the
// panel's recorded layout, the settings plugin (its file in a data folder of the test run's own),
// and pointer and keyboard steps on the recorded widgets.

#include "../ui_harness.hpp"
#include "settings/app_settings_plugin.hpp"
#include "ui/settings_panel.hpp"

#include <cstdlib>
#include <filesystem>

namespace qx::core::testing {

// The data folder of this test program: XDG_DATA_HOME is set before the folder is first asked for.
inline const std::filesystem::path& test_data_home() {
    static const std::filesystem::path home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-settings-XXXXXX").string();
        std::filesystem::path made = ::mkdtemp(pattern.data());
        ::setenv("XDG_DATA_HOME", made.c_str(), 1);
        return made;
    }();
    return home;
}

struct SettingsHarness : UiHarness {
    explicit SettingsHarness(gui::FontSet fonts = {}, std::string default_family = {})
        : UiHarness(1, std::move(fonts), std::move(default_family)) {
        (void)test_data_home();
        height = 8000.0F;
        width = 1400.0F;
        window().resolution.physical_width = 1400;
        window().resolution.physical_height = 8000;
        app.init_resource<ui::SettingsPanelLayout>();
        app.add_plugins(settings::AppSettingsPlugin{});
        frame();
    }

    const ui::SettingsPanelLayout& layout() { return app.world().resource<ui::SettingsPanelLayout>(); }
    const ui::SettingRowPlace& row(std::string_view key) {
        const ui::SettingRowPlace* place = layout().row(key);
        QX_ASSERT(place != nullptr, "no row {}", key);
        return *place;
    }
    settings::AppSettings& saved() { return state().settings.saved_settings; }

    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // Frames until a change of scale or width has reached every column of the grids.
    void settle() { frames(3); }

    // The panel open with every section open.
    void open_panel() {
        state().settings.open = true;
        frames(2);
        for (std::size_t i = 0; i < 6; ++i) {
            if (!layout().open[i]) click(layout().headers[i]);
        }
        settle();
    }

    void point_at(ImVec2 at) { gui_input(gui::PointerMoved{at.x, at.y}); }
    // A primary click at the rectangle's centre: the frame of the release is the click's frame.
    void click(ImRect rect) {
        point_at(rect.GetCenter());
        frame();
        gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
        frame();
        gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
        frame();
    }
    // A press on the rectangle's centre dragged `dx` to the side in one move, then released.
    void drag(ImRect rect, float dx) {
        point_at(rect.GetCenter());
        frame();
        gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
        frame();
        point_at(ImVec2(rect.GetCenter().x + dx, rect.GetCenter().y));
        frame();
        gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
        frame();
    }
    void key(ImGuiKey key) {
        gui_input(gui::KeyChanged{key, true});
        frame();
        gui_input(gui::KeyChanged{key, false});
        frame();
    }
    // Clicks a drag-value field so that it takes typed text, then types `text` over its value.
    void type_into(std::string_view key, std::string_view text) {
        click(row(key).editor.at(0));
        frames(2);
        gui_input(gui::TextTyped{std::string(text)});
        frame();
    }
    // A click on the empty display, away from every panel: the keyboard leaves the field.
    void click_away() { click(ImRect(ImVec2(width - 20, height - 20), ImVec2(width - 10, height - 10))); }
};

}  // namespace qx::core::testing
