// The layers panel: the walk over the layer links, switching with propagation, Show All / Hide All.

#include "ui/layers_panel.hpp"

#include "../../capture/capture_device_support.hpp"
#include "document/loader_messages.hpp"
#include "panel_input.hpp"
#include "qx_mupdf/layers.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace qx::core::ui {
namespace {

using document::Document;
using document::LayerEntry;

// Appends a layer as the loader's Layer message does: its parent's newest child.
std::uint64_t add_layer(Document& doc, std::string name, std::uint64_t parent, bool expanded = true) {
    // The Document starts with a hidden root at index 0, so the first layer added gets index 1,
    // and a parent of 0 means top level.
    const std::uint64_t index = doc.layers.size();
    LayerEntry entry;
    entry.name.text = std::move(name);
    entry.parent = parent;
    // Siblings are linked from newest to oldest. This must read the parent's last_child before it
    // is overwritten below, or the new entry would name itself as its own sibling. In nested(), A2
    // (4) gets previous_sibling 3, and A's last_child then becomes 4.
    entry.previous_sibling = doc.layers[parent].last_child;
    entry.expanded = expanded;
    doc.layers[parent].last_child = index;
    doc.layers.push_back(std::move(entry));
    return index;
}

// 1 A, 2 B at top level; 3 A1 and 4 A2 under A; 5 A1x under A1.
Document nested() {
    Document doc;
    add_layer(doc, "A", 0);
    add_layer(doc, "B", 0);
    add_layer(doc, "A1", 1);
    add_layer(doc, "A2", 1);
    add_layer(doc, "A1x", 3);
    return doc;
}

using Visit = std::tuple<std::uint64_t, std::uint64_t, bool>;

// Records each visit as index, depth and whether the layer has children, so a test can compare the
// whole walk in order. The scratch vector is the walk's working storage and its contents are not
// looked at.
std::vector<Visit> visits(const Document& doc) {
    std::vector<Visit> out;
    std::vector<std::uint64_t> scratch;
    walk_layers(doc.layers, scratch, [&](std::uint64_t i, std::uint64_t d, bool c) { out.emplace_back(i, d, c); });
    return out;
}

void clear_flags(Document& doc) {
    doc.selection_dirty = doc.highlight_meshes_dirty = doc.draw_lists_dirty = doc.highlight_rends_dirty = false;
}

// True only when all four flags are up. A false result does not prove that all are down, so tests
// of "nothing raised" look at single flags as well.
bool flags_raised(const Document& doc) {
    return doc.selection_dirty && doc.highlight_meshes_dirty && doc.draw_lists_dirty && doc.highlight_rends_dirty;
}

TEST(LayerWalk, VisitsSiblingsInAscendingIndexDepthFirst) {
    // A's last_child is 4 and leads back to 3, yet 3 must come out first: the walk has to reverse
    // the stored sibling order. A1x (5) follows its parent A1 before A2 (4) is reached.
    EXPECT_EQ(visits(nested()), (std::vector<Visit>{{1, 0, true}, {3, 1, true}, {5, 2, false}, {4, 1, false}, {2, 0, false}}));
    EXPECT_TRUE(visits(Document{}).empty());  // the hidden root alone
}

TEST(LayerWalk, EndsWithinTwiceTheEntriesWhateverTheLinks) {
    struct Case {
        const char* name;
        void (*corrupt)(Document&);
    };
    // Each case breaks one link of the nested() tree. In the first, 1 leads to 3, 3 to 5 and 5
    // back to 1; in the second, 4 and 3 name each other as previous sibling; in the last, 99 lies
    // past the six entries.
    const Case cases[] = {
        {"child links back to its ancestor", [](Document& d) { d.layers[5].last_child = 1; }},
        {"sibling chain loops", [](Document& d) { d.layers[3].previous_sibling = 4; }},
        {"a node is its own child", [](Document& d) { d.layers[2].last_child = 2; }},
        {"links past the list", [](Document& d) { d.layers[2].last_child = 99; }},
    };
    for (const Case& c : cases) {
        Document doc = nested();
        c.corrupt(doc);
        const auto seen = visits(doc);
        // Six entries counting the root, so at most 12 visits. A walk that followed a loop without
        // a bound would hang here instead of failing.
        EXPECT_LE(seen.size(), 2 * doc.layers.size()) << c.name;
        for (const auto& [index, depth, children] : seen) EXPECT_LT(index, doc.layers.size()) << c.name;
    }
}

// One frame of the tree with the user switching `switched` (if any); the rows drawn.
std::vector<std::uint64_t> tree_frame(Document& doc, std::uint64_t switched, bool* changed = nullptr) {
    std::vector<std::uint64_t> drawn;
    std::vector<std::uint64_t> scratch;
    // The callback stands in for a row's checkbox: it flips just that layer's own flag and returns
    // true. Carrying the new value down to the descendants is left to layer_tree_walk, which is
    // what the tests check.
    const bool any = layer_tree_walk(doc, scratch, [&](std::uint64_t index, std::uint64_t, bool) {
        drawn.push_back(index);
        // The root is never visited, so passing 0 as the switched index means that no row is
        // switched.
        if (index != switched) return false;
        doc.layers[index].visible = !doc.layers[index].visible;
        return true;
    });
    if (changed != nullptr) *changed = any;
    return drawn;
}

TEST(LayerTree, ClosedSubtreesAreNotDrawnAndSwitchesReachEveryDescendant) {
    Document doc = nested();
    doc.layers[1].expanded = false;
    bool changed = false;
    // A is closed, so 3, 4 and 5 get no callback of their own, yet they must be hidden along with
    // it.
    EXPECT_EQ(tree_frame(doc, 1, &changed), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(changed);
    for (std::uint64_t i : {1, 3, 4, 5}) EXPECT_FALSE(doc.layers[i].visible) << i;
    EXPECT_TRUE(doc.layers[2].visible);

    // Checking a child of the hidden parent shows that child and its own subtree only.
    doc.layers[1].expanded = true;
    // Layer 3 goes from hidden to visible and takes 5 with it. Its parent 1 and sibling 4 stay
    // hidden, since a switch spreads downwards only.
    EXPECT_EQ(tree_frame(doc, 3), (std::vector<std::uint64_t>{1, 3, 5, 4, 2}));
    EXPECT_FALSE(doc.layers[1].visible);
    EXPECT_TRUE(doc.layers[3].visible);
    EXPECT_TRUE(doc.layers[5].visible);
    EXPECT_FALSE(doc.layers[4].visible);

    // A frame without a switch changes nothing.
    const auto before = doc.layers;
    tree_frame(doc, 0, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(doc.layers, before);
}

TEST(LayerTree, ShowAndHideAllRaiseTheFlagsOnlyOnChange) {
    struct Case {
        bool start, value, raised;
    };
    // Flags are expected exactly when start and value differ, because setting layers to the state
    // they already have must not cause a redraw.
    for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        Document doc = nested();
        // Starts at 1 to leave the hidden root out of both the setup and the check.
        for (std::size_t i = 1; i < doc.layers.size(); ++i) doc.layers[i].visible = c.start;
        clear_flags(doc);
        std::vector<std::uint64_t> scratch;
        set_all_layers_visible(c.value, doc, scratch);
        for (std::size_t i = 1; i < doc.layers.size(); ++i) EXPECT_EQ(doc.layers[i].visible, c.value);
        EXPECT_EQ(flags_raised(doc), c.raised) << c.start << c.value;
        // Without this, a call that raised just some of the flags on an unchanged document would
        // pass, since flags_raised is false for a partial set too.
        EXPECT_EQ(doc.selection_dirty, c.raised);
    }
}

// Layers as a written PDF nests them: A holds B, B holds C, D stands alone; D starts hidden.
Document document_of_nested_layers() {
    // Objects are numbered by position from 1, so the catalog is 1, the content stream 4 and the
    // layers A to D are 5 to 8. The /Order array and the marked content nest alike: /a is still
    // open when /b and /c begin, and three EMC close them together. /OFF lists 8, which makes D
    // start hidden.
    const std::string pdf = capture::testing::make_pdf({
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R 8 0 R] "
         "/D << /Order [5 0 R [6 0 R [7 0 R]] 8 0 R] /OFF [8 0 R] >> >> >>",
         ""},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
         "/Resources << /Properties << /a 5 0 R /b 6 0 R /c 7 0 R /d 8 0 R >> >> >>",
         ""},
        {"", "/OC /a BDC 0 0 10 10 re f /OC /b BDC 10 0 10 10 re f /OC /c BDC 20 0 10 10 re f EMC EMC EMC "
             "/OC /d BDC 30 0 10 10 re f EMC"},
        {"<< /Type /OCG /Name (A) >>", ""},
        {"<< /Type /OCG /Name (B) >>", ""},
        {"<< /Type /OCG /Name (C) >>", ""},
        {"<< /Type /OCG /Name (D) >>", ""},
    });
    // The span is only a view of pdf, which as an earlier local outlives the opened document and
    // its page.
    auto opened = mupdf::open_document_from_memory(std::as_bytes(std::span(pdf.data(), pdf.size())), "application/pdf");
    EXPECT_TRUE(opened.has_value());
    const auto defaults = mupdf::enable_every_layer(*opened);
    EXPECT_TRUE(defaults.has_value());
    capture::testing::Capture capture(capture::TransparencyMode::Full, *defaults, 1);
    auto page = mupdf::load_page(*opened, 0);
    EXPECT_TRUE(page.has_value());
    capture::aim_at_page(capture.device, 0, {0, 0, 100, 100});
    ErrorRecord* error = nullptr;
    guarded_page_run(mupdf::thread_context(), page->get(), capture.device, &fz_identity, nullptr, &error);
    capture::end_run(capture.device);
    Document doc;
    // Layers enter through the loader's own message, not add_layer, so the links under test are
    // the ones a real load builds.
    for (auto& layer : capture.layers()) document::apply_loader_message(doc, document::loader::Layer{std::move(layer)});
    return doc;
}

