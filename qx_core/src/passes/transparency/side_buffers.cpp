/*
 * Keeps the GPU buffers that transparent rendering stores its per-sample records in, one storage
 * buffer per level. If a full image would exceed the device's buffer limit, the image is split
 * into horizontal bands of rows, and the bands share the level buffers, which are sized for one
 * band. A band has its own shape uniform and one bind group per level, so band.levels[i] must
 * always refer to levels[i]. Callers get the byte limit from side_buffer_limit and pass it to
 * maintain_side_buffers, which rebuilds, resizes or releases everything to match the requested
 * size and level count.
 */
#include "passes/transparency/side_buffers.hpp"

#include "log/log_facility.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace qx::core::passes::transparency {

namespace {

// Binding 0 is the band's shape and binding 1 the records, which must stay in step with the layout
// made in create_side_buffer_layouts.
gpu::BindGroup level_group(const gpu::Device& device, const gpu::BindGroupLayout& layout, const gpu::Buffer& shape,
                           const gpu::Buffer& level, const char* label) {
    return device.create_bind_group(
        {.label = label, .layout = layout, .entries = {{0, gpu::BufferBinding{shape}}, {1, gpu::BufferBinding{level}}}});
}

// Leaves the stored size and limit untouched. The emptied bands are what makes the next
// maintain_side_buffers call rebuild, even for an unchanged size.
void release(VitrelTransparentSideBuffers& b) {
    b.levels.clear();
    b.dummy.reset();
    b.bands.clear();
}

}  // namespace

// Returns how many whole rows fit into the limit, capped at the image height. With rows of 1000
// bytes and a limit of 2500 the result is 2. Zero means that a row is empty or that not even one
// fits, so callers must check for it before stepping by the result.
std::uint32_t side_buffer_rows_per_band(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                                        std::uint64_t limit) {
    const std::uint64_t row = std::uint64_t(width) * samples * SIDE_BUFFER_RECORD_BYTES;
    if (row == 0) return 0;
    return std::uint32_t(std::min<std::uint64_t>(height, limit / row));
}

// A level is both created as one buffer and bound as a whole, so the smaller of the two device
// limits applies. The optional resource can lower the result but not raise it.
std::uint64_t side_buffer_limit(const engine::World& w, const gpu::Device& device) {
    const auto& limits = device.limits();
    std::uint64_t limit = std::min<std::uint64_t>(limits.max_storage_buffer_binding_size, limits.max_buffer_size);
    if (const auto* lower = w.get_resource<VitrelSideBufferLimit>()) limit = std::min(limit, lower->bytes);
    return limit;
}

