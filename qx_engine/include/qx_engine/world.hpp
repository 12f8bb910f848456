#pragma once
// The world: resources (singletons with change ticks), entities and their components.
//
// Usage rules: a world belongs to the thread that made it (its main thread). Resources inserted
// as main-thread-only panic when touched from another thread. Every mutation through the world
// or through a system parameter stamps the resource with a fresh change tick; a system compares
// those ticks with the tick of its previous run (see system_param.hpp).
//
// Index: [Ticks and entities] [Component storage] [World]

#include "qx_base/panic.hpp"
#include "qx_engine/type_key.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx::engine {

// ---- [Ticks and entities] ----------------------------------------------------------------------

using Tick = std::uint64_t;  // grows by one per system run and per direct world mutation

struct ChangeTicks {
    Tick added = 0;    // tick of the insertion
    Tick changed = 0;  // tick of the last mutable access (or insertion)
};

struct Entity {
    std::uint32_t index = 0;       // slot in the world's entity table
    std::uint32_t generation = 0;  // bumped when the slot is freed, so stale ids stay invalid
    friend bool operator==(Entity, Entity) = default;
};

// ---- [Component storage] -----------------------------------------------------------------------

class ComponentStoreBase {
public:
    virtual ~ComponentStoreBase() = default;
    virtual void erase(Entity entity) = 0;                            // no-op when absent
    [[nodiscard]] virtual bool contains(Entity entity) const = 0;     //
    [[nodiscard]] virtual const std::vector<Entity>& entities() const = 0;  // dense order
};

// A sparse set: dense components beside their entities, a sparse index by entity slot.
template <class T>
class ComponentStore final : public ComponentStoreBase {
public:
    T& insert(Entity entity, T value) {
        if (T* existing = get(entity)) {
            *existing = std::move(value);
            return *existing;
        }
        if (sparse_.size() <= entity.index) sparse_.resize(entity.index + 1, NONE);
        sparse_[entity.index] = static_cast<std::uint32_t>(dense_.size());
        dense_.push_back(std::move(value));
        owners_.push_back(entity);
        return dense_.back();
    }
    T* get(Entity entity) {
        if (entity.index >= sparse_.size() || sparse_[entity.index] == NONE) return nullptr;
        const auto slot = sparse_[entity.index];
        return owners_[slot] == entity ? &dense_[slot] : nullptr;
    }
    std::optional<T> take(Entity entity) {
        T* value = get(entity);
        if (!value) return std::nullopt;
        std::optional<T> out(std::move(*value));
        erase(entity);
        return out;
    }
    void erase(Entity entity) override {
        if (!get(entity)) return;
        const auto slot = sparse_[entity.index];
        const auto last = static_cast<std::uint32_t>(dense_.size() - 1);
        if (slot != last) {
            dense_[slot] = std::move(dense_[last]);
            owners_[slot] = owners_[last];
            sparse_[owners_[slot].index] = slot;
        }
        dense_.pop_back();
        owners_.pop_back();
        sparse_[entity.index] = NONE;
    }
    [[nodiscard]] bool contains(Entity entity) const override {
        return entity.index < sparse_.size() && sparse_[entity.index] != NONE &&
               owners_[sparse_[entity.index]] == entity;
    }
    [[nodiscard]] const std::vector<Entity>& entities() const override { return owners_; }

private:
    static constexpr std::uint32_t NONE = UINT32_MAX;
    std::vector<T> dense_;
    std::vector<Entity> owners_;
    std::vector<std::uint32_t> sparse_;
};

// ---- [World] -----------------------------------------------------------------------------------

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Resources --------------------------------------------------------------------------------
    template <class T>
    T& insert_resource(T value);                    // inserts or replaces; marks added+changed
    template <class T>
    T& init_resource();                             // default-constructs T unless present
    template <class T>
    T& insert_main_thread_resource(T value);        // like insert; usable on the main thread only
    template <class T>
    T& init_main_thread_resource();                 //
    template <class T>
    std::optional<T> remove_resource();             // the value, or nothing when absent
    template <class T>
    [[nodiscard]] bool contains_resource() const;   //
    template <class T>
    const T& resource() const;                      // panics when absent
    template <class T>
    T& resource_mut();                              // panics when absent; marks changed
    template <class T>
    const T* get_resource() const;                  // null when absent
    template <class T>
    T* get_resource_mut();                          // null when absent; marks changed
    template <class T>
    std::optional<ChangeTicks> resource_ticks() const;  // nothing when absent

    // Entities and components ------------------------------------------------------------------
    template <class... Cs>
    Entity spawn(Cs... components);                 // a new entity with these components
    bool despawn(Entity entity);                    // false when it was not alive
    [[nodiscard]] bool is_alive(Entity entity) const;
    [[nodiscard]] std::size_t entity_count() const;  // alive entities
    template <class T>
    T& insert(Entity entity, T component);          // panics when the entity is not alive
    template <class T>
    std::optional<T> remove(Entity entity);         // the component, or nothing
    template <class T>
    T* get(Entity entity);                          // null when absent
    template <class T>
    [[nodiscard]] bool has(Entity entity) const;
    template <class T>
    ComponentStore<T>* store();                     // null until a T was first inserted
    [[nodiscard]] const std::vector<Entity>& alive_entities() const;  // unordered

    // Change ticks and threads -----------------------------------------------------------------
    [[nodiscard]] Tick change_tick() const { return change_tick_; }  // the latest tick handed out
    Tick increment_change_tick() { return ++change_tick_; }           // a fresh tick
    [[nodiscard]] bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }
    // Changes whenever a resource type is added or removed (entries of the others stay put).
    [[nodiscard]] std::uint64_t resource_layout() const { return resource_layout_; }

    // Type-erased resource access used by system parameters (prefer the templates above).
    struct ResourceEntry {
        std::unique_ptr<void, void (*)(void*)> value{nullptr, nullptr};
        ChangeTicks ticks;
        bool main_thread_only = false;
        std::string_view name;
    };
    ResourceEntry* find_resource(TypeKey key, std::string_view name);  // checks the thread

