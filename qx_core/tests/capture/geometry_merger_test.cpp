/*
 * Checks how draw items are gathered into bins without changing what covers what: an item may join
 * an existing bin of its own kind only behind the last bin it overlaps, and otherwise opens a new
 * one at the end. The fixed cases place solids, images, glyphs, lines and a group one by one and
 * read the result back through bins(), so the order of the add calls is part of each test. The
 * segment tests pin down the two geometric predicates that decide overlap for lines. The random
 * test then uses the same predicates in a plain pairwise check of the merger's placement.
 */
#include "capture/geometry_merger.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qx::core::capture {
namespace {

using capture::Box;

// Item indices are listed in the order the bin stores them. The requires test depends on the
// visited type, so for a bin type with no entries member the branch is discarded and the result is
// an empty list instead of a compile error.
std::vector<std::uint64_t> items_of(const GeometryBin& bin) {
    std::vector<std::uint64_t> items;
    std::visit(
        [&](const auto& any) {
            if constexpr (requires { any.entries; }) {
                for (const auto& entry : any.entries) {
                    items.push_back(entry.item_index);
                }
            }
        },
        bin);
    return items;
}

// Keeps one element per bin in bin order, emptied bins included, so comparing the result checks
// both the number of bins and their positions.
std::vector<GeometryKind> kinds(const GeometryMerger& merger) {
    std::vector<GeometryKind> result;
    for (const GeometryBin& bin : merger.bins()) {
        result.push_back(kind_of(bin));
    }
    return result;
}

using K = GeometryKind;

// Placement has two steps: find_last_overlap gives the position just behind the last bin holding
// an overlapping item, or 0 if there is none, and the item joins the first bin of its kind from
// there on. If no such bin follows, a new one is appended.
TEST(GeometryMerger, ItemsShareABinUnlessTheyOverlap) {
    GeometryMerger merger;
    merger.add_to_merge_bin({0, 0, 10, 10}, true, false, 0);
    merger.add_to_merge_bin({20, 0, 30, 10}, false, true, 1);  // disjoint: same bin, in order
    merger.add_to_merge_bin({10, 0, 20, 10}, true, false, 2);  // shares edges only: same bin
    ASSERT_EQ(merger.bins().size(), 1u);
    const auto& solid = std::get<SolidBin>(merger.bins()[0]);
    EXPECT_EQ(items_of(merger.bins()[0]), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(solid.bounds, (Box{0, 0, 30, 10}));
    // The flags combine over the whole bin: only item 1 is not normal and only item 1 is
    // translucent, which is enough to turn all_normal off and any_translucent on.
    EXPECT_FALSE(solid.all_normal);
    EXPECT_TRUE(solid.any_translucent);

    merger.add_to_merge_bin({5, 5, 8, 8}, true, false, 3);  // overlaps bin 0: a new bin
    merger.add_to_image_bin({25, 5, 40, 8}, true, false, 4);  // overlaps item 1: a new bin after bin 0
    merger.add_to_merge_bin({35, 0, 50, 6}, true, false, 5);  // overlaps only the image: after it
    merger.add_to_merge_bin({100, 100, 110, 110}, true, false, 6);  // overlaps nothing: bin 0
    // Item 7 overlaps bins 0 and 1, so its search starts at position 2; bin 2 holds an image, so
    // it lands in bin 3 beside item 5 and no bin is added.
    merger.add_to_merge_bin({6, 6, 7, 7}, true, false, 7);  // overlaps items 0 and 3: after bin 1
    EXPECT_EQ(kinds(merger), (std::vector<K>{K::Solid, K::Solid, K::Image, K::Solid}));
    EXPECT_EQ(items_of(merger.bins()[0]), (std::vector<std::uint64_t>{0, 1, 2, 6}));
    EXPECT_EQ(items_of(merger.bins()[1]), (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(items_of(merger.bins()[3]), (std::vector<std::uint64_t>{5, 7}));
    // This box overlaps only item 0 in bin 0, which gives 0 + 1 = 1. A result of 0 means no
    // overlap, not an overlap with bin 0.
    EXPECT_EQ(merger.find_last_overlap({0, 0, 1, 1}), 1u);
    EXPECT_EQ(merger.find_last_overlap({60, 60, 70, 70}), 0u);

    // A glyph goes where the caller's position says.
    merger.add_to_glyph_bin(merger.find_last_overlap({36, 1, 37, 2}), {36, 1, 37, 2}, true, false, 8);
    // The glyph overlaps item 5 in bin 3 but misses the image, whose box starts at y 5. The
    // position is therefore 4, past the last bin, and a fifth bin is opened.
    EXPECT_EQ(kinds(merger).back(), K::Glyph);
    EXPECT_EQ(merger.bins().size(), 5u);
}

// A line's box is only a first filter. Once the boxes overlap strictly, the segments decide, and
// there contact with a border counts; a line whose box covers part of a solid can still be merged
// ahead of it.
TEST(GeometryMerger, LineItemsAreTestedByTheirSegments) {
    struct Case {
        const char* name;
        Box box;
        LineSegment segment;
        std::uint64_t bin;  // 0: joins the first line bin; 2: placed after the solid
    };
    const Case cases[] = {
        {"a segment ending on the border overlaps", {8, 0, 14, 8}, {14, 5, 10, 5}, 2},
        {"a segment stopping short does not", {8, 0, 14, 8}, {14, 5, 10.5f, 5}, 0},
        {"boxes that only touch are never reported", {10, 0, 14, 8}, {14, 5, 10, 5}, 0},
        {"a segment through the corner overlaps", {8, 8, 14, 14}, {14, 6, 6, 14}, 2},
    };
    // The far line makes bin 0 and the solid makes bin 1, so the tested line has a line bin ahead
    // of the solid to join. An overlap forces position 2 and a third bin. In the first case the
    // segment from x 14 to 10 meets the border at x 10; ending at 10.5 it leaves a gap and the
    // line goes to bin 0.
    for (const Case& c : cases) {
        GeometryMerger merger;
        merger.merge_item({100, 100, 101, 101}, {{100, 100, 101, 101}}, true, false, 0);
        merger.add_to_merge_bin({0, 0, 10, 10}, true, false, 1);
        merger.merge_item(c.box, {c.segment}, true, false, 2);
        // The bin count tells the two outcomes apart; the check of the last item below confirms
        // that the line really is in the bin assumed here.
        const std::uint64_t bin = merger.bins().size() == 3 ? 2 : 0;
        EXPECT_EQ(bin, c.bin) << c.name;
        EXPECT_EQ(items_of(merger.bins()[bin]).back(), 2u) << c.name;
    }

    // Lines against lines: only segments that share a point.
    GeometryMerger lines;
    lines.merge_item({0, 0, 2, 2}, {{0, 0, 2, 2}}, true, false, 0);
    lines.add_to_merge_bin({50, 50, 60, 60}, true, false, 1);
    // This segment runs along x + y = 2 towards the diagonal's midpoint (1, 1) but ends at (0.9,
    // 1.1). The boxes overlap, so only the segment test lets it share bin 0.
    lines.merge_item({0, 0, 2, 2}, {{0, 2, 0.9f, 1.1f}}, true, false, 2);  // stops short of the diagonal
    EXPECT_EQ(kinds(lines), (std::vector<K>{K::Line, K::Solid}));
    // Running on to (2, 0), the segment passes (1, 1) on item 0, so bin 0 is ruled out. Bin 1
    // holds a solid, hence a second line bin at the end.
    lines.merge_item({0, 0, 2, 2}, {{0, 2, 2, 0}}, true, false, 3);  // crosses it
    EXPECT_EQ(kinds(lines), (std::vector<K>{K::Line, K::Solid, K::Line}));
    // A line without segments is never found later, but still joins a bin.
    lines.merge_item({0, 0, 2, 2}, {}, true, false, 4);
    // The box of item 4 equals that of the earlier lines, yet without segments there is nothing to
    // test, so its position is 0 and it joins bin 0 rather than bin 2.
    EXPECT_EQ(items_of(lines.bins()[0]).back(), 4u);
}

TEST(GeometryMerger, GroupsAndEmptiedBins) {
    GeometryMerger merger;
    merger.merge_item({100, 100, 101, 101}, {{100, 100, 101, 101}}, true, false, 0);
    merger.add_group_bin({0, 0, 10, 10}, 7, 0);
    // A line is tested against the group's bounds.
    merger.merge_item({-5, 4, 15, 6}, {{-5, 5, 15, 5}}, true, false, 1);
    // This box reaches down to y 9 and overlaps the group's bounds, but the segment runs at y 11,
    // beyond the border at 10. The line may therefore move ahead of the group into bin 0.
    merger.merge_item({-5, 9, 15, 11}, {{-5, 11, 15, 11}}, true, false, 2);
    EXPECT_EQ(kinds(merger), (std::vector<K>{K::Line, K::Group, K::Line}));
    EXPECT_EQ(items_of(merger.bins()[0]), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(std::get<GroupBin>(merger.bins()[1]).begin_group_item, 7u);

    // Emptied bins are never found; an item then opens a new bin at the end.
    for (GeometryBin& bin : merger.bins()) {
        bin = NoneBin{};
    }
    // The query box covers the items at 100 and the group, so a result of 0 shows that their old
    // boxes no longer count.
    EXPECT_EQ(merger.find_last_overlap({0, 0, 200, 200}), 0u);
    merger.add_to_merge_bin({0, 0, 200, 200}, true, false, 3);
    // The emptied slots are neither reused nor removed, which puts the solid at position 3.
    EXPECT_EQ(kinds(merger), (std::vector<K>{K::None, K::None, K::None, K::Solid}));
}

// Contact counts here, unlike in overlaps_strictly: touching a border or a corner is a hit. There
// is no tolerance, as the misses by 0.001 and 0.01 show.
TEST(SegmentTests, RectangleAgainstSegment) {
    const Box rect{0, 0, 10, 10};
    struct Case {
        LineSegment segment;
        bool touches;
    };
    // The corner cases need more than a comparison of bounding boxes. From (-1, 9) to (1, 12) the
    // segment is at y 10.5 when it reaches x 0, past the corner (0, 10), although its box overlaps
    // the rectangle; from (-1, 9) to (1, 11) it is at exactly 10 and touches.
    const Case cases[] = {
        {{0, -5, 0, 15}, true},           // vertical on the left border, crossing the y range
        {{-0.001f, -5, -0.001f, 15}, false},
        {{10, 10, 20, 20}, true},         // starts on the corner
        {{11, -1, 20, -10}, false},
        {{-5, 5, 15, 5}, true},           // horizontal, through
        {{-5, 10, 15, 10}, true},         // along the top border
        {{-5, 10.01f, 15, 10.01f}, false},
        {{5, 5, 6, 6}, true},             // inside
        {{15, 5, -5, 5}, true},           // right to left
        {{-1, 9, 1, 12}, false},          // passes the corner outside
        {{-1, 10, 1, 12}, false},
        {{-2, 10, 1, 13}, false},
        {{-1, 9, 1, 11}, true},           // through the corner region
        {{3, 3, 3, 3}, true},             // a point inside
        {{12, 3, 12, 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rect_overlaps_segment(rect, c.segment), c.touches)
            << c.segment.ax << "," << c.segment.ay << " - " << c.segment.bx << "," << c.segment.by;
    }
}

TEST(SegmentTests, SegmentAgainstSegment) {
    struct Case {
        LineSegment a, b;
        bool overlap;
    };
    // One shared point is enough, at an end or in the middle, and a segment of zero length acts as
    // a point.
    const Case cases[] = {
        {{0, 0, 2, 2}, {1, 1, 3, 3}, true},        // collinear, sharing a stretch
        {{0, 0, 1, 1}, {2, 2, 3, 3}, false},       // collinear, apart
        {{0, 0, 2, 2}, {0, 2, 2, 0}, true},        // crossing
        {{0, 0, 2, 0}, {2, 0, 3, 5}, true},        // ending on one another's end
        {{0, 0, 4, 0}, {2, 0, 2, 3}, true},        // T junction
        {{0, 0, 4, 0}, {2, 0.001f, 2, 3}, false},
        {{0, 0, 4, 0}, {0, 1, 4, 1}, false},       // parallel
        {{1, 1, 1, 1}, {0, 0, 2, 2}, true},        // a point on the segment
        {{1, 1.5f, 1, 1.5f}, {0, 0, 2, 2}, false},
        {{0.1f, 0.2f, 1e6f, 2e6f}, {0.1f, 0.2f, -3, 7}, true},  // shared end point far from the origin
    };
    for (const Case& c : cases) {
        // Both argument orders are tried because the answer must not depend on which segment comes
        // first.
        EXPECT_EQ(segments_overlap(c.a, c.b), c.overlap);
        EXPECT_EQ(segments_overlap(c.b, c.a), c.overlap);
    }
}

// Random items on a coarse grid (so that shared edges and touching ends are common): whenever a
// later item overlaps an earlier one by the merger's tests, its bin comes after the earlier one's.
TEST(GeometryMerger, OverlappingItemsKeepTheirOrder) {
    struct Item {
        GeometryKind kind;
        Box box;
        std::vector<LineSegment> segments;
    };
    // Reference rule for a pair. The roles are not interchangeable: an earlier line is filtered by
    // the box of each of its segments, a later line by its whole box. A line with no segments
    // touches nothing.
    const auto touches = [](const Item& later, const Item& earlier) {
        const bool later_line = later.kind == K::Line;
        const bool earlier_line = earlier.kind == K::Line;
        if (!later_line && !earlier_line) {
            return later.box.overlaps_strictly(earlier.box);
        }
        if (!later_line) {
            for (const LineSegment& s : earlier.segments) {
                if (s.box().overlaps_strictly(later.box) && rect_overlaps_segment(later.box, s)) {
                    return true;
                }
            }
            return false;
        }
        for (const LineSegment& q : later.segments) {
            if (!earlier_line) {
                if (earlier.box.overlaps_strictly(later.box) && rect_overlaps_segment(earlier.box, q)) {
                    return true;
                }
                continue;
            }
            for (const LineSegment& s : earlier.segments) {
                if (s.box().overlaps_strictly(later.box) && segments_overlap(s, q)) {
                    return true;
                }
            }
        }
        return false;
    };

    std::mt19937 random(4242);
    for (int round = 0; round < 40; ++round) {
        GeometryMerger merger;
        std::vector<Item> items;
        const int count = 50 + random() % 250;
        for (int i = 0; i < count; ++i) {
            // Positions run from 0 to 195 and sides from 5 to 40, all multiples of 5 that a float
            // holds exactly, so equal borders compare equal.
            const float x = float(random() % 40) * 5;
            const float y = float(random() % 40) * 5;
            const Box box{x, y, x + float(1 + random() % 8) * 5, y + float(1 + random() % 8) * 5};
            const bool all_normal = random() % 2;
            const bool translucent = random() % 2;
            switch (random() % 5) {
                case 0:
                    items.push_back({K::Solid, box, {}});
                    merger.add_to_merge_bin(box, all_normal, translucent, i);
                    break;
                case 1:
                    items.push_back({K::Image, box, {}});
                    merger.add_to_image_bin(box, all_normal, translucent, i);
                    break;
                case 2:
                    items.push_back({K::Glyph, box, {}});
                    // A glyph takes its position from the caller, so the query has to run right
                    // before the insertion; a position found before another item was added could
                    // put the glyph ahead of something it overlaps.
                    merger.add_to_glyph_bin(merger.find_last_overlap(box), box, all_normal, translucent, i);
                    break;
                default: {
                    std::vector<LineSegment> segments;
                    const auto corner = [&](bool max_x, bool max_y) {
                        return std::pair(max_x ? box.max_x : box.min_x, max_y ? box.max_y : box.min_y);
                    };
                    for (int s = 0, n = 1 + random() % 3; s < n; ++s) {
                        const auto [ax, ay] = corner(random() % 2, random() % 2);
                        // The far end is one of nine steps across the box: with min_x 10, a side
                        // of 40 and a step of 3, bx is 10 + 3 * 40 / 8 = 25. Segments thus stay
                        // inside their box, and an end equal to the start gives a single point.
                        const float bx = box.min_x + float(random() % 9) * (box.max_x - box.min_x) / 8;
                        const float by = box.min_y + float(random() % 9) * (box.max_y - box.min_y) / 8;
                        segments.push_back({ax, ay, bx, by});
                    }
                    // The list is copied into items before it is moved into the merger; the other
                    // way round, the reference rule would work on a moved-from list.
                    items.push_back({K::Line, box, segments});
                    merger.merge_item(box, std::move(segments), all_normal, translucent, i);
                }
            }
        }
        // The loop index was passed as the item index, so an item has the same place here as in
        // items. -1 marks an item not yet seen in a bin.
        std::vector<std::int64_t> bin_of(items.size(), -1);
        for (std::size_t b = 0; b < merger.bins().size(); ++b) {
            for (const std::uint64_t item : items_of(merger.bins()[b])) {
                ASSERT_EQ(bin_of[item], -1) << "item " << item << " in two bins";
                bin_of[item] = std::int64_t(b);
                ASSERT_EQ(kind_of(merger.bins()[b]), items[item].kind);
            }
        }
        for (std::size_t later = 0; later < items.size(); ++later) {
            ASSERT_GE(bin_of[later], 0) << "item " << later << " in no bin";
            for (std::size_t earlier = 0; earlier < later; ++earlier) {
                if (touches(items[later], items[earlier])) {
                    // Equal bins fail too: the later of two overlapping items must be strictly
                    // behind. Pairs that do not touch may end up in either order.
                    ASSERT_GT(bin_of[later], bin_of[earlier])
                        << "round " << round << ": item " << later << " overlaps item " << earlier;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qx::core::capture
