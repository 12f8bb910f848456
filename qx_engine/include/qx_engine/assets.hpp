#pragma once
// Asset stores: values shared by handle, with events for every change.
//
//   app.init_asset<Mesh>();                        // Assets<Mesh> and Events<AssetEvent<Mesh>>
//   Handle<Mesh> h = assets->add(mesh);            // strong: keeps the asset alive
//   const Mesh* m = assets->get(h);                // or by h.id()
//   Mesh* w = assets->get_mut(h.id());             // queues Modified
//
// Strong handles are reference counted and may be copied and dropped on any thread. When the
// last strong handle of an asset added with `add` goes, the store removes the asset in the next
// upkeep: Unused, then Removed. An asset taken out with `remove` while strong handles remain is
// reported Unused in the upkeep after its last handle goes (a new asset in the reused slot never
// is). Assets inserted by id (`insert`) are not counted: they stay until removed. The upkeep (in
// PostUpdate, set AssetEvents) publishes the queued events in order; a system that edits assets
// and wants its events in the same frame runs before AssetEvents.
// Index: [Ids and handles] [Events] [Assets<T>] [Plugin]

#include "qx_engine/app.hpp"
#include "qx_engine/system.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

namespace qx::engine {

// ---- [Ids and handles] -------------------------------------------------------------------------

template <class T>
struct AssetId {
    std::uint32_t index = 0;       // slot in the store
    std::uint32_t generation = 0;  // bumped when the slot is freed
    friend bool operator==(AssetId, AssetId) = default;
};

namespace detail {
// Where strong handles report their end; shared by the store and its handles.
struct DropQueue {
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dropped;  // guarded by mutex
};
struct StrongHandle {
    std::uint32_t index;
    std::uint32_t generation;
    std::shared_ptr<DropQueue> queue;
    ~StrongHandle() {
        std::lock_guard lock(queue->mutex);
        queue->dropped.emplace_back(index, generation);
    }
};
}  // namespace detail

template <class T>
class Handle {
public:
    Handle() = default;  // empty: refers to nothing
    [[nodiscard]] AssetId<T> id() const { return {inner_->index, inner_->generation}; }
    [[nodiscard]] bool valid() const { return inner_ != nullptr; }
    [[nodiscard]] long strong_count() const { return inner_.use_count(); }
    friend bool operator==(const Handle& a, const Handle& b) { return a.inner_ == b.inner_; }

private:
    template <class>
    friend class Assets;
    explicit Handle(std::shared_ptr<detail::StrongHandle> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<detail::StrongHandle> inner_;
};

// ---- [Events] ----------------------------------------------------------------------------------

template <class T>
struct AssetEvent {
    enum class Kind { Added, Modified, Removed, Unused };
    Kind kind;
    AssetId<T> id;
    friend bool operator==(const AssetEvent&, const AssetEvent&) = default;
};

struct AssetEvents {};  // system set: the stores' upkeep in PostUpdate

// ---- [Assets<T>] -------------------------------------------------------------------------------

template <class T>
class Assets {
public:
    using Event = AssetEvent<T>;

