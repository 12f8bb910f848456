#pragma once
// VitrelSamplersCache: one GPU sampler per distinct sampler description, shared by every image
// for the whole run. The key is the description without its label; the two LOD clamps compare
// so that any NaN equals any NaN and -0.0 equals 0.0 (and hash consistently with that).
//
// Threads: get_or_create from any thread. Each shard has a reader-writer lock held only for a
// lookup or an insert; the sampler is made with no lock held, so two tasks racing on a new key may
// both make one, and the second to insert drops its own. A sampler keeps the label of the image
// that first asked for it.

#include "qx_engine/plugin.hpp"
#include "qx_gpu/device.hpp"
#include "qx_gpu/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace qx::core::gpu_assets {

struct VitrelSamplerKey {
    gpu::AddressMode address_mode_u;
    gpu::AddressMode address_mode_v;
    gpu::AddressMode address_mode_w;
    gpu::FilterMode mag_filter;
    gpu::FilterMode min_filter;
    gpu::FilterMode mipmap_filter;
    float lod_min_clamp;
    float lod_max_clamp;
    std::optional<gpu::CompareFunction> compare;
    std::uint16_t max_anisotropy;
    std::optional<gpu::BorderColor> border_color;

    static VitrelSamplerKey of(const gpu::SamplerDescriptor& descriptor);
    friend bool operator==(const VitrelSamplerKey& a, const VitrelSamplerKey& b);
};

struct VitrelSamplerKeyHash {
    std::size_t operator()(const VitrelSamplerKey& key) const;
};

class VitrelSamplersCache {
public:
    VitrelSamplersCache() : shared_(std::make_shared<Shared>()) {}  // a handle: copies share the map
    gpu::Sampler get_or_create(const gpu::Device& device, const gpu::SamplerDescriptor& descriptor) const;
    [[nodiscard]] std::size_t size() const;

private:
    static constexpr std::size_t SHARDS = 8;
    struct Shard {
        mutable std::shared_mutex mutex;
        std::unordered_map<VitrelSamplerKey, gpu::Sampler, VitrelSamplerKeyHash> samplers;  // guarded
    };
    struct Shared {
        std::array<Shard, SHARDS> shards;
    };
    std::shared_ptr<Shared> shared_;
};

// Inserts an empty VitrelSamplersCache into the render world unless one is there.
struct VitrelSamplersCachePlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::gpu_assets
