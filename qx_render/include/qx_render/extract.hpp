#pragma once
// Extraction: copying what the render world needs from the main world, once per frame.
//
//   render.add_systems(ExtractSchedule{}, extract_component<Camera>);   // component copies
//   render.add_systems(ExtractSchedule{}, extract_resource<ClearColor>); // resource copies
//
// Main-to-render entity links: `RenderEntities` (render world) maps each main entity that had
// something extracted to its render entity, which carries `MainEntity`. A render entity whose
// main entity is gone is despawned at the start of the next extraction (`sync_render_entities`,
// added by the render plugin). A component copy disappears from the render entity in the first
// extraction in which the main entity no longer has the component.

#include "qx_engine/query.hpp"
#include "qx_engine/world.hpp"
#include "qx_render/render_app.hpp"

#include <unordered_map>
#include <unordered_set>

namespace qx::render {

struct MainEntity {  // on a render entity: the main entity it mirrors
    engine::Entity entity;
};

inline std::uint64_t entity_bits(engine::Entity e) { return (std::uint64_t{e.generation} << 32) | e.index; }

class RenderEntities {
public:
    engine::Entity get_or_spawn(engine::World& render_world, engine::Entity main_entity) {
        auto [it, added] = links_.try_emplace(entity_bits(main_entity));
        if (added || !render_world.is_alive(it->second)) it->second = render_world.spawn(MainEntity{main_entity});
        return it->second;
    }
    [[nodiscard]] std::optional<engine::Entity> get(engine::Entity main_entity) const {
        auto it = links_.find(entity_bits(main_entity));
        if (it == links_.end()) return std::nullopt;
        return it->second;
    }
    // Despawns the render entities of main entities that are gone.
    void despawn_stale(engine::World& render_world, const engine::World& main_world) {
        for (auto it = links_.begin(); it != links_.end();) {
            const engine::Entity main{static_cast<std::uint32_t>(it->first), static_cast<std::uint32_t>(it->first >> 32)};
            if (main_world.is_alive(main)) {
                ++it;
                continue;
            }
            render_world.despawn(it->second);
            it = links_.erase(it);
        }
    }

private:
    std::unordered_map<std::uint64_t, engine::Entity> links_;
};

void sync_render_entities(engine::World& render_world);

// Copies of C on the render entities of the main entities that have C.
template <class C>
struct ExtractedComponentOwners {
    std::unordered_set<std::uint64_t> render_entities;  // holding a copy of C
};

template <class C>
void extract_component(engine::World& render_world) {
    engine::World& main = *render_world.resource<MainWorld>().world;
    auto& links = render_world.init_resource<RenderEntities>();
    auto& owners = render_world.init_resource<ExtractedComponentOwners<C>>();
    std::unordered_set<std::uint64_t> now;
    for (auto [entity, component] : engine::Query<engine::Entity, const C&>(main)) {
        const engine::Entity target = links.get_or_spawn(render_world, entity);
        render_world.insert(target, component);
        now.insert(entity_bits(target));
    }
    for (std::uint64_t bits : owners.render_entities) {
        if (now.contains(bits)) continue;
        const engine::Entity gone{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
        if (render_world.is_alive(gone)) render_world.remove<C>(gone);
    }
    owners.render_entities = std::move(now);
}

// The render world's copy of resource R; removed when the main world has none.
template <class R>
void extract_resource(engine::World& render_world) {
    engine::World& main = *render_world.resource<MainWorld>().world;
    if (const R* value = main.get_resource<R>()) {
        render_world.insert_resource(*value);
    } else if (render_world.contains_resource<R>()) {
        render_world.remove_resource<R>();
    }
}

}  // namespace qx::render
