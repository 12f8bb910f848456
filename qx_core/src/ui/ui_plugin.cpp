/*
 * Wires the user interface into the app's schedules and resources. Building the plugin fills in
 * the input mask and the action slots only where they are absent, so a value put there earlier
 * survives. UiState itself arrives at start-up from a system, because it copies the settings
 * resource.
 */
#include "ui/ui_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "qx_engine/main_schedule.hpp"
#include "ui/camera_commands.hpp"
#include "ui/gui_config.hpp"
#include "ui/main_window.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

namespace qx::core::ui {

void setup_ui_state(engine::Res<settings::AppSettings> settings,
                    std::optional<engine::Res<shell::EventLoopProxy>> proxy, engine::Commands commands) {
    UiState state;
    // A default time point is the clock's epoch, which would make the time elapsed before the
    // first frame look huge.
    state.last_frame_time = std::chrono::steady_clock::now();
    state.settings.saved_settings = *settings;
    // Without a proxy the dialog's wake keeps its default value.
    if (proxy) state.screenshot.save_dialog.wake = **proxy;
    commands.insert_resource(std::move(state));
}

void request_gui_frames(engine::MainThread, std::optional<engine::Res<gui::Gui>> gui,
                        std::optional<engine::ResMut<app::UpdateModeManager>> requests) {
    // The flag is only raised here, not cleared, so a short wait asked for elsewhere stays.
    if (gui && requests && (*gui)->context && (*gui)->context->wants_frame_soon()) (*requests)->short_wait = true;
}

void UiPlugin::build(engine::App& app) {
    if (!app.world().contains_resource<GuiInputMask>()) app.init_resource<GuiInputMask>();
    utils::init_action<ToggleRenderStats>(app);
    utils::init_action<ToggleToolbar>(app);
    utils::init_action<ToggleSettings>(app);
    utils::init_action<ToggleOutline>(app);
    utils::init_action<ToggleLayers>(app);
    utils::init_action<ToggleAnnotations>(app);
    utils::init_action<ShowFind>(app);
    utils::init_action<ShowScreenshot>(app);
    utils::init_action<JumpToPage>(app);
    utils::init_action<RevealAnnotation>(app);
    utils::init_action<ShowCopyContextMenu>(app);
    utils::init_action<FitLinkTarget>(app);
    utils::init_action<SavePageLocationInHistory>(app);
    app.add_systems(engine::Startup{}, configure_gui).add_systems(engine::Startup{}, setup_ui_state);
    // The framework brings camera targets up to date outside this schedule, so `ui` is alone.
    app.add_systems(app::UiSchedule{}, engine::system(ui).in_set<UiSystems>());
    // The order matters: a request raised after the mode is set would miss this frame's choice.
    app.add_systems(engine::PostUpdate{}, engine::system(request_gui_frames).before(app::set_window_update_mode));
}

}  // namespace qx::core::ui
