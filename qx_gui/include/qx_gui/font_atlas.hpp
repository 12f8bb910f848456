#pragma once
// The GUI's font atlas, which grows while the program runs.
//
// Baking every glyph of every face up front is out of the question (the program's font set holds
// over a hundred faces, CJK among them), so a font starts with Latin-1 only. Whenever text asks a
// font for a character it has no glyph for, the toolkit tells the atlas (see imgui_config.hpp);
// between two frames `rebuild_if_needed` adds every such character, tried face by face in the
// family's order, and rebuilds the texture. The text shows from the next frame on. Characters no
// face covers are remembered, so they never cause another rebuild.
//
// Fonts are families at a pixel size. A size asked for for the first time is added at the next
// rebuild; until then the family's nearest built size stands in.

#include "qx_gui/imgui_config.hpp"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx::gui {

// One font face: the font file's bytes, referenced in place (never copied), and the index of the
// face within the file (collections hold several). `owner`, when set, keeps the bytes alive.
struct FontFace {
    std::string name;
    std::span<const std::byte> data;
    int index = 0;
    std::shared_ptr<const void> owner;
};

// A named list of faces in fallback order: a character is drawn by the first face that has it.
struct FontFamily {
    std::string name;
    std::vector<std::string> faces;
};

struct FontSet {
    std::vector<FontFace> faces;
    std::vector<FontFamily> families;
};

class GrowingFontAtlas final : MissingGlyphSink {
public:
    // Faces FreeType cannot open are logged and left out of their families; a family left with
    // no face draws with the toolkit's built-in font.
    explicit GrowingFontAtlas(FontSet fonts);
    ~GrowingFontAtlas();
    GrowingFontAtlas(const GrowingFontAtlas&) = delete;
    GrowingFontAtlas& operator=(const GrowingFontAtlas&) = delete;

    // The toolkit's atlas (give it to the GUI context). Built once before this returns.
    ImFontAtlas& imgui_atlas() { return atlas_; }

    // The font of `family` at `pixel_size` (rounded to a quarter pixel). A new size is added at
    // the next rebuild; this frame gets the family's nearest built size. Unknown families panic.
    ImFont* font(std::string_view family, float pixel_size);
    // Whether the set has a family of that name.
    bool has_family(std::string_view family) const;

    // Asks for characters ahead of drawing them, as a missing glyph would.
    void request(const ImFont& font, std::span<const char32_t> codepoints);

    bool rebuild_pending() const { return dirty_; }

    // Between frames only (never between the toolkit's NewFrame and Render): adds the sizes and
    // characters asked for since the last build and rebuilds the atlas. True when it rebuilt: the
    // texture must be uploaded again.
    bool rebuild_if_needed();

    // Counts the builds; a renderer re-uploads the texture when it changes.
    std::uint64_t generation() const { return generation_; }

private:
    struct SizedFont {
        std::size_t family = 0;
        float pixel_size = 0;
        ImFont* font = nullptr;
        int first_config = 0;  // its faces' entries in the atlas's ConfigData
        int config_count = 0;
        std::vector<char32_t> requested;  // sorted, unique: every character ever asked of it
        std::vector<ImWchar> ranges;      // `requested` as the toolkit's zero-ended ranges
        bool built = false;
    };
    struct Family {
        std::string name;
        std::vector<std::size_t> faces;  // indices into fonts_.faces, usable faces only
    };

    void note_missing_glyph(const ImFont& font, unsigned int codepoint) override;
    SizedFont& add_size(std::size_t family, float pixel_size);
    void build();

    FontSet fonts_;
    std::vector<Family> families_;
    std::vector<std::unique_ptr<SizedFont>> sized_;
    std::unordered_map<const ImFont*, SizedFont*> by_font_;
    std::map<std::pair<std::size_t, float>, SizedFont*> by_key_;
    std::vector<std::pair<SizedFont*, char32_t>> missing_;  // since the last rebuild
    ImFontAtlas atlas_;
    bool dirty_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace qx::gui
