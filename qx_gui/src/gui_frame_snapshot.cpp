/*
 * Deep-copies one finished ImGui frame into vectors of its own, so that later ImGui work on its
 * buffers cannot disturb the copy. Marker callbacks in a draw list become a flag on the draw
 * commands behind them. The atlas pixels join the copy only when the caller's generation differs
 * from the atlas's current one, which keeps the usual frame down to geometry.
 */
#include "gui_frame_snapshot.hpp"

#include "kit/draw_markers.hpp"

#include <span>

namespace qx::gui {

GuiFrameSnapshot snapshot_frame(const ImDrawData& draw_data, GrowingFontAtlas& atlas,
                                std::optional<std::uint64_t> uploaded_generation) {
    GuiFrameSnapshot snapshot;
    snapshot.display_pos = draw_data.DisplayPos;
    snapshot.display_size = draw_data.DisplaySize;
    snapshot.framebuffer_scale = draw_data.FramebufferScale;
    snapshot.atlas_texture = atlas.imgui_atlas().TexID;
    snapshot.atlas_generation = atlas.generation();
    for (const ImDrawList* list :
         std::span(draw_data.CmdLists.Data, static_cast<std::size_t>(draw_data.CmdLists.Size))) {
        GuiDrawList& out = snapshot.lists.emplace_back();
        out.vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
        out.indices.assign(list->IdxBuffer.begin(), list->IdxBuffer.end());
        bool premultiplied = false;
        for (const ImDrawCmd& command : list->CmdBuffer) {
            // A marker is itself a callback command: it switches the flag, then fails the nullptr
            // test below and leaves no command behind. The flag starts false again for each list,
            // so a marker does not reach into the next one.
            if (command.UserCallback == kit::detail::premultiplied_on) premultiplied = true;
            if (command.UserCallback == kit::detail::premultiplied_off) premultiplied = false;
            if (command.UserCallback == nullptr && command.ElemCount > 0) {
                out.commands.push_back({command.ClipRect, command.TextureId, command.VtxOffset,
                                        command.IdxOffset, command.ElemCount, premultiplied});
            }
        }
    }
    // An empty optional is unequal to every generation, so a caller that has nothing uploaded gets
    // the image.
    if (uploaded_generation != atlas.generation()) {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        atlas.imgui_atlas().GetTexDataAsRGBA32(&pixels, &width, &height);
        QX_ASSERT(pixels != nullptr && width > 0 && height > 0, "the font atlas has no pixels");
        snapshot.atlas = GuiAtlasImage{
            atlas.generation(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
            std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
    }
    return snapshot;
}

}  // namespace qx::gui
