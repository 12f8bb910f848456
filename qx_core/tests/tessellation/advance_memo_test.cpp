// The advance memo: each (font, glyph, writing mode) is read from the library once per job, its
// value or its failure (logged once) reused.
#include "replay_fixture.hpp"
#include "tessellation/advance_memo.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qx::core::tessellation::testing {
namespace {

int advance_reads = 0;
const page_assets::GlyphEngineCalls COUNTING_CALLS = [] {
    page_assets::GlyphEngineCalls calls = STAND_IN_CALLS;
    // The count goes up before the call is forwarded, so a read that fails is counted too.
    calls.glyph_advance = [](fz_context* c, fz_font* font, uint32_t glyph, uint8_t mode, ErrorRecord** error) {
        ++advance_reads;
        return STAND_IN_CALLS.glyph_advance(c, font, glyph, mode, error);
    };
    return calls;
}();

TEST(AdvanceMemo, ReadsEachGlyphAndModeOnceAndKeepsFailures) {
    FaultScope scope;
    fz_font* font = helvetica();
    const int a = glyph_of(font, 'A'), w = glyph_of(font, 'W');
    AdvanceMemo memo(COUNTING_CALLS);
    advance_reads = 0;
    const std::optional<float> first = memo.advance(font, a, 0, "advance");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(memo.advance(font, a, 0, "advance"), first);
    EXPECT_NE(memo.advance(font, w, 0, "advance"), first) << "another glyph is its own entry";
    EXPECT_TRUE(memo.advance(font, a, 1, "advance").has_value()) << "another mode is its own entry";
    // The reads are A in mode 0, W in mode 0 and A in mode 1; the repeated A adds none.
    EXPECT_EQ(advance_reads, 3);

    faults.width_fails = true;  // mode 0 fails from here on
    core::testing::LogCapture log({TESSELLATION_TARGET});
    const int b = glyph_of(font, 'B');
    EXPECT_FALSE(memo.advance(font, b, 0, "width").has_value());
    EXPECT_FALSE(memo.advance(font, b, 0, "width").has_value());
    EXPECT_EQ(memo.advance(font, a, 0, "advance"), first) << "read before the failures";
    // Only the first lookup of B adds to the three earlier reads. Its second lookup and the one of
    // A are answered from the memo.
    EXPECT_EQ(advance_reads, 4);
    EXPECT_EQ(log.lines(), std::vector<std::string>{" WARN Failed to get glyph width: Error 2: no width"});
    fz_drop_font(ctx(), font);
}

}  // namespace
}  // namespace qx::core::tessellation::testing
