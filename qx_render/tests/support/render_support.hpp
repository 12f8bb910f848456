/*
 * Gives render tests a known picture to draw and the means to check it. `clear_graph` wraps a view
 * node that fills a view with its camera's colour; tests register it under `ClearGraph` and point
 * cameras at that label. `validated_render_plugin` collects the GPU's validation messages in a
 * shared `ValidationMessages`, whose `check` turns them into test failures at the end.
 * `read_texture` copies a texture back to the CPU, blocking until the data has arrived.
 */
#pragma once
// A test view node that clears the view's main texture and its output to the camera's colour,
// and a texture readback.

#include "qx_render/camera.hpp"
#include "qx_render/render_graph.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_render/view_target.hpp"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace qx::engine::testing {

// `ClearGraph` labels the sub-graph that cameras name, `ClearNodeLabel` the single node inside it.
struct ClearGraph {};
struct ClearNodeLabel {};

class ClearViewNode final : public render::ViewNode {
public:
    std::expected<void, render::NodeRunError> run(render::RenderGraphContext&, render::RenderContext& context, Entity view,
                                          World& world) override {
        const auto* camera = world.get<render::ExtractedCamera>(view);
        const auto* target = world.get<render::ViewTarget>(view);
        // A view without an extracted camera or a target is skipped and does not count as an
        // error.
        if (!camera || !target) return {};
        auto& encoder = context.command_encoder();
        const gpu::Color color = camera->clear_color.color;
        // With a multisampled texture the pass draws into that and resolves into the ordinary one;
        // otherwise the resolve target stays empty.
        const bool resolve = target->current().multisampled.has_value();
        // The first take must find the flag raised and lower it for the second. Running this node
        // twice on one target therefore needs the flag raised again in between.
        EXPECT_TRUE(target->take_main_first_use());
        EXPECT_FALSE(target->take_main_first_use());
        // The pass ends without drawing anything, as the clear on load already fills the texture.
        encoder
            .begin_render_pass({.label = "test main",
                                .color_attachments = {{.view = target->main_texture_view(),
                                                       .resolve_target = resolve ? target->current().texture.default_view
                                                                                 : gpu::TextureView{},
                                                       .load = gpu::LoadOp::Clear,
                                                       .clear_value = color}}})
            .end();
        // The output is cleared by a pass of its own, not copied from the main texture, so no
        // other node is needed for the colour to show.
        encoder
            .begin_render_pass({.label = "test output",
                                .color_attachments = {{.view = target->out_view, .load = gpu::LoadOp::Clear, .clear_value = color}}})
            .end();
        return {};
    }
};

inline render::RenderGraph clear_graph() {
    render::RenderGraph graph;
    graph.add_view_node(render::render_label<ClearNodeLabel>(), ClearViewNode{});
    return graph;
}

// Validation messages of the render tests' GPU device; any message fails the test that made it.
struct ValidationMessages {
    // Shared pointers let copies of this struct use one lock and one list, so the plugin's
    // callback and the test's own object see the same messages.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> messages = std::make_shared<std::vector<std::string>>();
    // Leaves the list as it is, so calling it twice reports the same messages twice.
    void check() const {
        std::lock_guard lock(*mutex);
        for (const auto& m : *messages) ADD_FAILURE() << "validation: " << m;
    }
};

inline render::RenderPlugin validated_render_plugin(const ValidationMessages& log) {
    render::RenderPlugin render;
    render.synchronous_pipeline_compilation = true;
    render.validation = true;
    // Captures the log by value, which keeps the list and its mutex alive for as long as the
    // callback exists.
    render.on_validation_message = [log](std::string_view message) {
        std::lock_guard lock(*log.mutex);
        log.messages->emplace_back(message);
    };
    return render;
}

// Every pixel of a 1-sample RGBA8 texture whose width is a multiple of 64, as RGBA bytes.
inline std::vector<std::array<std::uint8_t, 4>> read_texture(const gpu::Device& device, const gpu::Texture& texture) {
    const auto size = texture.size();
    // WebGPU-style copies want rows aligned to 256 bytes: 64 texels * 4 bytes = 256, hence the
    // limit on the width.
    const std::uint32_t row = size.width * 4;
    const gpu::Buffer buffer = device.create_buffer(
        {.label = "readback", .size = std::uint64_t(row) * size.height, .usage = gpu::BufferUsage::CopyDst | gpu::BufferUsage::MapRead});
    auto encoder = device.create_command_encoder("readback");
    encoder.copy_texture_to_buffer({.texture = texture}, {.buffer = buffer, .layout = {.bytes_per_row = row}},
                                   {size.width, size.height, 1});
    device.queue().submit({encoder.finish()});
    bool mapped = false;
    buffer.map_async(0, std::uint64_t(row) * size.height, [&](auto result) { mapped = result.has_value(); });
    // The map callback writes to the local `mapped`, so it has to run here, before the flag is
    // tested and before the function returns.
    device.poll(gpu::Device::PollMode::Wait);
    std::vector<std::array<std::uint8_t, 4>> pixels;
    // A failed mapping gives an empty vector, so callers should check the size before they index.
    if (!mapped) return pixels;
    const auto bytes = buffer.mapped_range(0, std::uint64_t(row) * size.height);
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        pixels.push_back({std::uint8_t(bytes[i]), std::uint8_t(bytes[i + 1]), std::uint8_t(bytes[i + 2]), std::uint8_t(bytes[i + 3])});
    }
    // The pixels have been copied out by now; the mapped range may not be used after this.
    buffer.unmap();
    return pixels;
}

}  // namespace qx::engine::testing
