#pragma once
// Documents dropped on the window: of the files dropped since the last frame, the last one becomes
// Action<LoadDocument>.

#include "loading/load_request.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_shell/input/input_events.hpp"
#include "utils/action.hpp"

namespace qx::core::loading {

void handle_file_drag_and_drop(engine::EventReader<shell::FileDragAndDrop> drops,
                               engine::ResMut<utils::Action<LoadDocument>> load);

struct FileDragAndDropPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::loading
