/*
 * Keeps one toolkit font atlas that grows as text needs new sizes and characters. The constructor
 * drops unreadable faces, resolves families to face indices and makes the first build. During a
 * frame, `font` and `note_missing_glyph` only record what is wanted and set `dirty_`, while
 * drawing goes on with what is already built. Between frames `rebuild_if_needed` runs `build`,
 * which adds the new sizes and packs the whole atlas again.
 */
#include "qx_gui/font_atlas.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui_freetype.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace qx::gui {
namespace {

// Every font holds Latin-1, the ellipsis and the replacement character from its first build.
constexpr char32_t FIRST_PRINTABLE = 0x20;
constexpr char32_t LAST_LATIN1 = 0xFF;
constexpr char32_t ELLIPSIS = 0x2026;
constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// FreeType must be able to open a face, or the toolkit's builder fails the whole atlas.
bool face_opens(FT_Library library, const FontFace& face) {
    // The upper limit is there because the toolkit takes a font's byte count as an int.
    if (face.data.empty() || face.data.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    FT_Face ft_face = nullptr;
    const auto* bytes = reinterpret_cast<const FT_Byte*>(face.data.data());
    if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(face.data.size()), face.index,
                           &ft_face) != 0) {
        return false;
    }
    FT_Done_Face(ft_face);
    return true;
}

// Turns code points into the toolkit's list of inclusive first and last pairs, ended by 0. For
// example 0x41, 0x42, 0x43, 0x2026 become 0x41, 0x43, 0x2026, 0x2026, 0. The input must be sorted
// and free of duplicates, as a repeated value would break a run in two.
std::vector<ImWchar> to_ranges(const std::vector<char32_t>& sorted) {
    std::vector<ImWchar> ranges;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) {
            ++j;
        }
        ranges.push_back(static_cast<ImWchar>(sorted[i]));
        ranges.push_back(static_cast<ImWchar>(sorted[j]));
        i = j + 1;
    }
    ranges.push_back(0);
    return ranges;
}

}  // namespace

GrowingFontAtlas::GrowingFontAtlas(FontSet fonts) : fonts_(std::move(fonts)) {
    // UserData is a void pointer that the missing-glyph macro casts back to MissingGlyphSink, so
    // exactly that base pointer must be stored; the address of the whole object may differ.
    atlas_.UserData = static_cast<MissingGlyphSink*>(this);
    atlas_.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();

    FT_Library library = nullptr;
    QX_ASSERT(FT_Init_FreeType(&library) == 0, "FreeType cannot start");
    std::vector<bool> usable(fonts_.faces.size());
    for (std::size_t i = 0; i < fonts_.faces.size(); ++i) {
        usable[i] = face_opens(library, fonts_.faces[i]);
        if (!usable[i]) {
            spdlog::warn("font face \"{}\" cannot be read; it is left out", fonts_.faces[i].name);
        }
    }
    FT_Done_FreeType(library);

    for (const FontFamily& family : fonts_.families) {
        Family& out = families_.emplace_back(Family{family.name, {}});
        for (const std::string& name : family.faces) {
            auto it = std::find_if(fonts_.faces.begin(), fonts_.faces.end(),
                                   [&](const FontFace& face) { return face.name == name; });
            if (it == fonts_.faces.end()) {
                spdlog::warn("font family \"{}\" names the unknown face \"{}\"", family.name, name);
            } else if (usable[static_cast<std::size_t>(it - fonts_.faces.begin())]) {
                // The order of names is kept, as the first face becomes the base font and the
                // later ones fill its gaps. A family left with no usable face still exists and
                // gets the built-in font in `build`.
                out.faces.push_back(static_cast<std::size_t>(it - fonts_.faces.begin()));
            }
        }
    }

    // The toolkit's built-in font is the first font: it stands in for a family until the family
    // has been built at some size.
    atlas_.AddFontDefault();
    build();
}

GrowingFontAtlas::~GrowingFontAtlas() {
    atlas_.UserData = nullptr;
    // The faces' bytes belong to the font set, not to the toolkit.
    for (ImFontConfig& config : atlas_.ConfigData) {
        const auto* data = static_cast<const std::byte*>(config.FontData);
        const bool borrowed = std::any_of(fonts_.faces.begin(), fonts_.faces.end(), [&](const FontFace& face) {
            return data == face.data.data();
        });
        // With a null pointer the toolkit has nothing to free for this entry. The built-in font's
        // data matches no face, so it stays with the toolkit, which frees it.
        if (borrowed) config.FontData = nullptr;
    }
}

// `font` panics on an unknown family, so a caller unsure of a name can ask here first.
bool GrowingFontAtlas::has_family(std::string_view family) const {
    return std::any_of(families_.begin(), families_.end(), [&](const Family& f) { return f.name == family; });
}

ImFont* GrowingFontAtlas::font(std::string_view family, float pixel_size) {
    auto family_it = std::find_if(families_.begin(), families_.end(),
                                  [&](const Family& f) { return f.name == family; });
    QX_ASSERT(family_it != families_.end(), "no font family \"{}\"", family);
    const auto family_index = static_cast<std::size_t>(family_it - families_.begin());
    // Sizes snap to quarter pixels, at least 1, so that nearly equal requests share one font: 13.1
    // gives 13.0 and 13.2 gives 13.25. Quarters are exact in a float, which makes the size
    // dependable as part of the map key.
    const float size = std::max(1.0F, std::round(pixel_size * 4.0F) / 4.0F);

    SizedFont* wanted = nullptr;
    if (auto it = by_key_.find({family_index, size}); it != by_key_.end()) {
        wanted = it->second;
    } else {
        wanted = &add_size(family_index, size);
    }
    if (wanted->built) {
        return wanted->font;
    }
    // Not built yet: the family's nearest built size stands in for this frame.
    ImFont* nearest = atlas_.Fonts[0];
    float best = INFINITY;
    for (const auto& sized : sized_) {
        // With 14 and 20 built and 16 wanted, the distances are 2 and 4, so 14 stands in. On a tie
        // the size added earlier wins.
        if (sized->family == family_index && sized->built &&
            std::abs(sized->pixel_size - size) < best) {
            best = std::abs(sized->pixel_size - size);
            nearest = sized->font;
        }
    }
    return nearest;
}

