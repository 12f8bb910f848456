// The embedded font set: its keys and families, each face's bytes, the glyph that draws a
// character (FreeType's, from the first face in family order that has it), and the icon glyphs.

#include "qx_gui/gui_context.hpp"
#include "qx_res/fonts/embedded_fonts.hpp"
#include "ui/gui_config.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qx::core::ui {
namespace {

// The embedded faces in insertion order. Scripts no Debian face covers (Chorasmian, Cypro-Minoan,
// Kawi, Nag Mundari, Nandinagari, Tangsa, Vithkuqi), the variants whose nearest faces come
// earlier (NKo Unjoined, Syriac Eastern and Western) and the test face are not among them.
const std::vector<std::string> KEYS = {
    "NotoSans", "NotoSansCJK", "NotoSansAdlam", "NotoSansAdlamUnjoined", "NotoSansAnatolianHieroglyphs",
    "NotoSansArabic", "NotoSansArmenian", "NotoSansAvestan", "NotoSansBalinese", "NotoSansBamum",
    "NotoSansBassaVah", "NotoSansBatak", "NotoSansBengali", "NotoSansBhaiksuki", "NotoSansBrahmi",
    "NotoSansBuginese", "NotoSansBuhid", "NotoSansCanadianAboriginal", "NotoSansCarian",
    "NotoSansCaucasianAlbanian", "NotoSansChakma", "NotoSansCham", "NotoSansCherokee", "NotoSansCoptic",
    "NotoSansCuneiform", "NotoSansCypriot", "NotoSansDeseret", "NotoSansDevanagari",
    "NotoSansEgyptianHieroglyphs", "NotoSansElbasan", "NotoSansElymaic", "NotoSansEthiopic",
    "NotoSansGeorgian", "NotoSansGlagolitic", "NotoSansGothic", "NotoSansGrantha", "NotoSansGujarati",
    "NotoSansGunjalaGondi", "NotoSansGurmukhi", "NotoSansHanifiRohingya", "NotoSansHanunoo",
    "NotoSansHatran", "NotoSansHebrew", "NotoSansImperialAramaic", "NotoSansIndicSiyaqNumbers",
    "NotoSansInscriptionalPahlavi", "NotoSansInscriptionalParthian", "NotoSansJavanese", "NotoSansKaithi",
    "NotoSansKannada", "NotoSansKayahLi", "NotoSansKharoshthi", "NotoSansKhmer", "NotoSansKhojki",
    "NotoSansKhudawadi", "NotoSansLao", "NotoSansLaoLooped", "NotoSansLepcha", "NotoSansLimbu",
    "NotoSansLinearA", "NotoSansLinearB", "NotoSansLisu", "NotoSansLycian", "NotoSansLydian",
    "NotoSansMahajani", "NotoSansMalayalam", "NotoSansMandaic", "NotoSansManichaean", "NotoSansMarchen",
    "NotoSansMasaramGondi", "NotoSansMath", "NotoSansMayanNumerals", "NotoSansMedefaidrin",
    "NotoSansMeeteiMayek", "NotoSansMendeKikakui", "NotoSansMeroitic", "NotoSansMiao", "NotoSansModi",
    "NotoSansMongolian", "NotoSansMono", "NotoSansMro", "NotoSansMultani", "NotoSansMyanmar",
    "NotoSansNabataean", "NotoSansNewa", "NotoSansNewTaiLue", "NotoSansNKo", "NotoSansNushu",
    "NotoSansOgham", "NotoSansOlChiki", "NotoSansOldHungarian", "NotoSansOldItalic",
    "NotoSansOldNorthArabian", "NotoSansOldPermic", "NotoSansOldPersian", "NotoSansOldSogdian",
    "NotoSansOldSouthArabian", "NotoSansOldTurkic", "NotoSansOriya", "NotoSansOsage", "NotoSansOsmanya",
    "NotoSansPahawhHmong", "NotoSansPalmyrene", "NotoSansPauCinHau", "NotoSansPhagsPa",
    "NotoSansPhoenician", "NotoSansPsalterPahlavi", "NotoSansRejang", "NotoSansRunic", "NotoSansSamaritan",
    "NotoSansSaurashtra", "NotoSansSharada", "NotoSansShavian", "NotoSansSiddham", "NotoSansSignWriting",
    "NotoSansSinhala", "NotoSansSogdian", "NotoSansSoraSompeng", "NotoSansSoyombo", "NotoSansSundanese",
    "NotoSansSylotiNagri", "NotoSansSymbols", "NotoSansSymbols2", "NotoSansSyriac", "NotoSansTagalog",
    "NotoSansTagbanwa", "NotoSansTaiLe", "NotoSansTaiTham", "NotoSansTaiViet", "NotoSansTakri",
    "NotoSansTamil", "NotoSansTamilSupplement", "NotoSansTelugu", "NotoSansThaana", "NotoSansThai",
    "NotoSansThaiLooped", "NotoSansTifinagh", "NotoSansTirhuta", "NotoSansUgaritic", "NotoSansVai",
    "NotoSansWancho", "NotoSansWarangCiti", "NotoSansYi", "NotoSansZanabazarSquare", "NotoEmoji", "Phosphor",
};

// Finds a family by name. An unknown name fails the test without stopping it and yields the first
// family, so the set must have at least one. The reference points into the set, which has to
// outlive it.
const gui::FontFamily& family(const gui::FontSet& set, std::string_view name) {
    for (const gui::FontFamily& f : set.families) {
        if (f.name == name) return f;
    }
    ADD_FAILURE() << "no family " << name;
    return set.families.front();
}

TEST(FontDefinitions, KeysAndFamilies) {
    ASSERT_EQ(KEYS.size(), 146U);
    const gui::FontSet set = font_definitions();
    std::vector<std::string> keys;
    for (const gui::FontFace& face : set.faces) {
        keys.push_back(face.name);
        // Face 0 is used even where the file is a collection with several faces, as the CJK one
        // is.
        EXPECT_EQ(face.index, 0);
    }
    EXPECT_EQ(keys, KEYS);
    std::vector<std::string> proportional;
    // The proportional family is every face but the monospaced one and the icons, 144 of the 146,
    // in insertion order.
    for (const std::string& key : KEYS) {
        if (key != "NotoSansMono" && key != "Phosphor") proportional.push_back(key);
    }
    // The monospaced face comes first so that it wins for each character it has; the 144
    // proportional faces follow as fallbacks, which makes 145.
    std::vector<std::string> monospace{"NotoSansMono"};
    monospace.insert(monospace.end(), proportional.begin(), proportional.end());
    ASSERT_EQ(set.families.size(), 3U);
    EXPECT_EQ(family(set, PROPORTIONAL_FAMILY).faces, proportional);
    EXPECT_EQ(family(set, MONOSPACE_FAMILY).faces, monospace);
    EXPECT_EQ(family(set, "Phosphor").faces, std::vector<std::string>{"Phosphor"});
    // Both calls must return the same object, not equal copies.
    EXPECT_EQ(&icon_font_family(), &icon_font_family());
}

// The bytes are the program's own, shared by every set: font files, in place.
TEST(FontDefinitions, FacesAreTheEmbeddedFilesInPlace) {
    const gui::FontSet a = font_definitions();
    const gui::FontSet b = font_definitions();
    std::size_t total = 0;
    for (std::size_t i = 0; i < a.faces.size(); ++i) {
        const auto bytes = a.faces[i].data;
        // Addresses are compared, not contents, so a set that copied its fonts would fail here.
        // The next check also ties face i to embedded font i, so both lists need the same order.
        EXPECT_EQ(bytes.data(), b.faces[i].data.data());
        EXPECT_EQ(bytes.data(), res::fonts::embedded_fonts()[i].data.data());
        // The four tag bytes are read next, so a shorter file has to stop the test here.
        ASSERT_GE(bytes.size(), 4U);
        const std::string tag(reinterpret_cast<const char*>(bytes.data()), 4);
        // The TrueType tag contains zero bytes, so its length is given explicitly; without it the
        // string would end at the first zero and be empty. The other two tags are OpenType with
        // CFF outlines and a font collection.
        EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "ttcf") << a.faces[i].name;
        total += bytes.size();
    }
    // The exact sizes pin these two files, so replacing either font means updating its number
    // here.
    EXPECT_EQ(a.faces[1].data.size(), 19'484'784U);   // the CJK collection
    EXPECT_EQ(a.faces.back().data.size(), 488'636U);  // Phosphor 2.1
    EXPECT_GT(total, 35'000'000U);
}

// Must be declared before any Face that uses it. Locals are destroyed in reverse order, and
// FT_Done_FreeType also frees the library's remaining faces, so a Face released after it would be
// freed twice.
struct FreeType {
    FT_Library library = nullptr;
    FreeType() { FT_Init_FreeType(&library); }
    ~FreeType() { FT_Done_FreeType(library); }
};

struct Face {
    FT_Face face = nullptr;
    // FreeType reads from the given bytes without copying them, so they must outlive the face. The
    // embedded fonts do, as they are part of the program.
    Face(FT_Library library, std::span<const std::byte> bytes) {
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0, &face);
    }
    ~Face() { FT_Done_Face(face); }
};

