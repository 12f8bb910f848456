#include "document/document_plugin.hpp"

#include "document/document_update.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/system.hpp"

namespace qx::core::document {

void DocumentPlugin::build(engine::App& app) {
    app.add_systems(engine::Update{}, engine::system(document_update).run_if(engine::resource_exists<Document>));
}

}  // namespace qx::core::document
