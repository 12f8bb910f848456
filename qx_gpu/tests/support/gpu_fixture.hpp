/*
 * Gives each test a fresh Vulkan device and turns messages from the validation layer into test
 * failures. SetUp creates the instance, whose callback fills a shared log, then the device and
 * queue; TearDown waits for the device and reports the log. Tests get results back through
 * read_texture, which copies into a buffer, and read_buffer, which maps one.
 */
#pragma once
// A device on the first adapter with the validation layer and synchronisation checks on; any
// validation message fails the test. Readback helpers for textures and buffers.

#include "qx_gpu/device.hpp"
#include "qx_gpu/instance.hpp"
#include "qx_gpu/shader_compiler.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qx::gpu::testing {

// The mutex matters because a validation callback may run on a different thread from the one
// reading the messages.
struct ValidationLog {
    std::mutex mutex;
    std::vector<std::string> messages;
    void add(std::string_view message) {
        std::lock_guard lock(mutex);
        messages.emplace_back(message);
    }
};

// The callback holds its own reference to the log, so the log lives at least as long as the
// callback.
inline Instance make_validated_instance(const std::shared_ptr<ValidationLog>& log, bool surface_support = false) {
    auto instance = Instance::create({.validation = true,
                                      .synchronization_validation = true,
                                      .surface_support = surface_support,
                                      .on_validation_message = [log](std::string_view m) { log->add(m); }});
    if (!instance) throw std::runtime_error(instance.error().message);
    return std::move(*instance);
}

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance_ = make_validated_instance(validation_);
        auto adapter = choose_adapter(instance_, {}, PowerPreference::HighPerformance);
        ASSERT_TRUE(adapter.has_value()) << "no Vulkan adapter (is VK_ICD_FILENAMES set?)";
        auto device = adapter->request_device("test device");
        ASSERT_TRUE(device.has_value()) << device.error().message;
        device_ = std::move(*device);
        queue_ = device_.queue();
    }

    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so the device may still be
        // empty. The wait comes before the log is read, so messages raised during it are reported
        // too.
        if (device_) device_.poll(Device::PollMode::Wait);
        std::lock_guard lock(validation_->mutex);
        for (const auto& message : validation_->messages) ADD_FAILURE() << "validation: " << message;
    }

    // A failed compile or module creation is recorded without stopping the test: an empty word
    // list or a default ShaderModule takes its place.
    ShaderModule module(std::string_view glsl, ShaderStage stage) {
        auto spirv = compile_glsl(glsl, stage, "test.glsl");
        EXPECT_TRUE(spirv.has_value()) << (spirv ? "" : spirv.error().message);
        auto module = device_.create_shader_module("test", spirv.value_or(std::vector<uint32_t>{}));
        EXPECT_TRUE(module.has_value());
        return module.value_or(ShaderModule{});
    }

    // Submits, waits and returns the bytes of `buffer` (which needs MapRead).
    std::vector<std::byte> read_buffer(const Buffer& buffer) {
        bool mapped = false;
        // Nothing is submitted here, so the caller must already have submitted the work that fills
        // the buffer. The callback writes to a local by reference and must therefore run before
        // this method returns.
        buffer.map_async(0, buffer.size(), [&](std::expected<void, GpuError> result) {
            EXPECT_TRUE(result.has_value());
            mapped = true;
        });
        device_.poll(Device::PollMode::Wait);
        EXPECT_TRUE(mapped);
        auto range = buffer.mapped_range(0, buffer.size());
        // Copied before unmap, since the range views the mapped memory.
        std::vector<std::byte> bytes(range.begin(), range.end());
        buffer.unmap();
        return bytes;
    }

    // The texels of one mip level, rows packed tightly, read through a buffer with aligned rows.
    std::vector<std::byte> read_texture(const Texture& texture, uint32_t mip_level = 0) {
        // Halving can reach zero, so each side is kept at 1 or more: a width of 5 gives 2 at level
        // 1 and 1 at level 3.
        const uint32_t width = std::max(1u, texture.size().width >> mip_level);
        const uint32_t height = std::max(1u, texture.size().height >> mip_level);
        const uint32_t row = width * texel_size(texture.format());
        // Rounds up to a multiple of the alignment: if that is 256, a 400-byte row gets a 512-byte
        // pitch.
        const uint32_t pitch = (row + COPY_BYTES_PER_ROW_ALIGNMENT - 1) / COPY_BYTES_PER_ROW_ALIGNMENT *
                               COPY_BYTES_PER_ROW_ALIGNMENT;
        Buffer readback = device_.create_buffer(
            {"readback", uint64_t{pitch} * height, BufferUsage::MapRead | BufferUsage::CopyDst});
        CommandEncoder encoder = device_.create_command_encoder("readback");
        encoder.copy_texture_to_buffer({texture, mip_level}, {readback, {0, pitch, std::nullopt}}, {width, height, 1});
        queue_.submit({encoder.finish()});
        auto padded = read_buffer(readback);
        std::vector<std::byte> bytes(uint64_t{row} * height);
        for (uint32_t y = 0; y < height; ++y) std::memcpy(&bytes[uint64_t{y} * row], &padded[uint64_t{y} * pitch], row);
        return bytes;
    }

    template <class T>
    static std::vector<T> as(const std::vector<std::byte>& bytes) {
        // A remainder smaller than T is dropped: 10 bytes read as uint32_t give 2 values.
        std::vector<T> values(bytes.size() / sizeof(T));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }

    std::shared_ptr<ValidationLog> validation_ = std::make_shared<ValidationLog>();
    Instance instance_;
    Device device_;
    Queue queue_;
};

template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
    // The span views the vector's memory, so the vector must outlive it and not reallocate
    // meanwhile.
    return std::as_bytes(std::span(values));
}

}  // namespace qx::gpu::testing
