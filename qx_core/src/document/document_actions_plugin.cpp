/*
 * Connects the four document commands to the app, creating the Action resources that
 * handle_actions takes as parameters.
 */
#include "document/document_actions_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "document/document_actions.hpp"
#include "qx_engine/system.hpp"

namespace qx::core::document {

void DocumentActionsPlugin::build(engine::App& app) {
    utils::init_action<ToggleAnnotationsVisibility>(app);
    utils::init_action<SelectAllText>(app);
    utils::init_action<CopySelectedText>(app);
    utils::init_action<CopyRawSelectedText>(app);
    // handle_actions needs a Document to refer to, hence the run condition.
    app.add_systems(app::HandleActions{}, engine::system(handle_actions).run_if(engine::resource_exists<Document>));
}

}  // namespace qx::core::document
