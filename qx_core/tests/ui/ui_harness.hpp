#pragma once
// An App with UiPlugin and no window or GPU: one main camera, a primary window record, the GUI
// context of a headless GUI, and frames driven by the test (GUI frame around one app update).

#include "app/vitrel_app_plugin.hpp"
#include "document/document.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/query.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_gui/kit/text.hpp"
#include "qx_gui/sdl_input.hpp"
#include "qx_render/camera.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/window/window.hpp"
#include "ui/ui_plugin.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <imgui_internal.h>

namespace qx::core::testing {

struct UiHarness {
    engine::App app;
    float width = 1000.0F;  // GUI units
    float height = 600.0F;
    float step = 1.0F / 60.0F;

    // Without fonts the toolkit's built-in font draws everything.
    explicit UiHarness(int cameras = 1, gui::FontSet fonts = {}, std::string default_family = {}) {
        const bool builtin_font_only = fonts.families.empty();
        app.insert_resource(app::vitrel_schedule_order());
        app.insert_resource(settings::AppSettings{});
        app.init_resource<shell::ButtonInput<shell::KeyCode>>();
        gui::Gui gui;
        gui.context = std::make_unique<gui::GuiContext>(std::move(fonts), std::move(default_family), 14.0F);
        app.insert_main_thread_resource(std::move(gui));
        app.init_resource<gui::GuiDisplay>();
        app.init_resource<gui::GuiScale>();
        shell::Window window;
        window.resolution.physical_width = 1000;
        window.resolution.physical_height = 600;
        app.world().spawn(std::move(window), shell::PrimaryWindow{});
        for (int i = 0; i < cameras; ++i) spawn_camera();
        app.add_plugins(ui::UiPlugin{});
        // Start-up names the icon font; without fonts the built-in font draws the icons too.
        if (builtin_font_only) app.add_systems(engine::PostStartup{}, use_builtin_icons);
    }

    static void use_builtin_icons(engine::MainThread) { gui::kit::set_icon_family({}); }

    engine::Entity spawn_camera() {
        return app.world().spawn(render::Camera{}, render::Transform{}, render::OrthographicProjection{},
                                 ui::VitrelCameraEffects{});
    }

    gui::GuiContext& context() { return *app.world().resource_mut<gui::Gui>().context; }
    ui::UiState& state() { return app.world().resource_mut<ui::UiState>(); }
    ui::GuiInputMask& mask() { return app.world().resource_mut<ui::GuiInputMask>(); }
    settings::AppSettings& settings() { return app.world().resource_mut<settings::AppSettings>(); }
    shell::ButtonInput<shell::KeyCode>& keys() { return app.world().resource_mut<shell::ButtonInput<shell::KeyCode>>(); }
    template <class T>
    utils::Action<T>& action() { return app.world().resource_mut<utils::Action<T>>(); }
    render::Camera& camera() {
        return std::get<0>(*engine::Query<render::Camera&>(app.world()).single());
    }
    shell::Window& window() {
        return std::get<0>(*engine::Query<shell::Window&, engine::With<shell::PrimaryWindow>>(app.world()).single());
    }
    document::Document& open_document(std::uint64_t pages = 3) {
        document::Document doc;
        doc.annotation_row_counts = utils::SegmentsTree(pages);
        doc.annotation_counts = utils::SegmentsTree(pages);
        return app.world().insert_resource(std::move(doc));
    }
    document::Document& document() { return app.world().resource_mut<document::Document>(); }
    void close_document() { (void)app.world().remove_resource<document::Document>(); }

    // The GUI input of the next frame.
    void gui_input(const gui::GuiInputEvent& event) {
        gui::feed_input(context().io(), std::span<const gui::GuiInputEvent>(&event, 1));
    }
    // Escape pressed for the next frame, for both the GUI and the framework's keyboard state.
    void press_escape() {
        keys().press(shell::KeyCode::Escape);
        gui_input(gui::KeyChanged{ImGuiKey_Escape, true});
    }

    // One frame: the GUI frame open around the app's update (with the scale asked for last frame);
    // key edges end with it.
    void frame() {
        context().set_scale(app.world().resource<gui::GuiScale>().factor);  // as begin_gui_frame does
        context().begin_frame(width, height, step);
        app.update();
        context().end_frame();
        if (keys().pressed(shell::KeyCode::Escape)) {
            keys().release(shell::KeyCode::Escape);
            gui_input(gui::KeyChanged{ImGuiKey_Escape, false});
        }
        keys().clear();
    }

    // The width of a panel window drawn last frame, by its fixed id; 0 when it was not drawn.
    float panel_width(const char* fixed_id) {
        context().make_current();
        ImGuiWindow* window = ImGui::FindWindowByName(fixed_id);
        return window != nullptr && window->Active ? window->Size.x : 0.0F;
    }
};

}  // namespace qx::core::testing
