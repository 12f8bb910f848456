#pragma once
// BitTree: which of n indices are taken, and the untaken one nearest to a position.
//
// A 64-ary hierarchy of bit words: level 0 has a bit per index (set = taken); a bit of each
// higher level is set when the word below it is full. Levels are added until one has a single
// word. Bits past the end of each level start set, so they are never chosen. One choice reads a
// few words per level (1 level up to 64 indices, 2 up to 4,096, 3 up to 262,144) and never
// allocates. Used by one thread at a time.

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::core::loading {

class BitTree {
public:
    explicit BitTree(std::uint64_t n);  // n >= 1 indices, none taken

    // The untaken index nearest to `position`; of two at the same distance the higher one.
    // Nothing when every index is taken. A position of n or more is a programming error (panic).
    [[nodiscard]] std::optional<std::uint64_t> nearest_unset(std::uint64_t position) const;
    void set_bit(std::uint64_t index);  // mark taken; index < n
    [[nodiscard]] bool is_set(std::uint64_t index) const;
    [[nodiscard]] std::uint64_t len() const { return n_; }
    [[nodiscard]] std::size_t word_count() const { return words_.size(); }  // all levels

private:
    struct Level {
        std::size_t offset;  // first word in words_
        std::size_t words;   // word count
    };
    [[nodiscard]] std::uint64_t word(std::size_t level, std::size_t index) const {
        return words_[levels_[level].offset + index];
    }
    [[nodiscard]] std::optional<std::uint64_t> first_unset_at_or_above(std::uint64_t position) const;
    [[nodiscard]] std::optional<std::uint64_t> last_unset_at_or_below(std::uint64_t position) const;

    std::uint64_t n_;
    std::vector<Level> levels_;  // level 0 first
    std::vector<std::uint64_t> words_;
};

}  // namespace qx::core::loading
