/*
 * Puts the program together: it fixes the order of the schedules in a frame and adds one plugin
 * for each feature. Commands given earlier in a frame are carried out in HandleActions, and work
 * in PostUpdate, such as saving the window placement, then sees their effect.
 */
#include "plugins/vitrel_app/vitrel_app_plugin.hpp"

#include "plugins/vitrel_app/camera/camera_plugin.hpp"
#include "plugins/vitrel_app/document/document_plugin.hpp"
#include "plugins/vitrel_app/document_actions/document_actions_plugin.hpp"
#include "plugins/vitrel_app/file_drag_and_drop/file_drag_and_drop_plugin.hpp"
#include "plugins/vitrel_app/keybinding/keybinding_plugin.hpp"
#include "plugins/vitrel_app/load_document/loader_plugin.hpp"
#include "plugins/vitrel_app/location_history/location_history_plugin.hpp"
#include "plugins/vitrel_app/mouse/mouse_plugin.hpp"
#include "plugins/vitrel_app/pick_document/pick_document_plugin.hpp"
#include "plugins/vitrel_app/recent_files/recent_files_plugin.hpp"
#include "plugins/vitrel_app/settings/app_settings_plugin.hpp"
#include "plugins/vitrel_app/ui/ui_plugin.hpp"
#include "plugins/vitrel_app/window/app_window_plugin.hpp"

namespace qx::core::vitrel_app {

engine::MainScheduleOrder vitrel_schedule_order() {
    using namespace engine;
    MainScheduleOrder order;
    // HandleActions must stay between UiSchedule and PostUpdate. Moved ahead of UiSchedule, it
    // would take a command given in the GUI one frame late, and handle_fullscreen would check
    // Escape against the previous frame's input mask.
    order.set_labels(schedule_labels<First, PreUpdate, Update, UiSchedule, HandleActions, PostUpdate, Last>());
    order.set_startup_labels(schedule_labels<PreStartup, Startup, PostStartup>());
    return order;
}

void VitrelAppPlugin::build(engine::App& app) {
    // The order goes in first, so it is in place when the plugins add their systems to these
    // schedules.
    app.insert_resource(vitrel_schedule_order());
    app.add_plugins(settings::AppSettingsPlugin{})
        .add_plugins(recent_files::RecentFilesPlugin{})
        .add_plugins(keybinding::KeybindingPlugin{})
        .add_plugins(file_drag_and_drop::FileDragAndDropPlugin{})
        .add_plugins(pick_document::PickDocumentPlugin{})
        .add_plugins(load_document::LoaderPlugin{})
        .add_plugins(document::DocumentPlugin{})
        .add_plugins(location_history::LocationHistoryPlugin{})
        .add_plugins(mouse::MousePlugin{})
        .add_plugins(document_actions::DocumentActionsPlugin{})
        .add_plugins(ui::UiPlugin{})
        .add_plugins(camera::CameraPlugin{})
        .add_plugins(window::AppWindowPlugin{});
}

}  // namespace qx::core::vitrel_app