TEST(LayerTree, NestedLayersOfAWrittenDocument) {
    Document doc = document_of_nested_layers();
    // The root and four layers.
    ASSERT_EQ(doc.layers.size(), 5U);
    // Loaded layers start collapsed, so B and C, nested below A, are missing from the rows.
    EXPECT_EQ(tree_frame(doc, 0), (std::vector<std::uint64_t>{1, 4}));  // closed at first
    for (LayerEntry& layer : doc.layers) layer.expanded = true;
    std::vector<std::string> names;
    for (std::uint64_t i : tree_frame(doc, 0)) names.push_back(doc.layers[i].name.text);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_FALSE(doc.layers[4].visible);

    // Unchecking A while closed hides B and C, which are not drawn.
    doc.layers[1].expanded = false;
    EXPECT_EQ(tree_frame(doc, 1), (std::vector<std::uint64_t>{1, 4}));
    EXPECT_FALSE(doc.layers[1].visible || doc.layers[2].visible || doc.layers[3].visible);
    // Checking B under the hidden A shows B and C only.
    doc.layers[1].expanded = true;
    tree_frame(doc, 2);
    EXPECT_EQ(std::tuple(doc.layers[1].visible, doc.layers[2].visible, doc.layers[3].visible), std::tuple(false, true, true));
    // Show All changes the rest; a second Show All raises nothing.
    std::vector<std::uint64_t> scratch;
    // A and D are still hidden at this point, so this call has something to change. The flags are
    // cleared after it so that the check sees the second call alone.
    set_all_layers_visible(true, doc, scratch);
    clear_flags(doc);
    set_all_layers_visible(true, doc, scratch);
    EXPECT_FALSE(doc.selection_dirty || doc.highlight_meshes_dirty || doc.draw_lists_dirty || doc.highlight_rends_dirty);
}

