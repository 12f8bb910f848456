#pragma once
// The open-document dialog: Action<PickDocument> opens it (a request while it is open is
// dropped), and the path picked becomes Action<LoadDocument> in the frame its answer arrives.
//
// The plugin reads the window shell's EventLoopProxy when it is built (the program stops when the
// window plugin has not added it).

#include "loading/load_request.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/system_param.hpp"
#include "utils/action.hpp"
#include "utils/file_dialog.hpp"

#include <memory>

namespace qx::core::loading {

struct PickDocumentDialog {
    std::unique_ptr<utils::FileDialogSlot> slot;
};

void handle_pick_document(engine::ResMut<utils::Action<PickDocument>> action, engine::ResMut<PickDocumentDialog> dialog);
void load_picked_document(engine::ResMut<PickDocumentDialog> dialog, engine::ResMut<utils::Action<LoadDocument>> load);

struct PickDocumentPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::loading
