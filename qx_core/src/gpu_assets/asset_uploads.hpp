#pragma once
// The render-side asset pattern shared by meshes, images and storage buffers, written once:
//
//   extract_changed_assets<A, skip>   extract schedule: the main world's asset events of A since
//                                     the last run become ChangedAssets<A> {extracted, removed}
//   prepare_changed_assets<A>(...)    render schedule: removal, start, collection
//   PendingUploads<A, Result>         one pending upload per asset id: the upload itself (owned
//                                     here), its first task and the receiving end of its channel
//   Upload<Work>                      runs a Work on workers, parking at budget waits, and sends
//                                     at most one Result
//
// Events: added and modified put the id into the changed set, unused takes it out again and
// appends it to `removed`; removed and other events are ignored. A frame without events keeps the
// previous ChangedAssets (emptied by the previous preparation).
//
// Ownership and cancellation: the pending entry is the only owner of its upload; queued tasks
// and the limiter's parked list hold it weakly. Dropping the entry (a newer version, an unused
// event) therefore releases a queued or parked upload at once with every GPU object it made; an
// upload running on a worker finishes its current step and its value is dropped with the closed
// channel. An upload that ends without a value (a panic in the task) is logged once at error
// level with the asset kind and id, and never retried.

#include "gpu_assets/rate_limit.hpp"
#include "log/log_facility.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/channel.hpp"
#include "qx_engine/type_key.hpp"
#include "qx_gpu/types.hpp"
#include "qx_render/render_app.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qx::core::gpu_assets {

inline constexpr char UPLOAD_LOG_TARGET[] = "qx_core::gpu_assets";

// ---- ids and render maps -----------------------------------------------------------------------

// An asset id together with its asset type, so that equal ids of different types never collide.
struct UntypedAssetId {
    engine::TypeKey type = nullptr;
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    friend bool operator==(const UntypedAssetId&, const UntypedAssetId&) = default;
};

template <class A>
UntypedAssetId untyped_id(engine::AssetId<A> id) {
    return {engine::type_key<A>(), id.index, id.generation};
}

struct UntypedAssetIdHash {
    std::size_t operator()(const UntypedAssetId& id) const {
        const std::uint64_t word = (std::uint64_t{id.generation} << 32) | id.index;
        return std::hash<std::uint64_t>{}(word) ^ (std::hash<const void*>{}(id.type) * 31);
    }
};

// A render-world map from asset to its GPU objects.
template <class V>
class RenderAssetMap {
public:
    using Value = V;
    template <class A>
    const V* get(engine::AssetId<A> id) const {
        const auto it = map_.find(untyped_id(id));
        return it == map_.end() ? nullptr : &it->second;
    }
    const V* get_untyped(const UntypedAssetId& id) const {  // by an id of any asset type
        const auto it = map_.find(id);
        return it == map_.end() ? nullptr : &it->second;
    }
    template <class A>
    void insert(engine::AssetId<A> id, V value) {  // releases what was stored before
        map_.insert_or_assign(untyped_id(id), std::move(value));
    }
    template <class A>
    bool remove(engine::AssetId<A> id) {
        return map_.erase(untyped_id(id)) != 0;
    }
    [[nodiscard]] std::size_t size() const { return map_.size(); }
    template <class F>
    void for_each(F&& visit) const {  // visit(const UntypedAssetId&, const V&)
        for (const auto& [id, value] : map_) visit(id, value);
    }

private:
    std::unordered_map<UntypedAssetId, V, UntypedAssetIdHash> map_;
};

// Render-world resource: usages added to every uploaded mesh and storage buffer, none unless
// inserted (COPY_SRC makes them readable back, for tests and captures).
struct ExtraUploadBufferUsages {
    gpu::BufferUsages usages{};
};

inline gpu::BufferUsages extra_upload_usages(const engine::World& render_world) {
    const auto* extra = render_world.get_resource<ExtraUploadBufferUsages>();
    return extra ? extra->usages : gpu::BufferUsages{};
}

// ---- extraction --------------------------------------------------------------------------------

template <class A>
struct ChangedAssets {
    std::vector<std::pair<engine::AssetId<A>, A>> extracted;  // the asset's value, arrays shared
    std::vector<engine::AssetId<A>> removed;                  // became unused
};

template <class A>
struct ChangedAssetsCursor {  // render world: the next unread asset event of the main world
    std::uint64_t next = 0;
};

// `skip(asset)` is true for assets that are never uploaded (no data).
template <class A, bool (*skip)(const A&)>
void extract_changed_assets(engine::World& render_world) {
    const engine::World& main = *render_world.resource<render::MainWorld>().world;
    auto& cursor = render_world.init_resource<ChangedAssetsCursor<A>>();
    const auto* events = main.get_resource<engine::Events<engine::AssetEvent<A>>>();
    const auto* assets = main.get_resource<engine::Assets<A>>();
    if (events == nullptr || assets == nullptr || events->next_id() == cursor.next) return;
    using Kind = typename engine::AssetEvent<A>::Kind;
    const auto key = [](engine::AssetId<A> id) { return (std::uint64_t{id.generation} << 32) | id.index; };
    std::vector<engine::AssetId<A>> order;   // first change of each id, in event order
    std::unordered_set<std::uint64_t> changed;  // ids changed and not unused since
    ChangedAssets<A> out;
    for (const auto buffer : {events->previous(), events->current()}) {
        for (const auto& stored : engine::unread<engine::AssetEvent<A>>(buffer, cursor.next)) {
            const auto& event = stored.event;
            if (event.kind == Kind::Added || event.kind == Kind::Modified) {
                if (changed.insert(key(event.id)).second) order.push_back(event.id);
            } else if (event.kind == Kind::Unused) {
                changed.erase(key(event.id));
                out.removed.push_back(event.id);
            }
        }
    }
    cursor.next = events->next_id();
    for (const auto id : order) {
        if (changed.erase(key(id)) == 0) continue;  // unused since, or already taken
        const A* asset = assets->get(id);
        if (asset != nullptr && !skip(*asset)) out.extracted.emplace_back(id, *asset);
    }
    render_world.insert_resource(std::move(out));
}

