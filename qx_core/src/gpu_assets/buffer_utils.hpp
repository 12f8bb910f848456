#pragma once
// The two ways an upload hands data to the GPU queue under the upload budget, as resumable
// steps: each call writes as far as the budget allows and returns true when everything is
// handed over, or false when the upload was parked on the limiter (it resumes after the next
// reset with the same progress record). Nothing after a park touches the progress record, since
// the upload may already be resumed on another worker.
//
// Buffers: chunks of at most 1 MiB, in increasing offset order; a chunk whose end is not on a
// 4-byte boundary has its tail written as one zero-padded word (data of this program is always a
// multiple of 4 bytes). Textures: every mip level, level 0 first, in blocks of whole rows.
//
// The queue is a template parameter so that tests can record the writes: it needs
//   write_buffer(const gpu::Buffer&, std::uint64_t offset, std::span<const std::byte>)
//   write_texture(const gpu::TexelCopyTextureInfo&, std::span<const std::byte>,
//                 const gpu::ImageDataLayout&, gpu::Extent3d)

#include "gpu_assets/rate_limit.hpp"
#include "qx_base/panic.hpp"
#include "qx_gpu/command_encoder.hpp"
#include "qx_gpu/handles.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace qx::core::gpu_assets {

struct BufferWrite {
    std::span<const std::byte> data;
    std::uint64_t written = 0;  // bytes handed to the queue
};

template <class Queue>
bool write_buffer_rate_limited(BufferWrite& write, const gpu::Buffer& buffer, const Queue& queue,
                               const VitrelGpuUploadRateLimiter& limiter,
                               const std::weak_ptr<ResumableUpload>& self) {
    const std::uint64_t total = write.data.size();
    while (write.written < total) {
        const auto chunk = limiter.acquire(1, total - write.written, self);
        if (!chunk) return false;
        const std::uint64_t offset = write.written;
        const std::uint64_t start = offset / 4 * 4;
        const std::uint64_t span = offset - start + *chunk;
        const std::uint64_t whole = span / 4 * 4;
        if (whole > 0) queue.write_buffer(buffer, start, write.data.subspan(start, whole));
        if (span % 4 != 0) {
            std::array<std::byte, 4> word{};
            std::copy_n(write.data.begin() + static_cast<std::ptrdiff_t>(start + whole), span % 4, word.begin());
            queue.write_buffer(buffer, start + whole, word);
        }
        write.written += *chunk;
    }
    return true;
}

// One rgba8 2-D texture's levels; `data` holds at least every level (checked before the upload).
struct TextureWrite {
    std::span<const std::byte> data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levels = 0;
    std::uint32_t level = 0;           // the level being written
    std::uint32_t rows_written = 0;    // of that level
    std::uint64_t level_offset = 0;    // where that level starts in data
};

template <class Queue>
bool write_texture_rate_limited(TextureWrite& write, const gpu::Texture& texture, const Queue& queue,
                                const VitrelGpuUploadRateLimiter& limiter,
                                const std::weak_ptr<ResumableUpload>& self) {
    while (write.level < write.levels) {
        const std::uint32_t w = std::max(1u, write.width >> write.level);
        const std::uint32_t h = std::max(1u, write.height >> write.level);
        const std::uint64_t row = std::uint64_t{w} * 4;
        const std::uint64_t level_bytes = row * h;
        QX_ASSERT(write.level_offset + level_bytes <= write.data.size(), "image data ends inside level {}",
                  write.level);
        const auto slice = write.data.subspan(write.level_offset, level_bytes);
        while (write.rows_written < h) {
            const auto grant = limiter.acquire(row, (h - write.rows_written) * row, self);
            if (!grant) return false;
            const auto rows = static_cast<std::uint32_t>(*grant / row);
            queue.write_texture({.texture = texture, .mip_level = write.level, .origin = {0, write.rows_written, 0}},
                                slice,
                                {.offset = row * write.rows_written, .bytes_per_row = static_cast<std::uint32_t>(row)},
                                {w, rows, 1});
            write.rows_written += rows;
        }
        write.level_offset += level_bytes;
        write.rows_written = 0;
        ++write.level;
    }
    return true;
}

}  // namespace qx::core::gpu_assets
