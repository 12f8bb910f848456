#pragma once
// A GUI frame's output as plain owned values, so that it can cross to the render thread while
// the main thread builds the next frame: the draw lists, and the atlas image when it changed.

#include "qx_gui/font_atlas.hpp"

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::gui {

struct GuiDrawCommand {
    ImVec4 clip_rect;  // min x, min y, max x, max y in the GUI's units
    ImTextureID texture = nullptr;
    std::uint32_t vertex_offset = 0;  // within its list
    std::uint32_t index_offset = 0;   //
    std::uint32_t index_count = 0;
    bool premultiplied = false;  // vertex colours are premultiplied by alpha
};

struct GuiDrawList {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<GuiDrawCommand> commands;
};

// The atlas texture in RGBA8 (white with coverage in alpha, or colour glyphs).
struct GuiAtlasImage {
    std::uint64_t generation = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct GuiFrameSnapshot {
    ImVec2 display_pos;
    ImVec2 display_size;
    ImVec2 framebuffer_scale{1, 1};
    ImTextureID atlas_texture = nullptr;  // the texture id that names the atlas in commands
    std::uint64_t atlas_generation = 0;   // the atlas the commands' coordinates refer to
    std::vector<GuiDrawList> lists;
    std::optional<GuiAtlasImage> atlas;  // present when the atlas changed since the last snapshot
};

// Copies `draw_data`. Callbacks are left out; the kit's premultiplied markers mark the commands
// after them in their list (kit::begin_premultiplied). The atlas image is copied too when
// its generation differs from `uploaded_generation`, the one the renderer holds (none yet:
// nullopt; see GuiRenderer::atlas_generation).
GuiFrameSnapshot snapshot_frame(const ImDrawData& draw_data, GrowingFontAtlas& atlas,
                                std::optional<std::uint64_t> uploaded_generation);

}  // namespace qx::gui