// ---- uploads -----------------------------------------------------------------------------------

// Work: `using Result`; `std::optional<Result> run(const VitrelGpuUploadRateLimiter&,
// const std::weak_ptr<ResumableUpload>& self)`, none when parked on the limiter (the next call
// goes on from there).
template <class Work>
class Upload final : public ResumableUpload, public std::enable_shared_from_this<Upload<Work>> {
public:
    using Result = typename Work::Result;
    Upload(Work work, engine::Sender<Result> sender, VitrelGpuUploadRateLimiter limiter)
        : work_(std::move(work)), sender_(std::move(sender)), limiter_(std::move(limiter)) {}

    void resume() override {
        if (this->cancelled()) return;
        // Ends the upload on every way out but a park (a panic included): the channel closes and
        // the loop is woken so that the collection sees the end.
        struct Ending {
            Upload* upload;
            bool parked = false;
            ~Ending() {
                if (parked) return;
                upload->sender_.reset();
                upload->limiter_.wake();
            }
        } ending{this};
        auto result = work_.run(limiter_, this->weak_from_this());
        if (!result) {
            ending.parked = true;
            return;
        }
        (void)sender_->send(std::move(*result));  // dropped when the entry is gone
    }

private:
    Work work_;
    std::optional<engine::Sender<Result>> sender_;
    VitrelGpuUploadRateLimiter limiter_;
};

template <class A, class Result>
class PendingUploads {
public:
    // Drops the pending upload of `id`, if any: a queued or parked upload is released at once.
    void cancel(engine::AssetId<A> id) { pending_.erase(key(id)); }

    // Starts `work` as the upload of `id` through the limiter's spawn function (by default at
    // UPLOAD_TASK_PRIORITY on the async-compute pool), replacing (cancelling) an older one.
    template <class Work>
    void start(engine::AssetId<A> id, Work work, const VitrelGpuUploadRateLimiter& limiter) {
        auto [sender, receiver] = engine::make_channel<Result>();
        auto upload = std::make_shared<Upload<Work>>(std::move(work), std::move(sender), limiter);
        auto task = limiter.spawn(upload);
        pending_.insert_or_assign(key(id), Pending{id, Owner(std::move(upload)), std::move(task), std::move(receiver)});
    }

    // Hands every result that arrived to `store(id, Result)`; forgets uploads that ended without.
    template <class Store>
    void collect(std::string_view kind, Store&& store) {
        for (auto it = pending_.begin(); it != pending_.end();) {
            auto received = it->second.receiver.try_recv();
            if (!received && received.error() == engine::RecvError::Empty) {
                ++it;
                continue;
            }
            const auto id = it->second.id;
            if (received) {
                store(id, std::move(*received));
            } else {
                log::logger(UPLOAD_LOG_TARGET)
                    ->error("the upload of {} asset {}v{} ended without a result; it is not retried", kind,
                              id.index, id.generation);
            }
            it = pending_.erase(it);
        }
    }

    [[nodiscard]] std::size_t size() const { return pending_.size(); }
    [[nodiscard]] bool contains(engine::AssetId<A> id) const { return pending_.contains(key(id)); }

private:
    // The only owner of an upload; cancels it when it lets go.
    struct Owner {
        std::shared_ptr<ResumableUpload> upload;
        explicit Owner(std::shared_ptr<ResumableUpload> u) : upload(std::move(u)) {}
        Owner(Owner&&) noexcept = default;
        Owner& operator=(Owner&& other) noexcept {
            if (upload) upload->cancel();
            upload = std::move(other.upload);
            return *this;
        }
        ~Owner() {
            if (upload) upload->cancel();
        }
    };
    struct Pending {
        engine::AssetId<A> id;
        Owner upload;
        engine::Task<void> task;                  // the first run; dropping it unqueues it
        engine::Receiver<Result> receiver;
    };
    static std::uint64_t key(engine::AssetId<A> id) { return (std::uint64_t{id.generation} << 32) | id.index; }
    std::unordered_map<std::uint64_t, Pending> pending_;
};

// The three stages of a preparation, in order: removal (pending upload and map entry), start
// (`start(id, asset, pending)` for each extracted asset, in list order), collection into `map`.
template <class A, class Map, class Start>
void prepare_changed_assets(engine::World& world, Map& map, std::string_view kind, Start&& start) {
    auto& changed = world.resource_mut<ChangedAssets<A>>();
    auto& pending = world.resource_mut<PendingUploads<A, typename Map::Value>>();
    for (const auto id : std::exchange(changed.removed, {})) {
        pending.cancel(id);
        map.remove(id);
    }
    for (auto& [id, asset] : std::exchange(changed.extracted, {})) start(id, std::move(asset), pending);
    pending.collect(kind, [&](engine::AssetId<A> id, typename Map::Value value) { map.insert(id, std::move(value)); });
}

// Render-world resources of one asset kind: the hand-over and the pending uploads.
template <class A, class Map>
void init_upload_resources(engine::World& render_world) {
    render_world.init_resource<ChangedAssets<A>>();
    render_world.init_resource<PendingUploads<A, typename Map::Value>>();
    render_world.init_resource<Map>();
}

}  // namespace qx::core::gpu_assets
