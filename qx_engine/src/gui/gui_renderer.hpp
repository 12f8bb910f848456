#pragma once
// Draws a GUI frame's draw data onto a render target with the GPU layer: the program's own
// pipeline (premultiplied-alpha blending, one scissor rectangle per draw command), vertex and
// index buffers that grow as frames need, and the font atlas uploaded again whenever it was
// rebuilt. The GUI is drawn over what the target holds (the page output).

#include <device.hpp>
#include <imgui.h>

#include <cstdint>
#include <expected>

namespace qx::engine::gui {

class GuiRenderer {
public:
    // `target_format` is the format of the textures it draws onto.
    static std::expected<GuiRenderer, gpu::GpuError> create(const gpu::Device& device,
                                                            gpu::TextureFormat target_format);

    // Uploads the atlas when `atlas_generation` differs from the last upload (or its size
    // changed), writes the frame's geometry and records one pass that loads `target` and draws
    // every command list over it. Commands that name a texture other than the atlas are skipped.
    void render(gpu::CommandEncoder& encoder, const gpu::Texture& target,
                const ImDrawData& draw_data, ImFontAtlas& atlas, std::uint64_t atlas_generation);

    // The sizes the buffers have grown to (bytes), for tests and statistics.
    std::uint64_t vertex_capacity() const { return vertex_buffer_ ? vertex_buffer_.size() : 0; }
    std::uint64_t index_capacity() const { return index_buffer_ ? index_buffer_.size() : 0; }

private:
    GuiRenderer() = default;
    void upload_atlas(ImFontAtlas& atlas);
    void write_geometry(const ImDrawData& draw_data);

    gpu::Device device_;
    gpu::RenderPipeline pipeline_;
    gpu::BindGroupLayout layout_;
    gpu::Sampler sampler_;
    gpu::Buffer uniforms_;
    gpu::Buffer vertex_buffer_;
    gpu::Buffer index_buffer_;
    gpu::Texture atlas_texture_;
    gpu::BindGroup bind_group_;
    std::uint64_t uploaded_generation_ = 0;
    bool uploaded_ = false;
};

}  // namespace qx::engine::gui
