#pragma once
// AdvanceMemo: a glyph's advances as one tessellation job reads them. Every text item needs its
// glyph's advance (and a vertical span's glyph also its horizontal width); a page repeats few
// glyphs many times, so each (font, glyph id, writing mode) is asked of the library once per job
// and the answer, or its failure, reused. One job's own: used by its thread only.

#include "page_assets/glyph_engine_calls.hpp"

#include <mupdf/fitz.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace qx::core::tessellation {

class AdvanceMemo {
public:
    explicit AdvanceMemo(const page_assets::GlyphEngineCalls& calls) : calls_(&calls) {}

    // The glyph's advance in writing mode `mode` (0 horizontal, 1 vertical), read through the
    // library on first use (the calling thread's context); a failure is logged once as the `what`
    // of the glyph and stays absent.
    std::optional<float> advance(fz_font* font, std::int32_t glyph, std::uint8_t mode, std::string_view what);

private:
    struct Key {
        const fz_font* font;
        std::int32_t glyph;
        std::uint8_t mode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    const page_assets::GlyphEngineCalls* calls_;
    std::unordered_map<Key, std::optional<float>, KeyHash> advances_;
};

}  // namespace qx::core::tessellation
