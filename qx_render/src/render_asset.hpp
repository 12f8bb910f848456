#pragma once
// Render assets: the GPU side of an asset type, kept in step with the main world's Assets<A>.
//
//   template <> struct RenderAssetTraits<Mesh> {
//       using Prepared = GpuMesh;
//       static std::expected<GpuMesh, std::string> prepare(const Mesh&, World& render_world);
//   };
//   app.add_plugins(RenderAssetPlugin<Mesh>{});   // after the render plugin
//   ... RenderAssets<Mesh>::get(id) in render systems
//
// Extraction copies every asset that was added or modified since the last extraction (and the
// ids of removed ones) into ExtractedAssets<A>; in RenderSet::PrepareAssets each is prepared and
// stored, removed ones are dropped. A failed preparation is logged and the asset left out.

#include "qx_engine/assets.hpp"
#include "qx_render/render_app.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <expected>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx::render {

template <class A>
struct RenderAssetTraits;  // specialise per asset type

template <class A>
std::uint64_t asset_key(engine::AssetId<A> id) {
    return (std::uint64_t{id.generation} << 32) | id.index;
}

template <class A>
struct ExtractedAssets {
    std::vector<std::pair<engine::AssetId<A>, A>> extracted;  // added or modified, latest value
    std::vector<engine::AssetId<A>> removed;
};

template <class A>
class RenderAssets {
public:
    using Prepared = typename RenderAssetTraits<A>::Prepared;
    const Prepared* get(engine::AssetId<A> id) const {
        auto it = assets_.find(asset_key(id));
        return it == assets_.end() ? nullptr : &it->second;
    }
    [[nodiscard]] std::size_t size() const { return assets_.size(); }
    void insert(engine::AssetId<A> id, Prepared value) { assets_.insert_or_assign(asset_key(id), std::move(value)); }
    void remove(engine::AssetId<A> id) { assets_.erase(asset_key(id)); }

private:
    std::unordered_map<std::uint64_t, Prepared> assets_;
};

template <class A>
struct AssetEventCursor {
    std::uint64_t next = 0;  // id of the next unread AssetEvent<A> of the main world
};

template <class A>
void extract_render_assets(engine::World& render_world) {
    engine::World& main = *render_world.resource<MainWorld>().world;
    auto& cursor = render_world.init_resource<AssetEventCursor<A>>();
    auto& out = render_world.init_resource<ExtractedAssets<A>>();
    out = {};
    const auto* events = main.get_resource<engine::Events<engine::AssetEvent<A>>>();
    const auto* assets = main.get_resource<engine::Assets<A>>();
    if (!events || !assets) return;
    std::vector<std::uint64_t> changed;
    for (auto buffer : {events->previous(), events->current()}) {
        for (const auto& stored : engine::unread<engine::AssetEvent<A>>(buffer, cursor.next)) {
            const auto& event = stored.event;
            using Kind = typename engine::AssetEvent<A>::Kind;
            if (event.kind == Kind::Added || event.kind == Kind::Modified) {
                changed.push_back(asset_key(event.id));
            } else if (event.kind == Kind::Removed) {
                out.removed.push_back(event.id);
            }
        }
    }
    cursor.next = events->next_id();
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (std::uint64_t key : changed) {
        const engine::AssetId<A> id{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)};
        if (const A* value = assets->get(id)) out.extracted.emplace_back(id, *value);
    }
}

template <class A>
void prepare_render_assets(engine::World& render_world) {
    auto& extracted = render_world.resource_mut<ExtractedAssets<A>>();
    auto& stored = render_world.init_resource<RenderAssets<A>>();
    for (const engine::AssetId<A>& id : extracted.removed) stored.remove(id);
    for (auto& [id, value] : extracted.extracted) {
        auto prepared = RenderAssetTraits<A>::prepare(value, render_world);
        if (prepared) {
            stored.insert(id, std::move(*prepared));
        } else {
            spdlog::error("render asset {}v{} was not prepared: {}", id.index, id.generation, prepared.error());
        }
    }
    extracted = {};
}

template <class A>
struct RenderAssetPlugin final : engine::Plugin {
    void build(engine::App& app) override {
        app.init_asset<A>();
        render_app(app)
            .add_systems(ExtractSchedule{}, extract_render_assets<A>)
            .add_systems(RenderSet::PrepareAssets{}, prepare_render_assets<A>);
        render_app(app).with_world([](engine::World& w) {
            w.init_resource<RenderAssets<A>>();
            w.init_resource<ExtractedAssets<A>>();
        });
    }
};

}  // namespace qx::render
