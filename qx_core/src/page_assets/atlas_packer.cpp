/*
 * Packs rectangles one at a time into an atlas that grows right and down from its first cell.
 * start_atlas makes that cell the used area; place_atlas_rect then prices four ways to place a
 * further cell, picks one and lets apply write the new state, from which atlas_extent reads the
 * size. bottom_length must stay within the used width and right_length within the used height,
 * which apply ensures by widening the other strip.
 */
#include "page_assets/atlas_packer.hpp"

#include <algorithm>
#include <array>

namespace qx::core::page_assets {
namespace {

// Everything is computed in 64 bits: differences of sides never wrap and sums never overflow.
using Wide = std::int64_t;

Wide sat(Wide value) { return std::max<Wide>(value, 0); }

enum class Candidate { BottomAppend, RightAppend, NewRightStrip, NewBottomStrip };

struct Option {
    Candidate candidate;
    bool fits;
    Wide cost;
};

struct Cell {
    Wide short_side;  // f
    Wide long_side;   // g
    bool lying_rotated;     // placed g wide and f high: turned when the cell was given taller than wide
    bool standing_rotated;  // placed f wide and g high: turned when the cell was given wider than tall
};

AtlasPlacement apply(AtlasPackState& s, Candidate candidate, const Cell& cell) {
    const Wide f = cell.short_side;
    const Wide g = cell.long_side;
    const Wide used_width = Wide{s.right_x} + s.right_width;
    const Wide used_height = Wide{s.bottom_y} + s.bottom_height;
    const auto u32 = [](Wide value) { return static_cast<std::uint32_t>(value); };
    const AtlasPlacement lying{0, 0, u32(g), u32(f), cell.lying_rotated};
    const AtlasPlacement standing{0, 0, u32(f), u32(g), cell.standing_rotated};
    switch (candidate) {
        case Candidate::BottomAppend: {
            AtlasPlacement placed = lying;
            placed.x = s.bottom_length;
            placed.y = s.bottom_y;
            s.bottom_length = u32(s.bottom_length + g);
            s.bottom_height = u32(std::max<Wide>(s.bottom_height, f));
            // Reads the bottom_length just updated. A cell reaching past right_x widens the right
            // strip or opens one: with right_x 10 and a bottom strip grown to 12, right_width
            // becomes at least 2.
            s.right_width = u32(std::max<Wide>(s.right_width, sat(Wide{s.bottom_length} - s.right_x)));
            return placed;
        }
        case Candidate::RightAppend: {
            AtlasPlacement placed = standing;
            placed.x = s.right_x;
            placed.y = s.right_length;
            s.right_length = u32(s.right_length + g);
            s.right_width = u32(std::max<Wide>(s.right_width, f));
            s.bottom_height = u32(std::max<Wide>(s.bottom_height, sat(Wide{s.right_length} - s.bottom_y)));
            return placed;
        }
        case Candidate::NewRightStrip: {
            AtlasPlacement placed = standing;
            placed.x = u32(used_width);
            placed.y = 0;
            // The old right strip hangs d below bottom_y, read before right_length is overwritten.
            // Moving bottom_y down by d keeps bottom cells clear of it: with right_length 12,
            // bottom_y 8 and bottom_height 6, d is 4, bottom_y becomes 12 and 2 of the old height
            // remain.
            const Wide d = sat(Wide{s.right_length} - s.bottom_y);
            const Wide old_bottom_height = s.bottom_height;
            s.right_x = u32(used_width);
            s.bottom_y = u32(s.bottom_y + d);
            s.right_length = u32(g);
            s.right_width = u32(f);
            s.bottom_height = u32(std::max(sat(old_bottom_height - d), sat(g - Wide{s.bottom_y})));
            // A later right append can reopen the bottom strip by raising bottom_height, and its
            // cells then start at bottom_length, so a closed strip must have length 0.
            if (s.bottom_height == 0) {
                s.bottom_length = 0;
            }
            return placed;
        }
        case Candidate::NewBottomStrip: {
            AtlasPlacement placed = lying;
            placed.x = 0;
            placed.y = u32(used_height);
            // Mirrors the right strip: right_x moves by the bottom strip's overhang, so right
            // cells stay clear of it.
            const Wide d = sat(Wide{s.bottom_length} - s.right_x);
            const Wide old_right_width = s.right_width;
            s.bottom_y = u32(used_height);
            s.right_x = u32(s.right_x + d);
            s.bottom_length = u32(g);
            s.bottom_height = u32(f);
            s.right_width = u32(std::max(sat(old_right_width - d), sat(g - Wide{s.right_x})));
            if (s.right_width == 0) {
                s.right_length = 0;
            }
            return placed;
        }
    }
    return {};
}

}  // namespace

AtlasPackState start_atlas(std::uint32_t max_width, std::uint32_t max_height, std::uint32_t width,
                           std::uint32_t height) {
    // Both strips start closed, with right_x and bottom_y at the first cell's far edges.
    return {max_width, max_height, width, height, 0, 0, 0, 0};
}

AtlasExtent atlas_extent(const AtlasPackState& s) {
    return {s.right_x + s.right_width, s.bottom_y + s.bottom_height};
}

std::optional<AtlasPlacement> place_atlas_rect(AtlasPackState& s, std::uint32_t width, std::uint32_t height) {
    const Cell cell{std::min(width, height), std::max(width, height), width < height, height < width};
    const Wide f = cell.short_side;
    const Wide g = cell.long_side;
    const Wide W = s.max_width;
    const Wide H = s.max_height;
    const Wide right_x = s.right_x;
    const Wide bottom_y = s.bottom_y;
    const Wide bottom_length = s.bottom_length;
    const Wide bottom_height = s.bottom_height;
    const Wide right_length = s.right_length;
    const Wide right_width = s.right_width;
    const Wide P = right_x + right_width;
    const Wide K = bottom_y + bottom_height;

    // An append pays for the gap beside a cell thinner than the strip, for thickening the strip
    // and for pushing the used width past P. With right_x 10, bottom_y 8, a bottom strip 6 long
    // and 4 high and no right strip, a 6 × 3 cell costs 1 × 6 + 0 + 12 × 2 = 30.
    const Wide bottom_append_cost = sat(bottom_height - f) * g + (P + bottom_length) * sat(f - bottom_height) +
                                    (std::max(bottom_height, f) + bottom_y + right_length) *
                                        sat(bottom_length + g - P);
    const Wide right_append_cost = sat(right_width - f) * g + (K + right_length) * sat(f - right_width) +
                                   (std::max(right_width, f) + right_x + bottom_length) * sat(right_length + g - K);
    const Wide z = bottom_y < right_length ? K - right_length : bottom_y - right_length;
    // A new right strip pays for f along the height K, for the unfilled rest of the old strip and
    // for height beyond K. In the state above the 6 × 3 cell costs 3 × 12 = 36 here and 3 × 10 + 4
    // × 4 = 46 as a bottom strip, so the append at 30 wins.
    const Wide new_right_cost = f * K + right_width * z + (P + f) * sat(g - K);
    const Wide y_gap = right_x < bottom_length ? P - bottom_length : right_x - bottom_length;
    const Wide new_bottom_cost = f * P + bottom_height * y_gap + (K + f) * sat(g - P);

    const bool new_right_fits = P + f <= W && g <= H;
    const bool new_bottom_fits = K + f <= H && g <= W;
    // Appends as cases 3 to 5 test them; cases 1 and 2 narrow one of them below.
    bool bottom_append_fits = bottom_length + g <= W && bottom_y + f <= H;
    bool right_append_fits = right_length + g <= H && right_x + f <= W;

    const bool bottom_open = bottom_height != 0;
    const bool right_open = right_width != 0;
    bool prefer_bottom = false;
    bool right_strip_first = true;  // which new strip is tried first when growing
    if (bottom_open && right_open) {
        if (bottom_y < right_length) {  // case 1
            // The right strip already reaches below bottom_y, so bottom cells must end at right_x,
            // not W, or they would overlap it. Case 2 is the mirror image.
            bottom_append_fits = bottom_length + g <= right_x && bottom_y + f <= H;
            prefer_bottom = true;
        } else if (right_x < bottom_length) {  // case 2
            right_append_fits = right_length + g <= bottom_y && right_x + f <= W;
        }
    } else if (bottom_open) {  // case 4
        right_append_fits = false;
        prefer_bottom = true;
    } else if (right_open) {  // case 5
        bottom_append_fits = false;
        right_strip_first = false;
    } else {  // case 6
        bottom_append_fits = false;
        right_append_fits = false;
    }

    const std::array<Option, 4> options{{
        {Candidate::BottomAppend, bottom_append_fits, bottom_append_cost},
        {Candidate::RightAppend, right_append_fits, right_append_cost},
        {Candidate::NewRightStrip, new_right_fits, new_right_cost},
        {Candidate::NewBottomStrip, new_bottom_fits, new_bottom_cost},
    }};
    std::optional<Wide> least;
    for (const Option& option : options) {
        if (option.fits && (!least || option.cost < *least)) {
            least = option.cost;
        }
    }
    if (!least) {
        return std::nullopt;
    }
    // An append is taken only when no fitting option is cheaper, new strips included;
    // prefer_bottom settles a tie between the two appends. If a new strip is cheapest, the choice
    // below goes by the shape of the used area, not by the two strip costs.
    const bool bottom_wins = bottom_append_fits && bottom_append_cost == *least;
    const bool right_wins = right_append_fits && right_append_cost == *least;
    if (bottom_wins && (prefer_bottom || !right_wins)) {
        return apply(s, Candidate::BottomAppend, cell);
    }
    if (right_wins) {
        return apply(s, Candidate::RightAppend, cell);
    }
    // Grow along the shorter side of the used area.
    if (right_strip_first) {
        if (new_right_fits && P < K) {
            return apply(s, Candidate::NewRightStrip, cell);
        }
        if (new_bottom_fits) {
            return apply(s, Candidate::NewBottomStrip, cell);
        }
    } else {
        if (new_bottom_fits && K < P) {
            return apply(s, Candidate::NewBottomStrip, cell);
        }
        if (new_right_fits) {
            return apply(s, Candidate::NewRightStrip, cell);
        }
    }
    return std::nullopt;
}

}  // namespace qx::core::page_assets
