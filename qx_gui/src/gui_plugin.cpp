/*
 * Wraps each update in one ImGui frame: begin_gui_frame opens it in PreUpdate after input was
 * gathered, and end_gui_frame closes it in the finish_in schedule and publishes the draw data
 * through Gui. The window and render connections are made only if their resources exist, so the
 * GUI also runs without them.
 */
#include "qx_gui/gui_plugin.hpp"

#include "gui_render_node.hpp"
#include "gui_window.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/window/sdl_event_listeners.hpp"

namespace qx::gui {

void GuiPlugin::build(engine::App& app) {
    Gui gui;
    gui.context = std::make_unique<GuiContext>(std::move(fonts), default_family, default_points);
    use_sdl_clipboard(gui.context->io(), *gui.clipboard);
    app.insert_main_thread_resource(std::move(gui))
        .init_resource<GuiInputQueue>()
        .init_resource<GuiDisplay>()
        .init_resource<GuiScale>()
        .add_systems(engine::PreUpdate{}, engine::system(begin_gui_frame).after_set<shell::InputSystems>());
    app.schedule(finish_in).add_systems(end_gui_frame);
}

void GuiPlugin::finish(engine::App& app) {
    if (app.world().contains_resource<shell::SdlEventListeners>()) {
        connect_gui_to_window_shell(app);
    }
    if (app.world().contains_resource<render::RenderDevice>()) {
        connect_gui_to_render_world(app, finish_in);
    }
}

void begin_gui_frame(engine::MainThread, engine::ResMut<Gui> gui, engine::ResMut<GuiInputQueue> input,
                     engine::Res<GuiDisplay> display, engine::Res<GuiScale> scale, std::optional<engine::Res<engine::Time>> time) {
    GuiContext& context = *gui->context;
    if (context.in_frame()) {
        context.end_frame();  // a frame whose end schedule did not run (it never should)
    }
    context.set_scale(scale->factor);
    // Input goes in before begin_frame, which looks at ImGui's event queue to restart its settling
    // count and then lets NewFrame consume it. Clearing the list keeps events from being fed
    // twice.
    feed_input(context.io(), input->events);
    input->events.clear();
    const double step = time ? (*time)->delta_seconds() : 0.0;
    // ImGui's draw data is valid only until the next NewFrame, so the pointer is dropped before
    // begin_frame and stays null until end_gui_frame.
    gui->draw_data = nullptr;
    context.io().DisplayFramebufferScale = ImVec2(display->framebuffer_scale, display->framebuffer_scale);
    context.begin_frame(display->width, display->height, static_cast<float>(step));
}

void end_gui_frame(engine::MainThread, engine::ResMut<Gui> gui) {
    GuiContext& context = *gui->context;
    if (!context.in_frame()) {
        return;
    }
    gui->draw_data = &context.end_frame();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        gui->cursors->show(context.cursor());
    }
}

}  // namespace qx::gui
