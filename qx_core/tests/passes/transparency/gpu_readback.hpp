#pragma once
// Reads a GPU buffer back to the CPU: copies it into a mappable buffer, waits, returns the bytes
// as values of T.

#include "qx_gpu/command_encoder.hpp"
#include "qx_gpu/device.hpp"

#include <cstring>
#include <vector>

namespace qx::core::passes::testing {

template <class T>
std::vector<T> read_buffer(const gpu::Device& device, const gpu::Buffer& source, std::uint64_t offset = 0,
                           std::uint64_t size = 0) {
    if (size == 0) size = source.size() - offset;
    const auto readback = device.create_buffer(
        {.label = "test readback", .size = size, .usage = gpu::BufferUsage::CopyDst | gpu::BufferUsage::MapRead});
    auto encoder = device.create_command_encoder("test readback");
    encoder.copy_buffer_to_buffer(source, offset, readback, 0, size);
    device.queue().submit({encoder.finish()});
    bool mapped = false;
    readback.map_async(0, size, [&](auto result) { mapped = result.has_value(); });
    device.poll(gpu::Device::PollMode::Wait);
    std::vector<T> values;
    if (!mapped) return values;
    const auto bytes = readback.mapped_range(0, size);
    values.resize(size / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    readback.unmap();
    return values;
}

}  // namespace qx::core::passes::testing