    Handle<T> add(T value) {  // a new asset with a strong handle; queues Added
        const auto id = allocate(std::move(value), true);
        auto inner = std::make_shared<detail::StrongHandle>(id.index, id.generation, drops_);
        slots_[id.index].handle = inner;
        return Handle<T>(std::move(inner));
    }
    AssetId<T> add_untracked(T value) { return allocate(std::move(value), false); }  // no handle
    bool insert(AssetId<T> id, T value) {  // replaces a live asset (Modified); false when stale
        if (!is_current(id)) return false;
        slots_[id.index].value = std::move(value);
        queued_.push_back({Event::Kind::Modified, id});
        return true;
    }
    const T* get(AssetId<T> id) const { return is_current(id) ? &*slots_[id.index].value : nullptr; }
    const T* get(const Handle<T>& h) const { return get(h.id()); }
    T* get_mut(AssetId<T> id) {  // queues Modified
        if (!is_current(id)) return nullptr;
        queued_.push_back({Event::Kind::Modified, id});
        return &*slots_[id.index].value;
    }
    T* get_mut(const Handle<T>& h) { return get_mut(h.id()); }
    std::optional<T> remove(AssetId<T> id) {  // queues Removed; handles then refer to nothing
        if (!is_current(id)) return std::nullopt;
        auto& slot = slots_[id.index];
        if (slot.tracked && !slot.handle.expired()) removed_with_handles_.insert(key_of(id));
        std::optional<T> out = std::move(slot.value);
        free_slot(id.index);
        queued_.push_back({Event::Kind::Removed, id});
        return out;
    }
    [[nodiscard]] bool contains(AssetId<T> id) const { return is_current(id); }
    [[nodiscard]] std::size_t len() const { return live_; }
    Handle<T> get_strong_handle(AssetId<T> id) {  // empty unless a strong handle is alive
        if (!is_current(id)) return {};
        auto inner = slots_[id.index].handle.lock();
        return inner ? Handle<T>(std::move(inner)) : Handle<T>();
    }
    template <class F>
    void for_each(F&& visit) const {  // visit(AssetId<T>, const T&)
        for (std::uint32_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].value) visit(AssetId<T>{i, slots_[i].generation}, *slots_[i].value);
        }
    }
    // Upkeep: removes assets whose last strong handle went (Unused, Removed) and hands over
    // the queued events in order.
    std::vector<Event> take_events() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dropped;
        {
            std::lock_guard lock(drops_->mutex);
            dropped.swap(drops_->dropped);
        }
        for (auto [index, generation] : dropped) {
            const AssetId<T> id{index, generation};
            if (removed_with_handles_.erase(key_of(id)) != 0) {  // the handles outlived `remove`
                queued_.push_back({Event::Kind::Unused, id});
                continue;
            }
            if (!is_current(id) || !slots_[index].tracked) continue;
            if (!slots_[index].handle.expired()) continue;  // a new strong handle was made
            queued_.push_back({Event::Kind::Unused, id});
            remove(id);
        }
        return std::exchange(queued_, {});
    }

private:
    struct Slot {
        std::optional<T> value;
        std::uint32_t generation = 0;
        bool tracked = false;  // removed when its strong handles are gone
        std::weak_ptr<detail::StrongHandle> handle;
    };
    AssetId<T> allocate(T value, bool tracked) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        auto& slot = slots_[index];
        slot.value = std::move(value);
        slot.tracked = tracked;
        ++live_;
        const AssetId<T> id{index, slot.generation};
        queued_.push_back({Event::Kind::Added, id});
        return id;
    }
    void free_slot(std::uint32_t index) {
        auto& slot = slots_[index];
        slot.value.reset();
        slot.handle.reset();
        slot.tracked = false;
        ++slot.generation;
        free_.push_back(index);
        --live_;
    }
    static std::uint64_t key_of(AssetId<T> id) { return (std::uint64_t{id.generation} << 32) | id.index; }
    [[nodiscard]] bool is_current(AssetId<T> id) const {
        return id.index < slots_.size() && slots_[id.index].generation == id.generation &&
               slots_[id.index].value.has_value();
    }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
    std::vector<Event> queued_;
    std::unordered_set<std::uint64_t> removed_with_handles_;  // key_of ids removed while handles remained
    std::shared_ptr<detail::DropQueue> drops_ = std::make_shared<detail::DropQueue>();
};

// ---- [Plugin] ----------------------------------------------------------------------------------

// The upkeep system of Assets<T>.
template <class T>
void publish_asset_events(ResMut<Assets<T>> assets, EventWriter<AssetEvent<T>> events) {
    auto queued = assets.bypass_change_detection().take_events();
    if (queued.empty()) return;
    assets.set_changed();
    for (auto& event : queued) events.send(event);
}

template <class T>
App& App::init_asset() {
    if (!world_->contains_resource<Assets<T>>()) {
        world_->init_resource<Assets<T>>();
        add_event<AssetEvent<T>>();
        add_systems(PostUpdate{}, system(publish_asset_events<T>).template in_set<AssetEvents>());
    }
    return *this;
}

struct AssetPlugin final : Plugin {
    void build(App& app) override;  // the AssetEvents set in PostUpdate
};

}  // namespace qx::engine
