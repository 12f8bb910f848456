#pragma once
// The annotations of one page: their records and an R-tree over their rectangles for hit tests.

#include "capture/layered_rtree.hpp"
#include "document/display_text.hpp"
#include "document/locked_scratch.hpp"

#include <cstdint>
#include <vector>

namespace qx::core::document {

struct AnnotationRecord {
    DisplayText author;
    DisplayText contents;
    std::uint64_t id = 0;          // its LayerRef: 2^63 plus the running index in the load
    std::uint32_t has_bounds = 0;  // 1 when the library gave the rectangle
    capture::Box rect{};           // page space; meaningful only with has_bounds
    std::int32_t kind = -1;        // the library's annotation type, -1 when unknown
};

// The page's annotations in input order; each tree leaf holds a record's position, which is also
// its layer.
struct PageAnnotations {
    std::vector<AnnotationRecord> records;
    capture::LayeredRTree<std::uint64_t> tree;
    std::uint64_t count = 0;  // index entries in the tree
    LockedScratch scratch;
};

}  // namespace qx::core::document
