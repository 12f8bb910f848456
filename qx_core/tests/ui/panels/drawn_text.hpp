#pragma once
// The text a window of the GUI drew last frame, read back from its draw list: each glyph quad is
// matched to its glyph in the font atlas by its texture's top-left corner (a glyph cut at its
// bottom or right by a clip edge keeps that corner). Needs the drawing context current.

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::core::testing {

struct DrawnLine {
    float top = 0.0F;  // the line's top (its baseline less the font's ascent)
    float left = 0.0F;  // its first glyph's left edge
    std::string text;  // without spaces, which draw nothing
    ImU32 color = 0;   // of the line's first glyph
};

// The lines of text drawn into `list` inside its clip rectangles (a gap wider than the font's size
// parts two texts on one row, as of two buttons) (rows drawn clipped to nothing,
// as a virtual list measures them, are left out), top to bottom. Glyphs cut at their top or left
// are left out.
inline std::vector<DrawnLine> drawn_lines(const ImDrawList& list) {
    std::map<std::array<float, 2>, const ImFontGlyph*> glyphs;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        for (const ImFontGlyph& g : font->Glyphs) {
            if (g.Visible) glyphs[{g.U0, g.V0}] = &g;
        }
    }
    struct Glyph {
        float x, right;
        char32_t codepoint;
        ImU32 color;
    };
    std::map<int, std::vector<Glyph>> by_line;  // by the line's top, rounded
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        const ImVec4 clip = cmd.ClipRect;
        if (clip.z <= clip.x || clip.w <= clip.y) continue;
        for (unsigned i = cmd.IdxOffset; i + 5 < cmd.IdxOffset + cmd.ElemCount; i += 6) {
            const ImDrawVert& a = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i)])];
            const ImDrawVert& c = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i + 2)])];
            const auto it = glyphs.find({a.uv.x, a.uv.y});
            if (it == glyphs.end()) continue;
            if (c.pos.x <= clip.x || a.pos.x >= clip.z || c.pos.y <= clip.y || a.pos.y >= clip.w) continue;
            const ImFontGlyph& g = *it->second;
            // Position and texture are cut alike: pixels per texture unit give the glyph's scale.
            const float scale = (c.pos.y - a.pos.y) / (c.uv.y - a.uv.y) * (g.V1 - g.V0) / (g.Y1 - g.Y0);
            const float top = a.pos.y - g.Y0 * scale;
            by_line[static_cast<int>(std::lround(top))].push_back({a.pos.x, c.pos.x, static_cast<char32_t>(g.Codepoint), a.col});
        }
    }
    std::vector<DrawnLine> lines;
    const float gap = ImGui::GetFontSize();
    for (auto& [top, line] : by_line) {
        std::ranges::sort(line, {}, &Glyph::x);
        float right = line.front().x;
        for (const Glyph& g : line) {
            if (g.x - right > gap || lines.empty() || lines.back().top != static_cast<float>(top)) {
                lines.push_back({static_cast<float>(top), g.x, {}, g.color});
            }
            char buffer[5] = {};
            ImTextCharToUtf8(buffer, static_cast<unsigned>(g.codepoint));
            lines.back().text += buffer;
            right = g.right;
        }
    }
    return lines;
}

// The window drawn last frame whose name contains `part`.
inline ImGuiWindow* drawn_window(std::string_view part) {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && std::string_view(window->Name).find(part) != std::string_view::npos) return window;
    }
    return nullptr;
}

// `text` without its spaces, as drawn lines hold it.
inline std::string without_spaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += c;
    }
    return out;
}

}  // namespace qx::core::testing
