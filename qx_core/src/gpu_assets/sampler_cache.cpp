/*
 * Finds or makes the GPU sampler for a description. The description is reduced to a key, the key's
 * hash picks one of the shards, and that shard's map is searched under a shared lock before a
 * sampler is made and inserted under an exclusive one. Equality and hashing must agree on which
 * keys are the same, so a field added to the key has to go into both.
 */
#include "gpu_assets/sampler_cache.hpp"

#include "qx_engine/app.hpp"
#include "qx_render/render_app.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <mutex>

namespace qx::core::gpu_assets {
namespace {

// With plain == a key holding a NaN would not even equal itself: each lookup would miss and each
// request would add another entry.
bool clamp_equal(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Gives one word to all floats that clamp_equal treats as equal: any NaN becomes one fixed
// pattern, and -0.0, whose own bits are 0x80000000, becomes 0. Otherwise equal keys could land in
// different shards.
std::uint32_t clamp_bits(float value) {
    if (std::isnan(value)) return 0x7FC0'0000;
    if (value == 0.0f) return 0;
    return std::bit_cast<std::uint32_t>(value);
}

template <class T>
std::uint64_t optional_word(const std::optional<T>& value) {
    // Adding one keeps an absent value apart from an enumerator numbered 0: the first gives 0, the
    // second 1.
    return value ? 1 + static_cast<std::uint64_t>(*value) : 0;
}

}  // namespace

VitrelSamplerKey VitrelSamplerKey::of(const gpu::SamplerDescriptor& d) {
    // The values are matched to the fields by position. Swapping two address modes or two filters
    // would still compile, so keep the struct's declaration order.
    return {d.address_mode_u, d.address_mode_v, d.address_mode_w, d.mag_filter, d.min_filter,
            d.mipmap_filter,  d.lod_min_clamp,  d.lod_max_clamp,  d.compare,    d.max_anisotropy,
            d.border_color};
}

bool operator==(const VitrelSamplerKey& a, const VitrelSamplerKey& b) {
    return a.address_mode_u == b.address_mode_u && a.address_mode_v == b.address_mode_v &&
           a.address_mode_w == b.address_mode_w && a.mag_filter == b.mag_filter && a.min_filter == b.min_filter &&
           a.mipmap_filter == b.mipmap_filter && clamp_equal(a.lod_min_clamp, b.lod_min_clamp) &&
           clamp_equal(a.lod_max_clamp, b.lod_max_clamp) && a.compare == b.compare &&
           a.max_anisotropy == b.max_anisotropy && a.border_color == b.border_color;
}

std::size_t VitrelSamplerKeyHash::operator()(const VitrelSamplerKey& key) const {
    const std::uint64_t words[] = {
        static_cast<std::uint64_t>(key.address_mode_u), static_cast<std::uint64_t>(key.address_mode_v),
        static_cast<std::uint64_t>(key.address_mode_w), static_cast<std::uint64_t>(key.mag_filter),
        static_cast<std::uint64_t>(key.min_filter),     static_cast<std::uint64_t>(key.mipmap_filter),
        clamp_bits(key.lod_min_clamp),                  clamp_bits(key.lod_max_clamp),
        optional_word(key.compare),                     key.max_anisotropy,
        optional_word(key.border_color)};
    std::uint64_t hash = 0xcbf2'9ce4'8422'2325;  // FNV-1a over the words, in field order
    for (const std::uint64_t word : words) {
        hash = (hash ^ word) * 0x100'0000'01b3;
    }
    return static_cast<std::size_t>(hash);
}

gpu::Sampler VitrelSamplersCache::get_or_create(const gpu::Device& device,
                                                const gpu::SamplerDescriptor& descriptor) const {
    const auto key = VitrelSamplerKey::of(descriptor);
    Shard& shard = shared_->shards[VitrelSamplerKeyHash{}(key) % SHARDS];
    {
        std::shared_lock lock(shard.mutex);
        if (const auto it = shard.samplers.find(key); it != shard.samplers.end()) return it->second;
    }
    gpu::Sampler made = device.create_sampler(descriptor);
    std::unique_lock lock(shard.mutex);
    return shard.samplers.try_emplace(key, std::move(made)).first->second;  // a racing insert wins
}

// Locks one shard at a time, so while other threads insert, the sum may match no single moment.
std::size_t VitrelSamplersCache::size() const {
    std::size_t total = 0;
    for (const auto& shard : shared_->shards) {
        std::shared_lock lock(shard.mutex);
        total += shard.samplers.size();
    }
    return total;
}

void VitrelSamplersCachePlugin::build(engine::App& app) {
    render::render_app(app).with_world([](engine::World& w) { w.init_resource<VitrelSamplersCache>(); });
}

}  // namespace qx::core::gpu_assets