// A glyph image in a form that can be compared: one coverage byte per pixel, rows from the top,
// with no padding between them, so pixels holds width times rows bytes.
struct Rendered {
    float advance = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> pixels;
};

// The glyph as the toolkit's FreeType builder makes it: real-dimension size request, outline
// loading with normal hinting, normal rendering, advance rounded up.
Rendered render(FT_Face face, char32_t c, int pixels) {
    // Sizes are in 1/64 pixel, so 14 pixels become 896. A width of 0 means the same scale as the
    // height. The real-dimension type fits the face's ascender-to-descender height to the request
    // instead of its em square, so a nominal size would give glyphs of another size.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, pixels * 64, 0, 0};
    FT_Request_Size(face, &request);
    FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The advance is in 1/64 pixel too, and adding 63 before the division rounds it up: 449 gives
    // 512 / 64 = 8, while 448, exactly 7 pixels, gives 511 / 64 = 7.
    Rendered out{static_cast<float>((face->glyph->advance.x + 63) / 64), static_cast<int>(bitmap.width),
                 static_cast<int>(bitmap.rows), {}};
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        // Rows lie pitch bytes apart, which can be more than the width, so each row is copied on
        // its own and the padding is left out.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        out.pixels.insert(out.pixels.end(), row, row + bitmap.width);
    }
    return out;
}

