/*
 * Has the render world's RenderEntities resource despawn what has gone stale, judged against the
 * main world.
 */
#include "render/extract.hpp"

namespace qx::engine {

void sync_render_entities(World& render_world) {
    const World& main = *render_world.resource<MainWorld>().world;
    render_world.init_resource<RenderEntities>().despawn_stale(render_world, main);
}

}  // namespace qx::engine
