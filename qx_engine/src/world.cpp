/*
 * Hands out entity handles, tracks which are alive and looks up resources. A handle is a slot
 * index plus a generation, which rises at despawn so that old handles stop matching. Live entities
 * sit packed in alive_, and alive_position_ maps each slot to its place there.
 */
#include "qx_engine/world.hpp"

namespace qx::engine {

World::World() : main_thread_(std::this_thread::get_id()) {}

World::~World() = default;

World::ResourceEntry* World::find_resource(TypeKey key, std::string_view name) {
    auto it = resources_.find(key);
    if (it == resources_.end()) return nullptr;
    QX_ASSERT(!it->second.main_thread_only || is_main_thread(),
              "main-thread resource {} accessed from another thread", name);
    return &it->second;
}

Entity World::allocate_entity() {
    std::uint32_t index;
    if (!free_slots_.empty()) {
        index = free_slots_.back();
        free_slots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(generations_.size());
        generations_.push_back(0);
        alive_position_.push_back(0);
    }
    // If {3, 0} was despawned, slot 3 comes back as {3, 1}.
    const Entity entity{index, generations_[index]};
    alive_position_[index] = static_cast<std::uint32_t>(alive_.size());
    alive_.push_back(entity);
    return entity;
}

bool World::is_alive(Entity entity) const {
    // The generation alone is not enough: a free slot already carries the number its next handle
    // will get, so the entity must also be found in alive_.
    return entity.index < generations_.size() && generations_[entity.index] == entity.generation &&
           alive_position_[entity.index] < alive_.size() &&
           alive_[alive_position_[entity.index]] == entity;
}

bool World::despawn(Entity entity) {
    if (!is_alive(entity)) return false;
    for (auto& [key, store] : stores_) store->erase(entity);
    const auto position = alive_position_[entity.index];
    // The last entity fills the gap, so the order of alive_ changes. If the despawned entity is
    // itself last, these writes change nothing.
    alive_[position] = alive_.back();
    alive_position_[alive_[position].index] = position;
    alive_.pop_back();
    ++generations_[entity.index];
    free_slots_.push_back(entity.index);
    return true;
}

std::size_t World::entity_count() const { return alive_.size(); }

const std::vector<Entity>& World::alive_entities() const { return alive_; }

}  // namespace qx::engine