private:
    template <class T>
    T& put_resource(T value, bool main_thread_only);
    Entity allocate_entity();

    std::unordered_map<TypeKey, ResourceEntry> resources_;
    std::unordered_map<TypeKey, std::unique_ptr<ComponentStoreBase>> stores_;
    std::vector<std::uint32_t> generations_;  // per entity slot
    std::vector<std::uint32_t> free_slots_;
    std::vector<Entity> alive_;                 // dense list of alive entities
    std::vector<std::uint32_t> alive_position_;  // per slot: position in alive_
    Tick change_tick_ = 1;
    std::uint64_t resource_layout_ = 0;
    std::thread::id main_thread_;
};

// ---- template definitions ----------------------------------------------------------------------

template <class T>
T& World::put_resource(T value, bool main_thread_only) {
    const Tick tick = increment_change_tick();
    auto [it, added] = resources_.try_emplace(type_key<T>());
    if (added) ++resource_layout_;
    auto& entry = it->second;
    QX_ASSERT(!entry.main_thread_only || is_main_thread(),
              "main-thread resource {} replaced from another thread", type_name<T>());
    entry.value = {new T(std::move(value)), [](void* p) { delete static_cast<T*>(p); }};
    entry.ticks = {tick, tick};
    entry.main_thread_only = main_thread_only;
    entry.name = type_name<T>();
    return *static_cast<T*>(entry.value.get());
}

template <class T>
T& World::insert_resource(T value) {
    return put_resource(std::move(value), false);
}

template <class T>
T& World::init_resource() {
    if (T* existing = get_resource_mut<T>()) return *existing;
    return put_resource(T{}, false);
}

template <class T>
T& World::insert_main_thread_resource(T value) {
    return put_resource(std::move(value), true);
}

template <class T>
T& World::init_main_thread_resource() {
    if (T* existing = get_resource_mut<T>()) return *existing;
    return put_resource(T{}, true);
}

template <class T>
std::optional<T> World::remove_resource() {
    auto it = resources_.find(type_key<T>());
    if (it == resources_.end()) return std::nullopt;
    QX_ASSERT(!it->second.main_thread_only || is_main_thread(),
              "main-thread resource {} removed from another thread", type_name<T>());
    std::optional<T> out(std::move(*static_cast<T*>(it->second.value.get())));
    resources_.erase(it);
    ++resource_layout_;
    return out;
}

template <class T>
bool World::contains_resource() const {
    return resources_.contains(type_key<T>());
}

template <class T>
const T* World::get_resource() const {
    auto* entry = const_cast<World*>(this)->find_resource(type_key<T>(), type_name<T>());
    return entry ? static_cast<const T*>(entry->value.get()) : nullptr;
}

template <class T>
T* World::get_resource_mut() {
    auto* entry = find_resource(type_key<T>(), type_name<T>());
    if (!entry) return nullptr;
    entry->ticks.changed = increment_change_tick();
    return static_cast<T*>(entry->value.get());
}

template <class T>
const T& World::resource() const {
    const T* value = get_resource<T>();
    QX_ASSERT(value, "resource {} does not exist", type_name<T>());
    return *value;
}

template <class T>
T& World::resource_mut() {
    T* value = get_resource_mut<T>();
    QX_ASSERT(value, "resource {} does not exist", type_name<T>());
    return *value;
}

template <class T>
std::optional<ChangeTicks> World::resource_ticks() const {
    auto it = resources_.find(type_key<T>());
    if (it == resources_.end()) return std::nullopt;
    return it->second.ticks;
}

template <class... Cs>
Entity World::spawn(Cs... components) {
    const Entity entity = allocate_entity();
    (insert(entity, std::move(components)), ...);
    return entity;
}

template <class T>
ComponentStore<T>* World::store() {
    auto it = stores_.find(type_key<T>());
    return it == stores_.end() ? nullptr : static_cast<ComponentStore<T>*>(it->second.get());
}

template <class T>
T& World::insert(Entity entity, T component) {
    QX_ASSERT(is_alive(entity), "component {} inserted on a dead entity {}v{}", type_name<T>(),
              entity.index, entity.generation);
    auto& base = stores_[type_key<T>()];
    if (!base) base = std::make_unique<ComponentStore<T>>();
    return static_cast<ComponentStore<T>&>(*base).insert(entity, std::move(component));
}

template <class T>
std::optional<T> World::remove(Entity entity) {
    auto* s = store<T>();
    return s ? s->take(entity) : std::nullopt;
}

template <class T>
T* World::get(Entity entity) {
    auto* s = store<T>();
    return s ? s->get(entity) : nullptr;
}

template <class T>
bool World::has(Entity entity) const {
    auto it = stores_.find(type_key<T>());
    return it != stores_.end() && it->second->contains(entity);
}

}  // namespace qx::engine
