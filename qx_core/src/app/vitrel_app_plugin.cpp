/*
 * Assembles the application by storing the frame's schedule order as a resource and then adding
 * the feature plugins one after another. The program's own two schedules sit between Update and
 * PostUpdate, so the handlers of pending actions run after the interface systems and still within
 * the same frame.
 */
#include "app/vitrel_app_plugin.hpp"

#include "app/app_window_plugin.hpp"
#include "document/document_actions_plugin.hpp"
#include "document/document_plugin.hpp"
#include "document/location_history_plugin.hpp"
#include "input/camera_plugin.hpp"
#include "input/keybinding_plugin.hpp"
#include "input/mouse_plugin.hpp"
#include "loading/file_drag_and_drop_plugin.hpp"
#include "loading/loader_plugin.hpp"
#include "loading/pick_document_plugin.hpp"
#include "settings/app_settings_plugin.hpp"
#include "settings/recent_files_plugin.hpp"
#include "ui/ui_plugin.hpp"

namespace qx::core::app {

engine::MainScheduleOrder vitrel_schedule_order() {
    using namespace engine;
    MainScheduleOrder order;
    // The position in the list is the order within a frame. PostUpdate has to follow UiSchedule
    // and HandleActions, because set_window_update_mode runs there and reads, then clears, the
    // frame requests that systems of those schedules may have made.
    order.set_labels(schedule_labels<First, PreUpdate, Update, UiSchedule, HandleActions, PostUpdate, Last>());
    order.set_startup_labels(schedule_labels<PreStartup, Startup, PostStartup>());
    return order;
}

void VitrelAppPlugin::build(engine::App& app) {
    app.insert_resource(vitrel_schedule_order());
    app.add_plugins(settings::AppSettingsPlugin{})
        .add_plugins(settings::RecentFilesPlugin{})
        .add_plugins(input::KeybindingPlugin{})
        .add_plugins(loading::FileDragAndDropPlugin{})
        .add_plugins(loading::PickDocumentPlugin{})
        .add_plugins(loading::LoaderPlugin{})
        .add_plugins(document::DocumentPlugin{})
        .add_plugins(document::LocationHistoryPlugin{})
        .add_plugins(input::MousePlugin{})
        .add_plugins(document::DocumentActionsPlugin{})
        .add_plugins(ui::UiPlugin{})
        .add_plugins(input::CameraPlugin{})
        .add_plugins(app::AppWindowPlugin{});
}

}  // namespace qx::core::app
