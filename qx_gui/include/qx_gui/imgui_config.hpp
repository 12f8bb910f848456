#pragma once
// Our build configuration of Dear ImGui (included by imgui.h through IMGUI_USER_CONFIG).

#include "qx_base/panic.hpp"

// Characters are 32 bits wide, so text above U+FFFF (emoji, historic scripts) has glyphs.
#define IMGUI_USE_WCHAR32
// Glyphs are rasterised with FreeType (hinting, CFF and collection fonts).
#define IMGUI_ENABLE_FREETYPE
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
#define IMGUI_DISABLE_OBSOLETE_KEYIO
// Nothing of the toolkit writes files or opens programs on its own.
#define IMGUI_DISABLE_DEFAULT_SHELL_FUNCTIONS

// A failed toolkit assertion is a broken invariant of ours: it panics like any other.
#define IM_ASSERT(_EXPR) QX_ASSERT((_EXPR), "GUI toolkit: {}", #_EXPR)

struct ImFont;

namespace qx::gui {

// Told of every character that a font was asked to draw but has no glyph for. The font atlas
// that owns the font (ImFontAtlas::UserData) collects them and adds the glyphs before the next
// frame.
class MissingGlyphSink {
public:
    virtual void note_missing_glyph(const ImFont& font, unsigned int codepoint) = 0;

protected:
    ~MissingGlyphSink() = default;
};

}  // namespace qx::gui

#define IMGUI_ON_MISSING_GLYPH(font, codepoint)                                               \
    do {                                                                                      \
        if ((font)->ContainerAtlas != nullptr && (font)->ContainerAtlas->UserData != nullptr) \
            static_cast<::qx::gui::MissingGlyphSink*>(                                \
                (font)->ContainerAtlas->UserData)                                             \
                ->note_missing_glyph(*(font), (codepoint));                                   \
    } while (false)
