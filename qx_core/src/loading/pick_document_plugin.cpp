/*
 * Two more sources of the LoadDocument action: a file dialog and files dropped on the window. A
 * PickDocument action opens the dialog, whose slot is given a way to wake the event loop;
 * load_picked_document polls that slot in Update and forwards a picked path. Drops skip the dialog
 * and are forwarded directly.
 */
#include "loading/pick_document_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "loading/file_drag_and_drop_plugin.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_shell/window/event_loop.hpp"

#include <utility>
#include <variant>

namespace qx::core::loading {

void handle_pick_document(engine::ResMut<utils::Action<PickDocument>> action, engine::ResMut<PickDocumentDialog> dialog) {
    if (!action->take()) return;
    (void)utils::open_file_dialog(*dialog->slot, utils::FileDialogRequest::open(utils::document_filters()));
}

void load_picked_document(engine::ResMut<PickDocumentDialog> dialog, engine::ResMut<utils::Action<LoadDocument>> load) {
    utils::FileDialogPoll poll = utils::poll_file_dialog(*dialog->slot);
    // A poll that brings no picked file sends nothing, so this can run on every update.
    if (auto* picked = std::get_if<utils::FileDialogPicked>(&poll)) load->send(LoadDocument{std::move(picked->path)});
}

void PickDocumentPlugin::build(engine::App& app) {
    utils::init_action<PickDocument>(app);
    utils::init_action<LoadDocument>(app);
    const auto* proxy = app.world().get_resource<shell::EventLoopProxy>();
    // The proxy has to be a resource before this plugin is built, as the dialog slot keeps a copy
    // for waking.
    if (proxy == nullptr) QX_PANIC("Requested resource qx::shell::EventLoopProxy does not exist");
    app.insert_resource(PickDocumentDialog{
        std::make_unique<utils::FileDialogSlot>([proxy = *proxy] { (void)proxy.send_wake(); })});
    app.add_systems(app::HandleActions{}, handle_pick_document).add_systems(engine::Update{}, load_picked_document);
}

void handle_file_drag_and_drop(engine::EventReader<shell::FileDragAndDrop> drops,
                               engine::ResMut<utils::Action<LoadDocument>> load) {
    // Of several drops read in one run only the last is loaded.
    const shell::FileDragAndDrop* last = nullptr;
    for (const shell::FileDragAndDrop& drop : drops.read()) last = &drop;
    if (last != nullptr) load->send(LoadDocument{last->path});
}

void FileDragAndDropPlugin::build(engine::App& app) {
    utils::init_action<LoadDocument>(app);
    app.add_event<shell::FileDragAndDrop>();
    app.add_systems(engine::Update{}, handle_file_drag_and_drop);
}

}  // namespace qx::core::loading
