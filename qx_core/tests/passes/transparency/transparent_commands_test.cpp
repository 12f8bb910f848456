// The command lists of transparent rends: initial backdrops, knockout inheritance, group state
// words, EndGroup payloads, the panic on an unmatched EndGroup, groups left open; and the side
// buffers' band rule.

#include "panic_capture.hpp"
#include "passes/transparency/side_buffers.hpp"
#include "passes/transparency/transparent_rends.hpp"

#include <gtest/gtest.h>

namespace qx::core::passes::transparency {
namespace {

using Begin = render_rend::BeginGroup;
using End = render_rend::EndGroup;
using Element = render_rend::Element;

// Elements name their pipeline by range_start; 99 means "material not prepared yet".
BuiltCommands build(const std::vector<RenderTransparentRend>& rends) {
    // Using range_start as the pipeline id lets a test recognise a draw in the output; an empty
    // result stands for a pipeline that can't be used yet.
    return build_transparent_commands(rends, [](const Element& e) -> std::optional<gpu::CachedRenderPipelineId> {
        if (e.range_start == 99) return std::nullopt;
        return gpu::CachedRenderPipelineId{std::uint32_t(e.range_start)};
    });
}

// The values of each BeginGroup (B) and EndGroup (E) command, in order; D for a draw.
std::vector<std::pair<char, GroupValues>> groups_of(const BuiltCommands& built) {
    // Draws get an entry with default values, so positions here match positions in the command
    // list.
    std::vector<std::pair<char, GroupValues>> out;
    for (const auto& c : built.commands) {
        if (const auto* b = std::get_if<command::BeginGroup>(&c)) out.emplace_back('B', *b);
        else if (const auto* e = std::get_if<command::EndGroup>(&c)) out.emplace_back('E', *e);
        else out.emplace_back('D', GroupValues{});
    }
    return out;
}

constexpr std::uint32_t ONE = 0x800000;  // alpha 1.0 in the state word
// The mode starts at bit 24 and its largest value here, 15, ends at bit 27, so the flags above it
// don't overlap.
constexpr std::uint32_t PARENT_KNOCKOUT = 1u << 28, ISOLATED = 1u << 29;

TEST(TransparentCommands, GroupStateWordPacksClampedAlphaModeAndFlags) {
    struct Row {
        float alpha;
        std::uint8_t mode;
        bool isolated, parent_knockout;
        std::uint32_t word;
    };
    // Alpha is scaled so that 1.0 is 0x800000 and 0.5 is 0x400000. Out-of-range values clamp, 1.5
    // to ONE and -0.2 to 0, and NaN also becomes 0, which keeps stray bits out of the mode field.
    const Row rows[] = {
        {1.0f, 0, false, false, ONE},
        {0.5f, 3, true, true, 0x400000u | 3u << 24 | PARENT_KNOCKOUT | ISOLATED},
        {1.5f, 15, false, false, ONE | 15u << 24},
        {-0.2f, 1, false, true, 1u << 24 | PARENT_KNOCKOUT},
        {std::numeric_limits<float>::quiet_NaN(), 0, true, false, ISOLATED},
    };
    for (const auto& r : rows) EXPECT_EQ(group_state_word(r.alpha, r.mode, r.isolated, r.parent_knockout), r.word) << r.alpha;
}

TEST(TransparentCommands, BackdropsFollowNestingIsolationAndKnockoutParents) {
    const auto g = [](bool isolated, bool knockout, float alpha = 1.0f) { return Begin{alpha, 0, isolated, knockout}; };
    struct Row {
        const char* name;
        std::vector<RenderTransparentRend> rends;
        // A backdrop is a level number: 0 is the page, 1 the outermost group, and -1 means none.
        std::vector<std::int64_t> backdrops;  // of the BeginGroup commands, in order
        std::vector<bool> parent_knockout;
        std::size_t deepest;
    };
    // A non-isolated group takes its parent's level, or the parent's own backdrop if the parent is
    // a knockout group; an isolated one gets -1. In {0, 1, 1, 3} the third group sits in knockout
    // level 2 and inherits its 1, while the fourth has the ordinary level 3 as parent. Siblings
    // reuse a level, so their depth stays 1.
    const Row rows[] = {
        {"three nested non-isolated", {g(false, false), g(false, false), g(false, false), End{}, End{}, End{}}, {0, 1, 2},
         {false, false, false}, 3},
        {"non-isolated in knockout inherits", {g(false, true), g(false, false), End{}, End{}}, {0, 0}, {false, true}, 2},
        {"inherited through two levels", {g(false, false), g(false, true), g(false, false), g(false, false), End{}, End{}, End{}, End{}},
         {0, 1, 1, 3}, {false, false, true, false}, 4},
        {"isolated in knockout", {g(false, true), g(true, false), End{}, End{}}, {0, -1}, {false, true}, 2},
        {"non-isolated in isolated knockout", {g(true, true), g(false, false), End{}, End{}}, {-1, -1}, {false, true}, 2},
        {"siblings", {g(false, false), End{}, g(true, false), End{}}, {0, -1}, {false, false}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto built = build(row.rends);
        EXPECT_EQ(built.deepest, row.deepest);
        std::vector<std::int64_t> backdrops;
        std::vector<bool> parent_knockout;
        for (const auto& [kind, values] : groups_of(built)) {
            // EndGroup values describe the enclosing group and would add entries for groups
            // already listed.
            if (kind != 'B') continue;
            backdrops.push_back(values.initial_backdrop);
            parent_knockout.push_back((values.group_state & PARENT_KNOCKOUT) != 0);
        }
        EXPECT_EQ(backdrops, row.backdrops);
        EXPECT_EQ(parent_knockout, row.parent_knockout);
    }
}

TEST(TransparentCommands, EndGroupCarriesTheGroupThatStaysOpen) {
    const Begin a{0.5f, 2, false, true}, b{0.25f, 5, true, false};
    const auto built = build({a, Element{{}, {}, 7, 8}, b, End{}, End{}});
    const auto seq = groups_of(built);
    ASSERT_EQ(seq.size(), 5u);
    // The group's own knockout setting is a separate field and not a bit in its word; it shows up
    // as PARENT_KNOCKOUT in the child's word below.
    const GroupValues outer{0, 0x400000u | 2u << 24, 0.5f, 2, false, true};
    EXPECT_EQ(seq[0].second, outer);
    EXPECT_EQ(seq[1].first, 'D');
    EXPECT_EQ(seq[2].second, (GroupValues{-1, 0x200000u | 5u << 24 | ISOLATED | PARENT_KNOCKOUT, 0.25f, 5, true, false}));
    // Closing the inner group hands back the outer group's values, so drawing can resume there.
    // Closing the outer one leaves no group open, hence the defaults.
    EXPECT_EQ(seq[3], (std::pair<char, GroupValues>{'E', outer}));
    EXPECT_EQ(seq[4], (std::pair<char, GroupValues>{'E', GroupValues{}}));
    const auto& draw = std::get<command::Draw>(built.commands[1]);
    EXPECT_EQ(draw.pipeline, gpu::CachedRenderPipelineId{7});
    EXPECT_EQ(draw.range_end, 8u);
}

TEST(TransparentCommands, WaitingMaterialsAreLeftOutOpenGroupsClosedAndUnmatchedEndsPanic) {
    const auto waiting = build({Element{{}, {}, 99, 100}, Element{{}, {}, 1, 2}});
    EXPECT_TRUE(waiting.skipped);
    // The element with 99 is dropped and the one after it is still built; skipped reports the
    // omission.
    ASSERT_EQ(waiting.commands.size(), 1u);
    EXPECT_EQ(waiting.deepest, 0u);

    // Two begins and a draw are followed by two added ends, five commands in all. The first closes
    // the isolated group and carries the outer group's backdrop 0, the second carries defaults.
    const auto open = build({Begin{1, 0, false, false}, Begin{1, 0, true, false}, Element{{}, {}, 1, 2}});
    EXPECT_EQ(open.unclosed, 2u);
    const auto seq = groups_of(open);
    ASSERT_EQ(seq.size(), 5u);
    EXPECT_EQ(seq[3].first, 'E');
    EXPECT_EQ(seq[3].second.initial_backdrop, 0);
    EXPECT_EQ(seq[4], (std::pair<char, GroupValues>{'E', GroupValues{}}));

    EXPECT_EQ(core::testing::panic_message([] { build({End{}}); }),
              "Encountered an `EndGroup` transparent rend without a matching `BeginGroup` rend");
    EXPECT_TRUE(build({}).commands.empty());
}

TEST(SideBuffers, BandsHoldAsManyRowsAsFitTheLimit) {
    constexpr std::uint64_t MIB = 1 << 20;
    // llvmpipe's 128 MiB holds a 2048 × 2048 view at 4 samples exactly, and 1024 rows of 4096.
    EXPECT_EQ(side_buffer_rows_per_band(2048, 2048, 4, 128 * MIB), 2048u);
    // A row takes width * samples * 8 bytes: 4096 * 4 * 8 = 131072, and 128 MiB holds 1024 of
    // those.
    EXPECT_EQ(side_buffer_rows_per_band(4096, 3000, 4, 128 * MIB), 1024u);
    // The limit would hold 32768 such rows, so the result is capped at the view's height.
    EXPECT_EQ(side_buffer_rows_per_band(1024, 600, 4, 1 << 30), 600u);
    // The 7 spare bytes don't make a row; the division rounds down.
    EXPECT_EQ(side_buffer_rows_per_band(64, 64, 4, 64 * 4 * 8 * 10 + 7), 10u);
    EXPECT_EQ(side_buffer_rows_per_band(64, 64, 4, 64 * 4 * 8 - 1), 0u);  // not one row
    // A view of zero width has no row size to divide by and yields 0 rows, not its height of 64.
    EXPECT_EQ(side_buffer_rows_per_band(0, 64, 4, MIB), 0u);
}

}  // namespace
}  // namespace qx::core::passes::transparency