// The glyph the atlas holds for `c` in `font`.
Rendered atlas_glyph(ImFontAtlas& atlas, ImFont& font, char32_t c) {
    // The lookup without fallback returns null for a missing glyph, which becomes an empty result.
    // The normal lookup would return the replacement glyph and hide that the character is missing.
    const ImFontGlyph* glyph = font.FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (glyph == nullptr) return {};
    unsigned char* alpha = nullptr;
    int tex_width = 0;
    int tex_height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &tex_width, &tex_height);
    // Texture coordinates are fractions of the atlas size. Multiplying back can land just under a
    // whole number, where 36.9999 would truncate to 36, so the results are rounded.
    const int x0 = static_cast<int>(std::lround(glyph->U0 * tex_width));
    const int y0 = static_cast<int>(std::lround(glyph->V0 * tex_height));
    Rendered out{glyph->AdvanceX, static_cast<int>(std::lround((glyph->U1 - glyph->U0) * tex_width)),
                 static_cast<int>(std::lround((glyph->V1 - glyph->V0) * tex_height)), {}};
    for (int y = 0; y < out.rows; ++y) {
        // The atlas has one byte per pixel and its rows are tex_width apart, not the glyph's
        // width.
        const unsigned char* row = alpha + static_cast<std::ptrdiff_t>(y0 + y) * tex_width + x0;
        out.pixels.insert(out.pixels.end(), row, row + out.width);
    }
    return out;
}

TEST(FontDefinitions, EachCharacterComesFromTheFirstFaceThatHasIt) {
    // The last two characters lie above U+FFFF, so ImWchar must be 32 bits wide for the casts in
    // this test to keep them.
    const std::array<char32_t, 9> characters{U'\u0041', U'\u05D0', U'\u0627', U'\u4E00', U'\uAC00',
                                             U'\u2605', U'\u23F5', U'\U0001E900', U'\U0001F600'};
    const gui::FontSet set = font_definitions();
    FreeType freetype;
    gui::GuiContext context(font_definitions(), PROPORTIONAL_FAMILY, 14.0F);
    for (const char* family_name : {PROPORTIONAL_FAMILY, MONOSPACE_FAMILY}) {
        // The font is built first, then the characters are requested from it, and a second rebuild
        // adds them. The pointer is fetched again after each rebuild, since one from before it may
        // no longer be valid.
        ImFont* font = context.font(family_name, 14.0F);
        context.fonts().rebuild_if_needed();
        font = context.font(family_name, 14.0F);
        context.fonts().request(*font, characters);
        context.fonts().rebuild_if_needed();
        font = context.font(family_name, 14.0F);
        const gui::FontFamily& faces = family(set, family_name);
        for (char32_t c : characters) {
            std::string first;
            Rendered expected;
            for (const std::string& key : faces.faces) {
                const auto face_it = std::find_if(set.faces.begin(), set.faces.end(),
                                                  [&](const gui::FontFace& f) { return f.name == key; });
                Face face(freetype.library, face_it->data);
                // Index 0 is the missing-glyph entry, so the first face with any other index is
                // the one that should draw the character. The family's order thus decides between
                // faces that share it.
                if (FT_Get_Char_Index(face.face, c) != 0) {
                    first = key;
                    // The 14 must match the size asked of the context above, or the two images
                    // cannot agree.
                    expected = render(face.face, c, 14);
                    break;
                }
            }
            ASSERT_FALSE(first.empty()) << std::hex << static_cast<unsigned>(c);
            const Rendered got = atlas_glyph(context.fonts().imgui_atlas(), *font, c);
            EXPECT_EQ(got.advance, expected.advance) << family_name << " U+" << std::hex << static_cast<unsigned>(c) << " " << first;
            // The size is checked apart from the pixels because equal byte counts do not prove
            // equal shapes: 2 by 6 and 3 by 4 both have 12 bytes.
            EXPECT_EQ(std::pair(got.width, got.rows), std::pair(expected.width, expected.rows)) << first;
            EXPECT_EQ(got.pixels, expected.pixels) << family_name << " U+" << std::hex << static_cast<unsigned>(c) << " " << first;
        }
    }
}

