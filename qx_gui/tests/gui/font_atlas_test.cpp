// The growing font atlas with real faces from Debian's font packages.
#include "qx_gui/headless_gui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>
#include <string>

namespace qx::gui {
namespace {

// Drives a headless GUI one frame at a time to show that fonts are filled in on demand: a
// character or size first asked for in one frame is there from the next. SetUp builds the GUI from
// Debian's faces at 14 px, and the fixture's tests then draw, look at the atlas or font, and draw
// again. Two of them compare the atlas generation between frames to tell whether a rebuild took
// place. The last test builds its own GUI, because it has to change the font set first.
class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fonts = debian_test_fonts();
        // A fatal failure here keeps the test body from running, so the bodies may use gui_
        // without checking that it holds a value.
        ASSERT_TRUE(fonts) << fonts.error();
        gui_.emplace(std::move(*fonts), "proportional", 14.0F);
    }
    GuiContext& context() { return gui_->context(); }
    std::optional<HeadlessGui> gui_;
};

TEST_F(FontAtlasTest, CharactersFromEveryFaceOfTheFamilyHaveGlyphsOneFrameAfterTheirFirstUse) {
    struct Case {
        const char* what;
        char32_t codepoint;
        const char* utf8;
    };
    // None of these comes from the family's first face, so an atlas that read only that face could
    // supply none of them.
    const Case cases[] = {
        {"CJK ideograph (second face)", U'\u6F22', "\u6F22"},
        {"Adlam letter (third face)", U'\U0001E900', "\U0001E900"},
        {"emoji (last face)", U'\U0001F600', "\U0001F600"},
    };
    auto draw = [&] {
        for (const Case& c : cases) {
            ImGui::TextUnformatted(c.utf8);
        }
    };
    gui_->frame(draw);
    // The same pointer is used again after the rebuild below, so the test also needs the font
    // object to survive it.
    ImFont* font = ImGui::GetFont();
    for (const Case& c : cases) {
        // FindGlyph would hide the gap by returning the fallback glyph. The cast keeps the
        // codepoint only where ImWchar has 32 bits: with 16, U+1E900 would turn into U+E900.
        EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(c.codepoint)), nullptr) << c.what;
    }
    EXPECT_TRUE(context().fonts().rebuild_pending());
    const auto generation = context().fonts().generation();

    gui_->frame(draw);
    // Three new characters cost one rebuild, not three.
    EXPECT_EQ(context().fonts().generation(), generation + 1);
    for (const Case& c : cases) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c.codepoint));
        ASSERT_NE(glyph, nullptr) << c.what;
        EXPECT_NE(glyph, font->FallbackGlyph) << c.what;
        EXPECT_TRUE(glyph->Visible) << c.what;
    }
    EXPECT_FALSE(context().fonts().rebuild_pending()) << "nothing new was asked for";
}

TEST_F(FontAtlasTest, ACharacterNoFaceHasIsAskedForOnceAndDrawsAsTheReplacementGlyph) {
    // The test relies on no face having either character: one is a private-use codepoint, the
    // other is unassigned.
    auto draw = [] { ImGui::TextUnformatted("\U0010FFFD \u0378"); };
    gui_->frame(draw);
    gui_->frame(draw);
    // The first frame asks for the characters and the second takes up any rebuild, so the
    // generation has settled here. Asking again in a later frame would raise it.
    const auto generation = context().fonts().generation();
    for (int i = 0; i < 3; ++i) {
        gui_->frame(draw);
    }
    EXPECT_EQ(context().fonts().generation(), generation);
    ImFont* font = context().font("proportional", 14.0F);
    EXPECT_EQ(font->FallbackChar, static_cast<ImWchar>(0xFFFD));
    EXPECT_EQ(font->FindGlyph(0x10FFFD), font->FallbackGlyph);
}

TEST_F(FontAtlasTest, ANewSizeStandsInWithTheNearestBuiltSizeUntilTheNextRebuild) {
    gui_->frame([] {});
    ImFont* body = context().font("proportional", 14.0F);
    ImFont* heading = nullptr;
    gui_->frame([&] { heading = context().font("proportional", 28.0F); });
    EXPECT_EQ(heading, body);
    gui_->frame([&] { heading = context().font("proportional", 28.0F); });
    // A different pointer shows that 28 px now has a font of its own.
    ASSERT_NE(heading, body);
    EXPECT_FLOAT_EQ(heading->FontSize, 28.0F);
    EXPECT_EQ(context().font("proportional", 14.0F), body) << "older fonts stay valid";
}

TEST_F(FontAtlasTest, EverySizeReadsTheFacesInPlaceWithoutCopyingThem) {
    // The program's faces are tens of megabytes: one copy per size would be read, written and
    // held for every size the UI draws with.
    gui_->frame([&] { (void)context().font("proportional", 28.0F); });
    // The size asked for in the frame before is built for this one, so the atlas now holds 14 and
    // 28 px together.
    gui_->frame([&] { (void)context().font("proportional", 28.0F); });
    const ImFontAtlas& atlas = context().fonts().imgui_atlas();
    ASSERT_GE(atlas.ConfigData.Size, 2) << "two sizes of at least one face";
    std::set<const void*> data;
    std::set<std::string> faces;
    // Three faces at two sizes, for example, give six entries but three names and three data
    // pointers; a copy per size would give six pointers.
    for (const ImFontConfig& config : atlas.ConfigData) {
        data.insert(config.FontData);
        faces.insert(config.Name);
    }
    EXPECT_LT(faces.size(), static_cast<std::size_t>(atlas.ConfigData.Size));
    EXPECT_EQ(data.size(), faces.size()) << "every size of a face reads the same bytes";
}

TEST(FontAtlas, AFaceFreeTypeCannotReadIsLeftOutOfItsFamily) {
    auto fonts = debian_test_fonts();
    ASSERT_TRUE(fonts) << fonts.error();
    static constexpr std::byte GARBAGE[64] = {};
    // The broken face goes first in the set and in the family, so the ideograph is found only if
    // loading carries on past it.
    fonts->faces.insert(fonts->faces.begin(), FontFace{"Broken", GARBAGE, 0, nullptr});
    fonts->families[0].faces.insert(fonts->families[0].faces.begin(), "Broken");
    HeadlessGui gui(std::move(*fonts), "proportional", 14.0F);
    gui.frame([] { ImGui::TextUnformatted("\u6F22"); });
    gui.frame([] { ImGui::TextUnformatted("\u6F22"); });
    EXPECT_NE(ImGui::GetFont()->FindGlyphNoFallback(0x6F22), nullptr);
}

}  // namespace
}  // namespace qx::gui