TEST(LayersPanel, DrawsNamesVerbatimWithoutChangingAnything) {
    testing::UiHarness ui;
    ui.frame();
    Document& doc = ui.open_document();
    for (const char* name : {"%s%n", "a##b", "same", "same"}) add_layer(doc, name, 0);
    add_layer(doc, "child", 2, false);
    clear_flags(doc);
    ui.state().layers.open = true;
    // Copied before the panel is drawn, to show that drawing alone writes nothing back to the
    // layers.
    const auto before = doc.layers;
    ui.frame();
    ui.frame();
    // Proves that the panel was really drawn; the unchanged layers below would mean nothing
    // otherwise.
    EXPECT_GT(ui.panel_width("##layers_panel"), 0.0F);
    EXPECT_EQ(ui.document().layers, before);
    EXPECT_FALSE(ui.document().draw_lists_dirty);
}

// Names that look like formats or ids are drawn as they are, and two equal names switch apart.
TEST(LayersPanel, NamesAreDrawnVerbatimAndEqualNamesSwitchApart) {
    testing::UiHarness ui;
    ui.frame();
    Document& doc = ui.open_document();
    // As an ImGui label, "a##b" would show only "a" and the two "same" rows would share one id; as
    // a format string, "%s%n" would read arguments that do not exist.
    for (const char* name : {"%s%n", "a##b", "same", "same"}) add_layer(doc, name, 0);
    ui.state().layers.open = true;
    ui.frame();
    ui.frame();
    // The positions are taken once and reused for every click, which works because switching a
    // layer neither adds nor removes rows.
    const auto lines = testing::window_lines(ui, "##layers_scroll");
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.text);
    // Fatal on mismatch, because the clicks below index into these lines.
    ASSERT_EQ(texts, (std::vector<std::string>{"%s%n", "a##b", "same", "same"}));
    struct Case {
        std::size_t line;
        std::vector<bool> visible;  // of layers 1 to 4
    };
    for (const Case& c : {Case{3, {true, true, true, false}}, Case{2, {true, true, false, false}}, Case{3, {true, true, false, true}}}) {
        // Cleared for each case, so that the flags checked afterwards come from this click.
        clear_flags(ui.document());
        // The checkbox left of the name.
        testing::click_at(ui, ImVec2(lines[c.line].left - 12.0F, lines[c.line].top + 6.0F));
        std::vector<bool> visible;
        for (std::size_t i = 1; i < ui.document().layers.size(); ++i) visible.push_back(ui.document().layers[i].visible);
        EXPECT_EQ(visible, c.visible) << c.line;
        EXPECT_TRUE(flags_raised(ui.document())) << c.line;
    }
}

}  // namespace
}  // namespace qx::core::ui
