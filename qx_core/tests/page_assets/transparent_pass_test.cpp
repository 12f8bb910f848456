/*
 * Runs small hand-made streams of page items through the transparent pass and checks what comes
 * out. Streams are built with the fixture's item makers, put into a PassPage and run; the returned
 * bins and groups are then reduced to a short string by shape_of and compared. The pass also
 * rewrites the page's items in place, so several tests look at page.items after the run to see the
 * alpha, blend mode, group word or vertex bytes it left there. Anything that reads page.items or
 * demoted() for a result must therefore come after run().
 */
#include "transparent_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qx::core::page_assets {
namespace {

using namespace testing;
using tessellation::Bounds;

constexpr Bounds BOX{0, 0, 10, 10};
constexpr Bounds OVER_BOX{5, 5, 15, 15};
constexpr Bounds APART{20, 0, 30, 10};
// Touching along an edge is kept apart from overlapping here: a pair sharing only x = 10 must
// count as not overlapping.
constexpr Bounds BESIDE_BOX{10, 0, 20, 10};  // shares BOX's right edge
constexpr std::uint8_t MULTIPLY = 1;
constexpr std::uint8_t SCREEN = 2;

// Works on solids and images only. Every other payload gives -1, which can't equal an expected
// alpha, so a wrong item kind fails the comparison.
float alpha_of(const RawTransparentItem& item) {
    if (const auto* image = std::get_if<t::Image>(&item.payload)) return image->alpha;
    if (const auto* s = std::get_if<t::Solid>(&item.payload)) return s->color[3];
    return -1;
}

struct StreamCase {
    const char* name;
    std::vector<RawTransparentItem> items;
    // One letter stands for one bin, not one item: two solids that lie apart share a bin and give
    // "S", while two that overlap give "SS". Brackets enclose a kept group, and "none" means
    // nothing transparent was left.
    std::string shape;        // of the result
    std::size_t demoted = 0;  // items moved to the opaque lists
};

// Streams through the whole pass: which groups survive, which items stay transparent.
TEST(TransparentPass, StreamsGiveTheirBinsAndGroups) {
    std::vector<StreamCase> cases;
    const auto overlapping = [](float alpha) { return std::vector{solid(BOX, alpha), solid(OVER_BOX, alpha)}; };
    // Takes the content by value, so the caller's vector stays usable. The begin item goes in
    // front and the matching end item behind, so calls can be nested to build groups within
    // groups.
    const auto grouped = [](RawTransparentItem first, std::vector<RawTransparentItem> inner) {
        inner.insert(inner.begin(), std::move(first));
        inner.push_back(end());
        return inner;
    };
    cases.push_back({"normal group of alpha 1 dropped", grouped(begin(1.0f), overlapping(0.5f)), "SS"});
    // As a byte, 0.999 would round to 255, the same as 1. The group still has to stay, so its
    // alpha may not be rounded to a byte before the test against 1.
    cases.push_back({"alpha 0.999 kept", grouped(begin(0.999f), overlapping(0.5f)), "(SS)"});
    cases.push_back({"page-level knockout group kept", grouped(begin(1.0f, 0, false, true), overlapping(0.5f)), "(SS)"});
    {
        // outer isolated ⊃ inner isolated ⊃ Multiply group: only the inner one loses its eliminability.
        std::vector<RawTransparentItem> multiply = grouped(begin(1.0f, MULTIPLY), overlapping(0.5f));
        std::vector<RawTransparentItem> inner = overlapping(0.5f);
        inner.insert(inner.end(), multiply.begin(), multiply.end());
        std::vector<RawTransparentItem> outer = overlapping(0.5f);
        for (auto& item : grouped(begin(1.0f, 0, true), inner)) outer.push_back(std::move(item));
        // Only the outermost brackets vanish: its own two solids move up to page level, while the
        // inner isolated group and the Multiply group inside it both remain.
        cases.push_back({"multiply under two isolated groups", grouped(begin(1.0f, 0, true), outer), "SS(SS(SS))"});
    }
    // The glyph overlaps an earlier translucent solid, so its place after that solid matters and
    // it can't move to the opaque lists. In the next case it overlaps nothing and can.
    cases.push_back({"opaque glyph over a translucent item stays", {solid(BOX, 0.5f), glyph(OVER_BOX, 1.0f)}, "SG"});
    cases.push_back({"opaque glyph over nothing demoted", {solid(BOX, 0.5f), glyph(APART, 1.0f)}, "S", 1});
    // For this image the flag decides, not the alpha of 0.5: with false it counts as opaque and
    // leaves the transparent stream.
    cases.push_back({"image of alpha 0.5 without the flag demoted", {image(BOX, 0.5f, false), solid(BOX, 0.5f)}, "S", 1});
    cases.push_back({"opaque items outside groups only", {solid(BOX, 1.0f), image(BOX, 1, false), glyph(BOX, 1)}, "none", 3});
    // Neither end item has a group to close. The solids around them lie apart and still share one
    // bin, so a stray end doesn't split the content either.
    cases.push_back({"stray EndGroup skipped", {end(), solid(BOX, 0.5f), end(), solid(APART, 0.5f)}, "S"});
    cases.push_back({"open groups end after the last item",
                     {solid(APART, 0.5f), begin(0.5f), solid(BOX, 0.5f), begin(0.5f), solid(BOX, 0.5f), solid(OVER_BOX, 0.5f)},
                     "S(S(SS))"});
    // Elimination of single item groups.
    cases.push_back({"one translucent item dissolved", grouped(begin(0.5f), {solid(BOX, 0.5f)}), "S"});
    // Pushing the group's alpha into each item gives the same picture only if no two items cover
    // the same place. The next case overlaps in 5..10 on both axes, so there the group must stay.
    cases.push_back({"two apart dissolved", grouped(begin(0.5f), {solid(BOX, 0.5f), solid(APART, 0.5f)}), "S"});
    cases.push_back({"two overlapping kept", grouped(begin(0.5f), overlapping(0.5f)), "(SS)"});
    cases.push_back({"solid and image touching dissolved",
                     grouped(begin(0.5f), {solid(BOX, 0.5f), image(BESIDE_BOX, 0.5f, true)}), "SI"});
    // Over BOX, the line from (5, 15) to (15, 15) runs below BOX; from (15, 5) to (5, 15) meets its corner.
    cases.push_back({"line outside the box dissolved",
                     grouped(begin(0.5f), {solid(BOX, 0.5f), line(OVER_BOX, 0.5f, {3, 2})}), "SL"});
    // The line x + y = 20 passes through (10, 10), so contact in a single point counts for a line,
    // unlike the shared edge of two boxes above. Both lines have the same bounds, which overlap
    // BOX; only a test of the segment itself can tell the two cases apart.
    cases.push_back({"line touching the box kept",
                     grouped(begin(0.5f), {solid(BOX, 0.5f), line(OVER_BOX, 0.5f, {1, 3})}), "(SL)"});
    // Without isolation both modes matter, Screen for the item and Multiply for the group, and one
    // item can carry only one. In the isolated case below the item meets an empty backdrop, so its
    // own mode has no effect and Multiply can replace it.
    cases.push_back({"multiply around a screen item kept",
                     grouped(begin(1.0f, MULTIPLY, false, true), {with_mode(solid(BOX, 0.5f), SCREEN)}), "(S)"});
    cases.push_back({"normal around a screen item dissolved",
                     grouped(begin(0.5f), {with_mode(solid(BOX, 0.5f), SCREEN)}), "S"});
    cases.push_back({"isolated multiply around a screen item dissolved",
                     grouped(begin(1.0f, MULTIPLY, true), {with_mode(solid(BOX, 0.5f), SCREEN)}), "S"});
    cases.push_back({"page-level knockout group of opaque items demoted",
                     grouped(begin(1.0f, 0, false, true), {solid(BOX, 1.0f), image(APART, 1, false)}), "none", 2});
    cases.push_back({"empty group dissolved", {solid(BOX, 0.5f), begin(0.5f), end()}, "S"});
    // Nesting order matters: an outer knockout group keeps itself and the plain group inside it,
    // whereas in the next case the outer plain group dissolves around a knockout group.
    cases.push_back({"knockout group over a plain group kept",
                     grouped(begin(0.5f, 0, false, true), grouped(begin(0.5f), overlapping(0.5f))), "((SS))"});
    cases.push_back({"plain group over a knockout group dissolved",
                     grouped(begin(0.5f), grouped(begin(0.5f, 0, false, true), overlapping(0.5f))), "(SS)"});
    for (StreamCase& c : cases) {
        PassPage page;
        page.items = std::move(c.items);
        const auto result = page.run();
        EXPECT_EQ(shape_of(result), c.shape) << c.name;
        EXPECT_EQ(page.demoted(), c.demoted) << c.name;
    }
}

// The alphas multiply, 0.5 × 0.5 = 0.25. A normal group leaves the item's mode alone, while an
// isolated Multiply group puts its own in place of it. The values are powers of two, so exact
// comparison of the floats holds.
TEST(TransparentPass, DissolvingPushesAlphaAndBlendModeIntoTheContent) {
    struct Case {
        RawTransparentItem group;
        std::uint8_t item_mode;
        float alpha;
        std::uint8_t mode;
    };
    const std::vector<Case> cases{
        {begin(0.5f), 0, 0.25f, 0},
        {begin(0.5f), SCREEN, 0.25f, SCREEN},
        {begin(1.0f, MULTIPLY, true), SCREEN, 0.5f, MULTIPLY},
        {begin(0.5f, MULTIPLY, true), 0, 0.25f, MULTIPLY},
    };
    for (const Case& c : cases) {
        PassPage page;
        page.items = {c.group, with_mode(solid(BOX, 0.5f), c.item_mode), end()};
        ASSERT_EQ(shape_of(page.run()), "S");
        EXPECT_EQ(alpha_of(page.items[1]), c.alpha);
        EXPECT_EQ(page.items[1].blend_mode, c.mode);
    }
}

// The outer group holds nothing but the inner one and dissolves; the inner one stays because its
// solids overlap. It takes over the outer's alpha, 0.5 × 0.5 = 0.25, and its isolation, which it
// did not have itself.
TEST(TransparentPass, DissolvedParentPassesItsWordToAKeptGroup) {
    PassPage page;
    page.items = {begin(0.5f, 0, true), begin(0.5f), solid(BOX, 0.5f), solid(OVER_BOX, 0.5f), end(), end()};
    ASSERT_EQ(shape_of(page.run()), "(SS)");
    const capture::GroupWord inner = capture::unpack_group_word(std::get<t::BeginGroup>(page.items[1].payload).group);
    EXPECT_EQ(inner.alpha, 0.25f);
    EXPECT_TRUE(inner.isolated);
    EXPECT_FALSE(inner.knockout);
}

// An odd index at the end is ignored: {0, 1, 2} gives one segment. A lone index gives none, yet
// the item still gets its line bin.
TEST(TransparentPass, LineItemsGiveOneSegmentPerIndexPair) {
    for (const auto& [indices, segments] : std::vector<std::pair<std::vector<std::uint32_t>, std::size_t>>{
             {{0, 1, 2}, 1}, {{0}, 0}, {{0, 1, 2, 3}, 2}}) {
        PassPage page;
        page.items = {line(BOX, 0.5f, indices)};
        const auto result = page.run();
        ASSERT_EQ(shape_of(result), "L");
        EXPECT_EQ(std::get<capture::LineBin>(result->root.bins()[0]).entries[0].segments.size(), segments);
    }
}

TEST(TransparentPass, AbortAtAnyReadReturnsNothing) {
    // Reads: two in stage 1, one per item, one per bin of each commit walk.
    for (int stop = 1; stop <= 8; ++stop) {
        // The pass changes the items it is given, so every stop needs a fresh page.
        PassPage page;
        page.items = {solid(BOX, 0.5f), begin(0.5f), solid(BOX, 0.5f), solid(OVER_BOX, 0.5f), end()};
        int reads = 0;
        // The callback is true for one read only and false again afterwards, so the pass has to
        // give up at the first true it sees.
        EXPECT_FALSE(page.run(64, [&] { return ++reads == stop; })) << stop;
    }
    PassPage page;
    page.items = {solid(BOX, 0.5f)};
    // Counterpart to the loop: a callback that never asks to stop must leave the result intact.
    EXPECT_TRUE(page.run(64, [] { return false; }));
}

TEST(TransparentCommit, TheLimitKeepsTheLatestBinsAndGroups) {
    struct Case {
        std::uint64_t limit;
        std::vector<RawTransparentItem> items;
        std::string shape;
        std::size_t demoted;
    };
    // A Multiply group around a Screen image is kept.
    const auto image_group = [] {
        return std::vector{begin(0.5f, MULTIPLY), with_mode(image(BOX, 0.5f, true), SCREEN), end()};
    };
    // The group and its image need a limit of 3 together: with 2 neither stays and the image is
    // demoted. A solid in front raises the need to 4, and at 3 it is the earlier solid that gives
    // way, leaving "-(I)".
    const std::vector<Case> cases{
        {0, {solid(BOX, 0.5f), image(OVER_BOX, 0.5f, true), line(BOX, 0.5f, {0, 1})}, "none", 3},
        {1, {image(BOX, 0.5f, true), image(OVER_BOX, 0.5f, true), solid(BOX, 0.5f)}, "-I-", 2},
        {2, image_group(), "none", 1},
        {3, image_group(), "(I)", 0},
        {4, {solid(APART, 0.5f), image_group()[0], image_group()[1], end()}, "S(I)", 0},
        {3, {solid(APART, 0.5f), image_group()[0], image_group()[1], end()}, "-(I)", 1},
    };
    for (const Case& c : cases) {
        PassPage page;
        page.items = c.items;
        const auto result = page.run(c.limit);
        EXPECT_EQ(shape_of(result), c.shape) << c.limit;
        EXPECT_EQ(page.demoted(), c.demoted) << c.limit;
    }
}

TEST(TransparentCommit, KeptItemsCarryTheirFinalColourBytes) {
    PassPage page;
    // The four boxes lie apart, so no item affects another.
    page.items = {solid(BOX, 0.5f, {1.0f, 0.5f, 0.0f, 0}), image(APART, 0.5f, true, 0xC8C8C8C8),
                  with_mode(image({40, 0, 50, 10}, 1.0f, true, 0x01020304), MULTIPLY),
                  image({80, 0, 90, 10}, 1.0f, true, 0x05060708)};
    ASSERT_TRUE(page.run());
    const auto solid_color = std::get<t::Solid>(page.items[0].payload).geometry.vertices[0];
    // The colour is stored multiplied by alpha: 1.0 × 0.5 gives 128, 0.5 × 0.5 gives 64, and alpha
    // itself is 128. The alpha comes from the second argument of solid, not from the 0 at the end
    // of the colour.
    EXPECT_EQ(solid_color.color, gpu_assets::pack_color(128, 64, 0, 128));
    EXPECT_EQ(solid_color.blend_mode_z >> 24, 0u);
    const auto halved = std::get<t::Image>(page.items[1].payload).item.vertices[0];
    EXPECT_EQ(halved.color, 0x64646464u);  // 200 × 128 / 255 rounded: 100
    const auto multiplied = std::get<t::Image>(page.items[2].payload).item.vertices[0];
    EXPECT_EQ(multiplied.color, 0x01020304u);
    // The blend mode sits in the top byte, hence the shift by 24. At alpha 1 the colour bytes pass
    // through unchanged.
    EXPECT_EQ(multiplied.blend_mode_z >> 24, MULTIPLY);
    const auto untouched = std::get<t::Image>(page.items[3].payload).item.vertices[0];
    EXPECT_EQ(untouched.color, 0x05060708u);
    EXPECT_EQ(untouched.blend_mode_z, 0u);
}

}  // namespace
}  // namespace qx::core::page_assets
