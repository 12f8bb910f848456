#pragma once
// Deferred world changes. A system records them through its `Commands` parameter; the schedule
// applies every system's queue, in system order, after its last system has run.

#include "qx_engine/world.hpp"

#include <functional>
#include <vector>

namespace qx::engine {

class CommandQueue {
public:
    void push(std::move_only_function<void(World&)> command) { commands_.push_back(std::move(command)); }
    void apply(World& world);  // runs the commands in order, then empties the queue
    [[nodiscard]] bool empty() const { return commands_.empty(); }

private:
    std::vector<std::move_only_function<void(World&)>> commands_;
};

class Commands {
public:
    Commands(World& world, CommandQueue& queue) : world_(&world), queue_(&queue) {}

    // The entity id is reserved at once; its components arrive when the queue is applied.
    template <class... Cs>
    Entity spawn(Cs... components) {
        const Entity entity = world_->spawn();
        queue_->push([entity, ... cs = std::move(components)](World& w) mutable {
            if (w.is_alive(entity)) (w.insert(entity, std::move(cs)), ...);
        });
        return entity;
    }
    template <class T>
    void insert(Entity entity, T component) {  // skipped when the entity is gone by then
        queue_->push([entity, c = std::move(component)](World& w) mutable {
            if (w.is_alive(entity)) w.insert(entity, std::move(c));
        });
    }
    template <class T>
    void remove(Entity entity) {
        queue_->push([entity](World& w) { w.remove<T>(entity); });
    }
    void despawn(Entity entity) {
        queue_->push([entity](World& w) { w.despawn(entity); });
    }
    template <class T>
    void insert_resource(T value) {
        queue_->push([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    template <class T>
    void init_resource() {
        queue_->push([](World& w) { w.init_resource<T>(); });
    }
    template <class T>
    void remove_resource() {
        queue_->push([](World& w) { w.remove_resource<T>(); });
    }
    void add(std::move_only_function<void(World&)> command) { queue_->push(std::move(command)); }

private:
    World* world_;
    CommandQueue* queue_;
};

}  // namespace qx::engine
