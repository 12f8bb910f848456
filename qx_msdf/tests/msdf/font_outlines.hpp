#pragma once
// Glyph outlines from Debian's fonts through FreeType, walked into a ShapeBuilder the way the
// PDF engine's path walk calls it. Shared by the quality tests and the benchmark.

#include "qx_msdf/shape_builder.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <string>
#include <vector>

namespace qx::msdf::testing {

inline constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* DEJAVU_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline constexpr const char* NOTO_SANS_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct FontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    explicit FontFace(const char* path, FT_Long index = 0) {
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, index, &face) != 0) {
            face = nullptr;
        }
    }
    ~FontFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
};

// One font and the characters taken from it.
struct GlyphSet {
    std::string name;
    const char* path;
    std::u32string characters;
};

inline std::u32string printable_ascii() {
    std::u32string s;
    for (char32_t c = 0x21; c <= 0x7E; ++c) s.push_back(c);
    return s;
}

// Printable ASCII and accented letters of DejaVu Sans and Serif, and CJK of Noto Sans CJK.
inline std::vector<GlyphSet> reference_glyph_sets() {
    std::u32string accented = U"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝàáâãäåçèéêëìíîïñòóôõöøùúûüýÿĀāĄąĆćČčĎďĘęĚěĞğŁłŃńŇňŐőŒœŘřŚśŠšŢţŤťŮůŰűŹźŻżŽžß";
    return {
        {"DejaVu Sans", DEJAVU_SANS, printable_ascii() + accented},
        {"DejaVu Serif", DEJAVU_SERIF, printable_ascii() + accented},
        {"Noto Sans CJK", NOTO_SANS_CJK, U"永東京語漢字愛鬱龍書國體學習電車雨雪風花鳥"},
    };
}

// Walks the glyph's unhinted outline, in em units (y up) and moved by shift, into builder: a
// move starts each contour and a close ends it, as the PDF engine reports glyph paths. False
// when the glyph has no outline.
inline bool walk_glyph(FT_Face face, char32_t character, ShapeBuilder& builder, Vector2 shift = {}) {
    FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    struct Walk {
        ShapeBuilder* builder;
        double unit;
        Vector2 shift;
        bool open = false;
        float x(const FT_Vector* v) const { return float(v->x * unit + shift.x); }
        float y(const FT_Vector* v) const { return float(v->y * unit + shift.y); }
    } walk{&builder, 1.0 / face->units_per_EM, shift};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        if (w->open) shape_closepath(nullptr, w->builder);
        shape_moveto(nullptr, w->builder, w->x(to), w->y(to));
        w->open = true;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        shape_lineto(nullptr, w->builder, w->x(to), w->y(to));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        shape_quadto(nullptr, w->builder, w->x(c), w->y(c), w->x(to), w->y(to));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        shape_curveto(nullptr, w->builder, w->x(c1), w->y(c1), w->x(c2), w->y(c2), w->x(to), w->y(to));
        return 0;
    };
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk) != 0) {
        return false;
    }
    if (walk.open) shape_closepath(nullptr, &builder);
    return true;
}

}  // namespace qx::msdf::testing
