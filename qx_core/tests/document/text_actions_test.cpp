// The document commands (select all, the two copies, the annotation toggle) on hand-made page texts,
// and the broken invariants that stop a search with its message.

#include "document/document_actions.hpp"
#include "document/selection.hpp"
#include "document/text_search.hpp"
#include "panic_capture.hpp"
#include "text_fixture.hpp"

#include <gtest/gtest.h>

namespace qx::core::document {
namespace {

using testing::HandText;

// Starts each test with annotation 0 shown and annotation 1 hidden, so select-all on page 0 gives
// "abcd" and a wrongly included "ef" shows up at once. The clipboard is a list, which lets tests
// check the number and order of copies too.
struct Commands : ::testing::Test {
    Document document;
    std::vector<std::string> clipboard;

    Commands() {
        // "ab" on the page's layer, "cd" in annotation 0, "ef" in annotation 1.
        HandText t;
        t.glyph("a", {{0, 0}}, false)
            .glyph("b", {{5, 0}}, true)
            .glyph("c", {{10, 0}}, true, annotation_ref(0))
            .glyph("d", {{15, 0}}, true, annotation_ref(0))
            .glyph("e", {{20, 0}}, true, annotation_ref(1))
            .glyph("f", {{25, 0}}, true, annotation_ref(1));
        document.annotation_visibility = {true, false};
        // The second slot is deliberately null: page 1 exists but has no text yet.
        testing::install_per_page(document, {SharedTextData(t.page(0)), nullptr});
    }
    void run(DocumentCommands commands) {
        // Clearing the flags first means that whatever is set afterwards comes from this run
        // alone.
        document.selection_dirty = document.highlight_meshes_dirty = document.draw_lists_dirty =
            document.highlight_rends_dirty = false;
        run_document_commands(document, commands, [this](const std::string& text) { clipboard.push_back(text); });
    }
    // The marker keeps a missing selection distinct from one whose text is empty.
    std::string selection() const {
        return document.highlights.selection ? document.highlights.selection->text : "<none>";
    }
};

TEST_F(Commands, SelectAllThenCopyInOneFrame) {
    // The selection has to be made before the copies are served, or both would find nothing to
    // copy. For left-to-right text the two copies are equal.
    run({.select_all = true, .copy = true, .copy_raw = true});
    EXPECT_EQ(selection(), "abcd");
    EXPECT_EQ(clipboard, (std::vector<std::string>{"abcd", "abcd"}));
    EXPECT_TRUE(document.highlight_meshes_dirty && document.highlight_rends_dirty);
    EXPECT_FALSE(document.selection_dirty || document.draw_lists_dirty);
}

// The first run makes a selection on page 0. Each case then moves to a page that has no text and
// expects the old selection to survive while the two highlight flags are still set.
TEST_F(Commands, SelectAllWithoutPageTextOnlySetsTheFlags) {
    run({.select_all = true});
    const struct {
        const char* what;
        bool whole;
        std::uint64_t page;
    } cases[] = {
        {"an empty PerPage slot", false, 1},
        {"a page beyond the PerPage list", false, 9},
        {"a page beyond the whole text's ranges", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This case has to come last: it replaces the per-page text for good, and std::get would
        // throw if it ran again. The new whole text is just page 0, so page 1 has no range in it.
        if (c.whole) {
            document.highlights.text = WholeDocumentText{std::get<PerPageText>(document.highlights.text).pages[0]};
        }
        document.current_page = c.page;
        run({.select_all = true});
        EXPECT_EQ(selection(), "abcd");
        EXPECT_TRUE(document.highlight_meshes_dirty && document.highlight_rends_dirty);
        // Reset by hand, since the next call does not go through run() and its own effect on the
        // flags is to be seen.
        document.highlight_meshes_dirty = document.highlight_rends_dirty = false;
        // The two points span all the glyphs of page 0, so a lookup on the wrong page would show
        // up as a changed selection.
        glyph_under_cursor(document, {0, 0}, {30, 0});
        EXPECT_EQ(selection(), "abcd");
        EXPECT_TRUE(document.highlight_meshes_dirty && document.highlight_rends_dirty);
    }
}

TEST_F(Commands, CopiesNeedASelection) {
    run({.copy = true, .copy_raw = true});
    EXPECT_TRUE(clipboard.empty());
}

// The annotations start as {true, false}. Flipping each one would give {false, true}, so {false,
// false} shows that they take the document-wide value. The toggle also acts before the selection
// in the same run: the first copy is already down to "ab", and the second gains the "ef" that was
// hidden at the start.
TEST_F(Commands, TogglingAnnotationsSetsThemAllAlike) {
    run({.toggle_annotations = true, .select_all = true, .copy = true});
    EXPECT_FALSE(document.annotations_visible);
    EXPECT_EQ(document.annotation_visibility, (std::vector<bool>{false, false}));
    EXPECT_TRUE(document.selection_dirty && document.highlight_meshes_dirty && document.draw_lists_dirty &&
                document.highlight_rends_dirty);
    EXPECT_EQ(clipboard, std::vector<std::string>{"ab"});
    run({.toggle_annotations = true, .select_all = true, .copy_raw = true});
    EXPECT_TRUE(document.annotations_visible);
    EXPECT_EQ(document.annotation_visibility, (std::vector<bool>{true, true}));
    EXPECT_EQ(clipboard.back(), "abcdef");
}

// Reordering puts the number in front and swaps the two letters, but the digits keep their order:
// "12", not "21". The raw copy keeps the order in which the glyphs were added.
TEST_F(Commands, RightToLeftCopiesInDisplayOrderOrAsStored) {
    HandText t;
    t.glyph("\xD7\xA9", {{0, 0}}, false).glyph("\xD7\x9C", {{5, 0}}, true).glyph(" ", {{10, 0}}, true)
        .glyph("1", {{15, 0}}, true).glyph("2", {{20, 0}}, true);
    testing::install_per_page(document, {SharedTextData(t.page(0))});
    run({.select_all = true, .copy = true, .copy_raw = true});
    EXPECT_EQ(clipboard, (std::vector<std::string>{"12 \xD7\x9C\xD7\xA9", "\xD7\xA9\xD7\x9C 12"}));
}

// The text is "axa", with matches at positions 0 and 2. The range 1 to 3 misses the first; the
// range 0 to 2 holds the first but not the second, because its end is exclusive. So the check is
// tried both at the start of the walk and after a match has been placed.
TEST(SearchInvariants, APositionOutsideThePageRangesStopsTheWalk) {
    HandText t;
    t.glyph("a", {{0, 0}}, false).glyph("x", {{5, 0}}, true).glyph("a", {{10, 0}}, true);
    const struct {
        const char* what;
        std::uint32_t text_start, text_end;
    } cases[] = {{"the first position", 1, 3}, {"a later position", 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, so that the ranges bent for one case do not carry over into the next.
        TextData data = *t.page(0);
        data.page_ranges[0].text_start = c.text_start;
        data.page_ranges[0].text_end = c.text_end;
        // False means not cancelled, so the walk goes on until it meets the bad position.
        const std::atomic<bool> running{false};
        SearchResultBuilder builder;
        EXPECT_EQ(core::testing::panic_message([&] { find_matches(data, "a", running, builder); }),
                  "The character byte index was not found in the segments");
    }
}

}  // namespace
}  // namespace qx::core::document