// Safe to call repeatedly: with unchanged arguments and existing bands it returns early. A new
// size, sample count or limit rebuilds everything, while a new level count alone adds or drops
// levels and keeps the bands.
void maintain_side_buffers(VitrelTransparentSideBuffers& b, const gpu::Device& device, const gpu::BindGroupLayout& layout,
                           std::uint32_t width, std::uint32_t height, std::uint32_t samples, std::size_t level_count,
                           std::uint64_t limit) {
    if (level_count == 0 || std::uint64_t(width) * height * samples == 0) {
        release(b);
        return;
    }
    // Empty bands never count as the same, which covers both released buffers and an earlier call
    // in which no row fitted.
    const bool same = width == b.width && height == b.height && samples == b.samples && limit == b.limit &&
                      !b.bands.empty();
    if (same && b.levels.size() == level_count) return;
    if (!same) {
        release(b);
        b.width = width;
        b.height = height;
        b.samples = samples;
        b.limit = limit;
        b.rows_per_band = side_buffer_rows_per_band(width, height, samples, limit);
        if (b.rows_per_band == 0) {
            // The exchange sets the flag while testing it, so the warning is not repeated on later
            // calls, which come through here again because the bands stay empty.
            if (!std::exchange(b.warned_too_wide, true)) {
                log::logger(TRANSPARENCY_LOG_TARGET)
                    ->warn("Transparent content is not drawn: one row of {} pixels at {} samples exceeds the "
                           "largest storage buffer ({} bytes)",
                           width, samples, limit);
            }
            return;
        }
        const std::array<std::uint32_t, 2> zero{0, 0};
        // Two zeroed 32-bit values that can be bound where a level is expected. The layout demands
        // at least SIDE_BUFFER_RECORD_BYTES for that binding, so this buffer must not be smaller
        // than one record.
        b.dummy = device.create_buffer_init(
            {.label = "VitrelTransparentDummyBuffer", .size = 8, .usage = gpu::BufferUsage::Storage | gpu::BufferUsage::CopySrc},
            std::as_bytes(std::span(zero)));
        // The last band takes the rows that remain: a height of 1000 with 400 rows per band gives
        // bands starting at 0, 400 and 800 with 400, 400 and 200 rows.
        for (std::uint32_t first = 0; first < height; first += b.rows_per_band) {
            SideBufferBand band{.first_row = first, .rows = std::min(b.rows_per_band, height - first), .shape = {}, .levels = {}, .dummy = {}};
            const BufferShape shape{.width = width, .height = band.rows, .samples = samples, .first_row = first};
            band.shape = device.create_buffer_init(
                {.label = "VitrelTransparentShapeBuffer", .size = sizeof(BufferShape), .usage = gpu::BufferUsage::Uniform},
                std::as_bytes(std::span(&shape, 1)));
            band.dummy = level_group(device, layout, band.shape, *b.dummy, "VitrelTransparentDummyBufferBindGroup");
            b.bands.push_back(std::move(band));
        }
    }
    if (b.rows_per_band == 0) return;
    // Sized for a full band, so the shorter last band fits as well. It stays within the limit
    // because rows_per_band was derived from it.
    const std::uint64_t size = std::uint64_t(width) * b.rows_per_band * samples * SIDE_BUFFER_RECORD_BYTES;
    // Drops surplus levels first and trims the bands' bind groups to the same length, so that the
    // loop below can append to both in step.
    b.levels.resize(std::min(b.levels.size(), level_count));
    for (auto& band : b.bands) band.levels.resize(b.levels.size());
    while (b.levels.size() < level_count) {
        const auto level = device.create_buffer(
            {.label = "VitrelTransparentSideBuffer",
             .size = size,
             .usage = gpu::BufferUsage::Storage | gpu::BufferUsage::CopyDst | gpu::BufferUsage::CopySrc});
        for (auto& band : b.bands) {
            band.levels.push_back(level_group(device, layout, band.shape, level, "VitrelTransparentSideBufferBindGroup"));
        }
        b.levels.push_back(level);
    }
}

// The shape's minimum size is that of BufferShape, so a change to that struct carries over to the
// layout. The record binding requires room for at least one record.
std::pair<VitrelTransparentSideBufferLayout, VitrelTransparentViewTargetLayout> create_side_buffer_layouts(
    const gpu::Device& device) {
    VitrelTransparentSideBufferLayout side{device.create_bind_group_layout(
        {.label = "VitrelTransparentSideBufferBindGroupLayout",
         .entries = {gpu::BindGroupLayoutEntry::uniform(0, gpu::ShaderStage::Fragment, false, sizeof(BufferShape)),
                     gpu::BindGroupLayoutEntry::storage(1, gpu::ShaderStage::Fragment, false, SIDE_BUFFER_RECORD_BYTES)}})};
    VitrelTransparentViewTargetLayout target{device.create_bind_group_layout(
        {.label = "VitrelTransparentViewTargetBindGroupLayout",
         .entries = {gpu::BindGroupLayoutEntry::texture_2d(0, gpu::ShaderStage::Fragment,
                                                           gpu::TextureSampleType::UnfilterableFloat, true)}})};
    return {std::move(side), std::move(target)};
}

}  // namespace qx::core::passes::transparency
