#pragma once
// The optional-content layer tree of the Document, and layer references.
//
// `layers` lists LayerEntry values, the root at index 0. A parent's children are reached from its
// last_child through previous_sibling, newest first. A LayerRef (the layer of a draw range or text
// segment) with the top bit clear indexes `layers`; with the top bit set its low 63 bits index the
// per-annotation visibility list.

#include "document/display_text.hpp"

#include <cstdint>
#include <limits>

namespace qx::core::document {

inline constexpr std::uint64_t NO_LAYER = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t ANNOTATION_LAYER_BIT = std::uint64_t{1} << 63;

using LayerRef = std::uint64_t;

constexpr bool is_annotation_ref(LayerRef ref) { return (ref & ANNOTATION_LAYER_BIT) != 0; }
constexpr std::uint64_t annotation_index(LayerRef ref) { return ref & ~ANNOTATION_LAYER_BIT; }
constexpr LayerRef annotation_ref(std::uint64_t running_index) { return ANNOTATION_LAYER_BIT | running_index; }

struct LayerEntry {
    DisplayText name;
    std::uint64_t parent = NO_LAYER;            // NO_LAYER for the root
    std::uint64_t last_child = NO_LAYER;        // the most recently added child
    std::uint64_t previous_sibling = NO_LAYER;  // the child added just before under the same parent
    bool visible = true;
    bool expanded = false;  // the layers panel shows the children

    // The entry at index 0: no name, no parent, visible and expanded.
    static LayerEntry root() { return {{}, NO_LAYER, NO_LAYER, NO_LAYER, true, true}; }
    bool operator==(const LayerEntry&) const = default;
};

}  // namespace qx::core::document
