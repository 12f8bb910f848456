/*
 * Gathers what the toolbar needs from the world into a ToolbarContext and draws the toolbar with
 * it. The context is rebuilt on each call and holds borrowed pointers and references, so it must
 * not outlive the call. Optional resources are fetched as pointers and may be null, which the
 * drawing code checks; the settings are taken by reference and have no such fallback. The log-file
 * callback is the exception to borrowing: it carries its own copies, because its work may finish
 * later.
 */
#include "ui/toolbar/toolbar_panel.hpp"

#include "qx_engine/query.hpp"
#include "qx_shell/window/window.hpp"
#include "ui/toolbar/toolbar.hpp"

namespace qx::core::ui {

namespace {

// The caller names the action type, as in `slot<JumpToPage>(world)`; null means the world has no
// such slot, and `send_action` then drops the command.
template <class T>
utils::Action<T>* slot(engine::World& world) {
    return world.get_resource_mut<utils::Action<T>>();
}

float window_scale_factor(engine::World& world) {
    engine::Query<const shell::Window&, engine::With<shell::PrimaryWindow>> windows(world);
    // Without a single primary window the factor falls back to 1, so drawing goes on.
    auto window = windows.single();
    return window ? std::get<0>(*window).resolution.scale_factor : 1.0F;
}

}  // namespace

void world_toolbar_panel_ui(engine::World& world, UiState& state, render::Transform& transform,
                            const render::OrthographicProjection& projection, VitrelCameraEffects& effects,
                            std::array<std::uint32_t, 2> view_size) {
    const render::Viewport physical{.width = view_size[0], .height = view_size[1]};
    // Designated initialisers must follow the members' declaration order. The reference members
    // (`state`, `settings`, the camera's `transform` and `effects`) cannot be left out.
    ToolbarContext context{
        .state = state,
        .settings = world.resource<settings::AppSettings>(),
        .camera = ToolbarCamera{.scale = projection.scale,
                                .viewport = input::logical_viewport(physical, window_scale_factor(world)),
                                .view_size = view_size,
                                .transform = transform,
                                .effects = effects},
        .mouse_mode = world.get_resource_mut<input::ActiveMouseMode>(),
        .actions = ToolbarActions{.jump_to_page = slot<JumpToPage>(world),
                                  .save_location = slot<SavePageLocationInHistory>(world),
                                  .jump_backward = slot<document::JumpBackward>(world),
                                  .jump_forward = slot<document::JumpForward>(world),
                                  .fit_page = slot<input::FitPage>(world),
                                  .fill_page = slot<input::FillPage>(world),
                                  .center_horizontally = slot<input::CenterHorizontally>(world),
                                  .center_vertically = slot<input::CenterVertically>(world),
                                  .zoom = slot<input::ZoomCamera>(world),
                                  .set_zoom = slot<input::SetCameraZoom>(world),
                                  .rotate = slot<input::RotateCamera>(world)},
        .menu = MainMenuCaptures{.pick_document = slot<loading::PickDocument>(world),
                                 .load_document = slot<loading::LoadDocument>(world),
                                 .recent_files = world.get_resource_mut<settings::RecentFiles>(),
                                 .log_path = &utils::log_file_path(),
                                 .show_log_file =
                                     [failure = state.log_file_failure,
                                      wake = state.screenshot.save_dialog.wake](std::filesystem::path path) {
                                         // Both lambdas hold copies of `failure` and `wake`, not a
                                         // reference to `state`, so they do not depend on this
                                         // frame's borrows. The text is stored before the wake is
                                         // sent, so the frame it causes can already show it; the
                                         // result of the wake is ignored.
                                         spawn_show_log_file(std::move(path), [failure, wake](std::string text) {
                                             failure->set(std::move(text));
                                             (void)wake.send_wake();
                                         });
                                     }},
        .document = world.get_resource_mut<document::Document>(),
        .layout = world.get_resource_mut<ToolbarLayout>(),
    };
    toolbar_panel_ui(context);
}

}  // namespace qx::core::ui