// A character no face has draws the toolkit's replacement glyph, and asks for no more rebuilds.
TEST(FontDefinitions, UncoveredCharacterFallsBackToTheReplacementGlyph) {
    gui::GuiContext context(font_definitions(), PROPORTIONAL_FAMILY, 14.0F);
    context.fonts().rebuild_if_needed();
    ImFont* font = context.font(PROPORTIONAL_FAMILY, 14.0F);
    // A private-use code point near the end of Unicode, valid but without a glyph in the embedded
    // faces.
    const char32_t uncovered = 0x10FFFD;
    context.fonts().request(*font, std::span(&uncovered, 1));
    context.fonts().rebuild_if_needed();
    font = context.font(PROPORTIONAL_FAMILY, 14.0F);
    EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(uncovered)), nullptr);
    EXPECT_EQ(font->FindGlyph(static_cast<ImWchar>(uncovered)), font->FallbackGlyph);
    // If both pointers were null the comparison above would hold as well, so this check gives it
    // its meaning.
    ASSERT_NE(font->FallbackGlyph, nullptr);
    // Drawn again, it asks for nothing more.
    context.begin_frame(400, 300, 0.1F);
    ImGui::Begin("##text");
    // The four UTF-8 bytes carry the bits 4, 0x0F, 0x3F and 0x3D, which join to 0x10FFFD, the
    // character requested above.
    ImGui::TextUnformatted("\xF4\x8F\xBF\xBD");  // U+10FFFD
    ImGui::End();
    context.end_frame();
    // A rebuild still pending here would mean that the missing character is requested again
    // whenever it is drawn, so visible text with it would keep the atlas rebuilding.
    EXPECT_FALSE(context.fonts().rebuild_pending());
}

TEST(FontDefinitions, EveryIconOfTheToolbarAndPanelsIsInPhosphor) {
    // All of these codes lie in the private-use area from U+E000, where Unicode assigns no
    // characters and a font is free to place its own icons.
    const char32_t icons[] = {0xE024, 0xE036, 0xE038, 0xE058, 0xE06C, 0xE09A, 0xE0A2, 0xE0A4, 0xE0EC,
                              0xE10E, 0xE138, 0xE13A, 0xE166, 0xE1DC, 0xE248, 0xE2E2, 0xE2E4, 0xE2F0,
                              0xE30C, 0xE30E, 0xE310, 0xE330, 0xE466, 0xE472, 0xE530, 0xE532, 0xE760};
    const gui::FontSet set = font_definitions();
    FreeType freetype;
    Face phosphor(freetype.library, set.faces.back().data);
    // The icons are looked up in the last face, so the test stops here if another font has been
    // added after Phosphor.
    ASSERT_EQ(set.faces.back().name, "Phosphor");
    for (char32_t icon : icons) EXPECT_NE(FT_Get_Char_Index(phosphor.face, icon), 0U) << std::hex << static_cast<unsigned>(icon);
    // No text face draws them: the proportional family never shows an icon glyph.
    Face sans(freetype.library, set.faces.front().data);
    for (char32_t icon : icons) EXPECT_EQ(FT_Get_Char_Index(sans.face, icon), 0U);
}

}  // namespace
}  // namespace qx::core::ui
