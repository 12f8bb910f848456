#pragma once
// Draws a GUI frame (a snapshot, see gui_frame_snapshot.hpp) onto a render target with the GPU
// layer: the program's own pipeline (premultiplied-alpha blending, one scissor rectangle per draw
// command), vertex and index buffers that grow as frames need, and the font atlas uploaded again
// whenever a snapshot brings a new one. The GUI is drawn over what the target holds (the page
// output). Runs on whichever thread renders; it touches no GUI context.

#include "gui_frame_snapshot.hpp"
#include "qx_gpu/device.hpp"

#include <cstdint>
#include <expected>
#include <optional>

namespace qx::gui {

class GuiRenderer {
public:
    // `target_format` is the format of the textures it draws onto.
    static std::expected<GuiRenderer, gpu::GpuError> create(const gpu::Device& device,
                                                            gpu::TextureFormat target_format);

    // Uploads the snapshot's atlas image if it brings one, writes the frame's geometry and
    // records one pass that loads `target` and draws every list over it. Commands that name a
    // texture other than the atlas are skipped, and so is a frame drawn against an atlas that was
    // never uploaded.
    void render(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const GuiFrameSnapshot& frame);
    void render(gpu::CommandEncoder& encoder, const gpu::Texture& target, const GuiFrameSnapshot& frame) {
        render(encoder, target.create_view(), frame);
    }

    // The generation of the atlas on the GPU (pass it to `snapshot_frame`); none before the first.
    std::optional<std::uint64_t> atlas_generation() const { return uploaded_generation_; }

    // The sizes the buffers have grown to (bytes), for tests and statistics.
    std::uint64_t vertex_capacity() const { return vertex_buffer_ ? vertex_buffer_.size() : 0; }
    std::uint64_t index_capacity() const { return index_buffer_ ? index_buffer_.size() : 0; }

private:
    GuiRenderer() = default;
    void upload_atlas(const GuiAtlasImage& image);
    void write_geometry(const GuiFrameSnapshot& frame);

    gpu::Device device_;
    gpu::RenderPipeline pipeline_;
    gpu::RenderPipeline premultiplied_pipeline_;  // for vertex colours premultiplied by alpha
    gpu::BindGroupLayout layout_;
    gpu::Sampler sampler_;
    gpu::Buffer uniforms_;
    gpu::Buffer vertex_buffer_;
    gpu::Buffer index_buffer_;
    gpu::Texture atlas_texture_;
    gpu::BindGroup bind_group_;
    std::optional<std::uint64_t> uploaded_generation_;
};

}  // namespace qx::gui
