#include "document/document_plugin.hpp"

#include "document/document_update.hpp"
#include "document/post_update.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/system.hpp"

namespace qx::core::document {

void DocumentPlugin::build(engine::App& app) {
    app.init_resource<gpu_assets::OpaqueRends<gpu_assets::Opaque>>();
    app.init_resource<gpu_assets::TransparentRends>();
    app.init_resource<gpu_assets::OpaqueRends<gpu_assets::Highlight>>();
    app.add_systems(engine::Update{}, engine::system(document_update).run_if(engine::resource_exists<Document>));
    // Before the stores publish the frame's events, so its asset changes reach the render world
    // in the same frame.
    app.add_systems(engine::PostUpdate{}, engine::system(document_post_update)
                                              .run_if(engine::resource_exists<Document>)
                                              .before_set<engine::AssetEvents>());
}

}  // namespace qx::core::document
