/*
 * Checks packing, unpacking and both displays against each other and against literal values. The
 * display cases go from from_ymd to text, the layout test compares raw words, and the round trip
 * covers four centuries. The last test builds words directly, since from_ymd cannot produce their
 * ordinals.
 */
#include "qx_date_core/packed_date.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qx::date_core {
namespace {

TEST(PackedDate, DisplaysInBothForms) {
    struct Case {
        std::int32_t year;
        std::uint32_t month, day;
        const char* iso;
        const char* long_form;
    };
    const std::vector<Case> cases = {
        {2026, 9, 2, "2026-09-02", "2-September-2026"},
        {2026, 1, 1, "2026-01-01", "1-January-2026"},
        {2024, 2, 29, "2024-02-29", "29-February-2024"},
        {2024, 3, 1, "2024-03-01", "1-March-2024"},
        {2024, 12, 31, "2024-12-31", "31-December-2024"},  // ordinal 366
        {2023, 12, 31, "2023-12-31", "31-December-2023"},
        {1900, 3, 1, "1900-03-01", "1-March-1900"},  // a common century year
        {2000, 3, 1, "2000-03-01", "1-March-2000"},  // a leap century year
        {7, 5, 6, "0007-05-06", "6-May-0007"},
        {0, 2, 29, "0000-02-29", "29-February-0000"},
        {10000, 1, 1, "+10000-01-01", "1-January-+10000"},
        {-1, 12, 31, "-0001-12-31", "31-December--0001"},
    };
    for (const auto& c : cases) {
        const auto date = PackedDate::from_ymd(c.year, c.month, c.day);
        // The assertion leaves the test before an empty optional could be dereferenced below.
        ASSERT_TRUE(date) << c.iso;
        EXPECT_EQ(display_packed_date(*date), c.iso);
        EXPECT_EQ(display_packed_date_long(*date), c.long_form);
    }
}

TEST(PackedDate, FieldsSitWhereThePackingPutsThem) {
    // 2026-09-02: ordinal 245, a common year starting on a Thursday (code 3).
    const auto date = *PackedDate::from_ymd(2026, 9, 2);
    // January to August of a common year have 243 days, so 2 September is 243 + 2 = 245.
    EXPECT_EQ(date.value, 2026 << 13 | 245 << 4 | 0x8 | 3);
    // 2024 is a leap year starting on a Monday.
    EXPECT_EQ(PackedDate::from_ymd(2024, 1, 1)->value, 2024 << 13 | 1 << 4);
}

TEST(PackedDate, EveryDayOfFourHundredYearsRoundTrips) {
    // This range holds the common century years 1800, 1900 and 2100 as well as the leap year 2000.
    for (std::int32_t year = 1800; year < 2200; ++year) {
        for (std::uint32_t month = 1; month <= 12; ++month) {
            for (std::uint32_t day = 1; day <= 31; ++day) {
                const auto date = PackedDate::from_ymd(year, month, day);
                // Days run to 31 in every month, so from_ymd returns nothing for dates such as 30
                // April.
                if (!date) continue;
                const auto [m, d] = date->month_day();
                ASSERT_EQ(m, month);
                ASSERT_EQ(d, day);
                ASSERT_EQ(date->year(), year);
            }
        }
    }
    EXPECT_FALSE(PackedDate::from_ymd(2023, 2, 29));
    EXPECT_FALSE(PackedDate::from_ymd(2024, 13, 1));
}

TEST(PackedDate, AnOrdinalOutsideTheYearShowsAnUnknownMonth) {
    // month_day takes off all 365 days and has 1 left, which it returns as day 1 of month 13.
    const PackedDate past_end{2023 << 13 | 366 << 4 | 0x8};  // day 366 of a common year
    EXPECT_EQ(display_packed_date_long(past_end), "1-Unknown Month-2023");
    // Ordinal 0 returns month 0 and day 0 before the month loop starts.
    const PackedDate zero{2023 << 13 | 0x8};
    EXPECT_EQ(display_packed_date_long(zero), "0-Unknown Month-2023");
}

}  // namespace
}  // namespace qx::date_core
