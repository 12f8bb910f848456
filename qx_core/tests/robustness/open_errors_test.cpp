// The open-error window and the prompt: a long reason wraps inside the window, an open that
// failed does not enter the recent files, and the password prompt's show/hide button draws its
// glyph from the icon font.
#include "loader_bench.hpp"

#include "../loading/written_documents.hpp"
#include "../support/test_support.hpp"

#include "qx_gui/kit/text.hpp"
#include "ui/gui_config.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qx::core::loading {
namespace {

namespace fs = std::filesystem;

// Runs the loader frame by frame and looks at what an open ends in. A test hands a path to the
// bench's frame, lets the bench settle and then reads the result: the loader's state, the recent
// list, or the window on screen. The two window tests go past the loader and search ImGui's own
// records, for which the bench's context has to be the current one.
TEST(OpenErrors, AFailedOpenIsNoRecentFile) {
    Loader bench;
    core::testing::TempDir dir;
    const fs::path good = dir.path() / "good.pdf";
    std::ofstream(good, std::ios::binary) << testing::pdf_of_objects(testing::pages_objects(1, "", {}, {}));
    bench.frame(good);
    ASSERT_TRUE(bench.settle());
    // The second path is the temporary folder itself, so a path that exists but is no document
    // must fail as well. The good file opened first has to remain the one entry.
    for (const fs::path& failing : {dir.path() / "missing.pdf", dir.path()}) {
        bench.frame(failing);
        ASSERT_TRUE(bench.settle());
        EXPECT_NE(std::get_if<load_state::OpenError>(&bench.loader.state()), nullptr) << failing;
    }
    ASSERT_EQ(bench.recent.files.size(), 1U);
    EXPECT_EQ(bench.recent.files[0].path, good);
}

TEST(OpenErrors, TheErrorWindowWrapsALongReason) {
    Loader bench;
    core::testing::TempDir dir;
    // The window's height: one line of reason for a short path, many for a long one.
    const auto window_height = [&](const fs::path& missing) {
        bench.frame(missing);
        EXPECT_TRUE(bench.settle());
        EXPECT_NE(std::get_if<load_state::OpenError>(&bench.loader.state()), nullptr);
        bench.frame();
        ImGui::SetCurrentContext(bench.gui.context().imgui());
        const ImGuiWindow* window = ImGui::FindWindowByName("Error");
        // A missing window gives 0, which the check of the short reason turns into a plain
        // failure.
        return window != nullptr ? window->Size.y : 0.0F;
    };
    const float short_reason = window_height(dir.path() / "a.pdf");
    // The file name offers one space to break at and then a run of 300 letters without any, so the
    // text must also break inside a word to stay within the window.
    const float long_reason = window_height(dir.path() / (std::string(60, 'x') + " " + std::string(300, 'y') + ".pdf"));
    EXPECT_GT(short_reason, 0.0F);
    EXPECT_GT(long_reason, short_reason + 40.0F) << "a few more lines";
    EXPECT_LE(bench.loader.buttons().at("Close").GetWidth(), 400.0F) << "the window keeps its width";
}

TEST(OpenErrors, ThePasswordPromptDrawsItsShowButtonFromTheIconFont) {
    const fs::path protected_pdf = QX_SHARED_DIR "/corpus/libreoffice-writer-password.pdf";
    ASSERT_TRUE(fs::is_regular_file(protected_pdf)) << protected_pdf;
    gui::kit::set_icon_family(ui::icon_font_family());
    Loader bench(ui::font_definitions(), ui::PROPORTIONAL_FAMILY);
    bench.frame(protected_pdf);
    ASSERT_TRUE(bench.settle());
    ASSERT_NE(std::get_if<load_state::PasswordPrompt>(&bench.loader.state()), nullptr);
    for (int i = 0; i < 4; ++i) bench.frame();  // the glyphs the frames asked for reach the atlas
    ImGui::SetCurrentContext(bench.gui.context().imgui());
    const ImFont* icons = bench.gui.context().font(ui::icon_font_family(), gui::kit::STYLE.icon_points);
    // The lookup without fallback gives null for a glyph that was not loaded, where the plain one
    // could return a substitute and hide the failure.
    const ImFontGlyph* show = icons != nullptr ? icons->FindGlyphNoFallback(static_cast<ImWchar>(0xE222)) : nullptr;
    ASSERT_NE(show, nullptr) << "the icon font's show glyph was never asked for";
    const ImGuiWindow* window = ImGui::FindWindowByName("Password");
    ASSERT_NE(window, nullptr);
    const ImRect button = bench.loader.buttons().at("Show password");
    bool drawn = false;
    // ImGui draws a glyph as a quad whose top-left vertex carries the glyph's U0 and V0. One such
    // vertex inside the button's rectangle shows that this very glyph was drawn there.
    for (const ImDrawVert& vertex : window->DrawList->VtxBuffer) {
        drawn = drawn || (button.Contains(vertex.pos) && vertex.uv.x == show->U0 && vertex.uv.y == show->V0);
    }
    EXPECT_TRUE(drawn) << "the button's glyph is not the icon font's";
    // The family was set through a free function and not on the bench, so it is put back for later
    // tests in the same process.
    gui::kit::set_icon_family({});
}

}  // namespace
}  // namespace qx::core::loading
