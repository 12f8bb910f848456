/*
 * Finds the nearest free index with two scans, one upwards and one downwards, over levels of bit
 * words laid out in one flat vector. A scan climbs a level when its word has nothing left to
 * offer, which lets it pass 64 words per summary word, and then descends to an exact index. Both
 * rely on set_bit to keep every summary bit in step with the word below it. Bits are never
 * cleared, so that update only goes upwards.
 */
#include "loading/bit_tree.hpp"

#include "qx_base/panic.hpp"

#include <bit>

namespace qx::core::loading {
namespace {

constexpr std::uint64_t FULL = ~std::uint64_t{0};

}  // namespace

BitTree::BitTree(std::uint64_t n) : n_(n) {
    QX_ASSERT(n >= 1, "a BitTree needs at least one index");
    std::uint64_t count = n;  // bits in the level being laid out
    while (true) {
        const std::size_t words = static_cast<std::size_t>((count + 63) / 64);
        levels_.push_back({words_.size(), words});
        words_.resize(words_.size() + words, 0);
        // For n = 70, level 0 has two words and the second gets FULL << 6, leaving bits 0 to 5
        // free; level 1 then has count 2 and gets FULL << 2. A partial word always keeps a free
        // bit, so no summary bit has to start set for it.
        if (count % 64 != 0) words_.back() = FULL << (count % 64);  // spare bits read as taken
        if (words == 1) break;
        count = words;
    }
}

bool BitTree::is_set(std::uint64_t index) const { return (word(0, index / 64) >> (index % 64)) & 1; }

void BitTree::set_bit(std::uint64_t index) {
    QX_ASSERT(index < n_, "tried to set index {} in BitTree, but the len was {}", index, n_);
    std::uint64_t position = index;
    for (std::size_t level = 0; level < levels_.size(); ++level) {
        auto& w = words_[levels_[level].offset + position / 64];
        w |= std::uint64_t{1} << (position % 64);
        // A word that still has a free bit leaves its summary bit clear, so the levels above need
        // no change. Marking an index twice sets the same bits again.
        if (w != FULL) return;
        position /= 64;  // the full word's bit one level up
    }
}

// Climb while the rest of the word is taken, then descend along lowest clear bits.
std::optional<std::uint64_t> BitTree::first_unset_at_or_above(std::uint64_t position) const {
    std::size_t level = 0;
    while (true) {
        const auto index = static_cast<std::size_t>(position / 64);
        if (index >= levels_[level].words) return std::nullopt;
        const std::uint64_t clear = ~word(level, index) & (FULL << (position % 64));
        if (clear != 0) {
            position = index * std::uint64_t{64} + static_cast<std::uint64_t>(std::countr_zero(clear));
            break;
        }
        if (level + 1 == levels_.size()) return std::nullopt;
        ++level;
        // The search goes on at the next word, which is bit index + 1 one level up. That may lie
        // past the level's last word, which the range check at the top of the loop catches.
        position = index + 1;
    }
    while (level > 0) {
        --level;
        // A clear summary bit means the word below has a free bit, so the count stays under 64.
        position = position * 64 + static_cast<std::uint64_t>(std::countr_one(word(level, static_cast<std::size_t>(position))));
    }
    return position;
}

// Climb while the word below the position is taken, then descend along highest clear bits.
std::optional<std::uint64_t> BitTree::last_unset_at_or_below(std::uint64_t position) const {
    std::size_t level = 0;
    while (true) {
        const auto index = static_cast<std::size_t>(position / 64);
        const auto bit = position % 64;
        // Bit 63 has its own case because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask = bit == 63 ? FULL : (std::uint64_t{1} << (bit + 1)) - 1;
        const std::uint64_t clear = ~word(level, index) & mask;
        if (clear != 0) {
            position = index * std::uint64_t{64} + 63 - static_cast<std::uint64_t>(std::countl_zero(clear));
            break;
        }
        if (level + 1 == levels_.size() || index == 0) return std::nullopt;
        ++level;
        position = index - 1;
    }
    while (level > 0) {
        --level;
        position = position * 64 + 63 -
                   static_cast<std::uint64_t>(std::countl_one(word(level, static_cast<std::size_t>(position))));
    }
    return position;
}

std::optional<std::uint64_t> BitTree::nearest_unset(std::uint64_t position) const {
    if (position >= n_) QX_PANIC("tried to find index {} in BitTree, but the len was {}", position, n_);
    const auto up = first_unset_at_or_above(position);
    if (up == position) return up;
    // Position 0 has nothing below it, and position - 1 would wrap around.
    const auto down = position > 0 ? last_unset_at_or_below(position - 1) : std::nullopt;
    if (!down) return up;
    if (!up) return down;
    // Here down < position < up, so neither difference wraps. With position 10 and free indices 8
    // and 12, 2 < 2 is false and 12 wins.
    return position - *down < *up - position ? down : up;
}

}  // namespace qx::core::loading