GrowingFontAtlas::SizedFont& GrowingFontAtlas::add_size(std::size_t family, float pixel_size) {
    // Each entry is allocated on its own so that its address survives growth of `sized_`;
    // `by_key_`, `by_font_` and `missing_` all hold plain pointers to it.
    auto& sized = *sized_.emplace_back(std::make_unique<SizedFont>());
    sized.family = family;
    sized.pixel_size = pixel_size;
    for (char32_t c = FIRST_PRINTABLE; c <= LAST_LATIN1; ++c) {
        sized.requested.push_back(c);
    }
    sized.requested.push_back(ELLIPSIS);
    sized.requested.push_back(REPLACEMENT_CHARACTER);
    by_key_[{family, pixel_size}] = &sized;
    dirty_ = true;
    return sized;
}

// Asks for characters before they are drawn, by the same path as a missed glyph; those already
// requested are ignored.
void GrowingFontAtlas::request(const ImFont& font, std::span<const char32_t> codepoints) {
    for (char32_t c : codepoints) {
        note_missing_glyph(font, c);
    }
}

void GrowingFontAtlas::note_missing_glyph(const ImFont& font, unsigned int codepoint) {
    auto it = by_font_.find(&font);
    // Fonts that `build` did not register, such as the built-in first font, are ignored. Code
    // point 0 must not get through, because it would end the range list early.
    if (it == by_font_.end() || codepoint == 0 || codepoint > IM_UNICODE_CODEPOINT_MAX) {
        return;
    }
    SizedFont& sized = *it->second;
    if (std::binary_search(sized.requested.begin(), sized.requested.end(), codepoint)) {
        return;  // asked for before: no face of the family has it
    }
    // Queued rather than inserted, since the binary search above needs `requested` to stay sorted.
    // One character may be queued several times in a frame; `build` removes the repeats.
    missing_.emplace_back(&sized, codepoint);
    dirty_ = true;
}

bool GrowingFontAtlas::rebuild_if_needed() {
    if (!dirty_) {
        return false;
    }
    // The toolkit locks the atlas during a frame, when draw commands already refer to its glyph
    // positions.
    QX_ASSERT(!atlas_.Locked, "the font atlas is rebuilt between frames only");
    build();
    return true;
}

void GrowingFontAtlas::build() {
    for (auto [sized, codepoint] : missing_) {
        sized->requested.push_back(codepoint);
    }
    missing_.clear();

    for (auto& sized : sized_) {
        // Sizes set up by an earlier build keep their configs and their ImFont, so only their
        // ranges change below.
        if (sized->config_count > 0 || sized->font != nullptr) {
            continue;
        }
        const Family& family = families_[sized->family];
        // An index, not a pointer, because ConfigData may move when it grows. A family of three
        // faces added right after the built-in font gets configs 1 to 3.
        sized->first_config = atlas_.ConfigData.Size;
        if (family.faces.empty()) {
            ImFontConfig config;
            config.SizePixels = sized->pixel_size;
            sized->font = atlas_.AddFontDefault(&config);
        }
        for (std::size_t i = 0; i < family.faces.size(); ++i) {
            const FontFace& face = fonts_.faces[family.faces[i]];
            ImFontConfig config;
            // The toolkit reads the face in place: marked as its own, it makes no copy (it copies
            // every face it does not own, once per size). It never writes the bytes, and the
            // destructor takes them back before the toolkit would free them.
            config.FontData = const_cast<std::byte*>(face.data.data());
            config.FontDataSize = static_cast<int>(face.data.size());
            config.FontDataOwnedByAtlas = true;
            config.FontNo = face.index;
            config.SizePixels = sized->pixel_size;
            // Later faces merge into the font of the first, so a character takes its glyph from
            // the earliest face that has it.
            config.MergeMode = i > 0;
            // ImFontConfig starts zeroed, so leaving the last byte alone keeps a long name
            // terminated.
            std::strncpy(config.Name, face.name.c_str(), sizeof(config.Name) - 1);
            ImFont* font = atlas_.AddFont(&config);
            if (i == 0) {
                sized->font = font;
            }
        }
        sized->config_count = atlas_.ConfigData.Size - sized->first_config;
        by_font_[sized->font] = sized.get();
    }

    for (auto& sized : sized_) {
        std::sort(sized->requested.begin(), sized->requested.end());
        sized->requested.erase(std::unique(sized->requested.begin(), sized->requested.end()),
                               sized->requested.end());
        // The toolkit stores only a pointer to the ranges. The new vector has a new buffer, so
        // every config of this size must be pointed at it again before Build reads it.
        sized->ranges = to_ranges(sized->requested);
        for (int i = 0; i < sized->config_count; ++i) {
            atlas_.ConfigData[sized->first_config + i].GlyphRanges = sized->ranges.data();
        }
    }

    atlas_.ClearTexData();
    QX_ASSERT(atlas_.Build(), "the font atlas cannot be built");
    for (auto& sized : sized_) {
        sized->built = true;
    }
    dirty_ = false;
    // Counts the builds, so a changed value means the glyphs and texture pixels are new.
    ++generation_;
}

}  // namespace qx::gui
