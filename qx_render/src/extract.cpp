/*
 * Runs the RenderEntities stale pass against the main world, which is reachable only while
 * MainWorld is inserted.
 */
#include "qx_render/extract.hpp"

namespace qx::render {

void sync_render_entities(engine::World& render_world) {
    const engine::World& main = *render_world.resource<MainWorld>().world;
    render_world.init_resource<RenderEntities>().despawn_stale(render_world, main);
}

}  // namespace qx::render
