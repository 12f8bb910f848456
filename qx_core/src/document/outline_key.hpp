#pragma once
// OutlineKey: what the annotation outline mesh was built for.

#include <array>
#include <cstdint>

namespace qx::core::document {

struct AnnotationOutline {
    std::uint64_t page = 0;
    std::uint64_t annotation = 0;  // index into the page's AnnotationRecord list
    float thickness = 0.0F;        // world units
    std::array<std::uint8_t, 3> color{};  // red, green, blue
    bool operator==(const AnnotationOutline&) const = default;  // a NaN thickness never matches
};

struct OutlineKey {
    enum class Kind : std::uint64_t { HoveredOnly = 0, SelectedOnly = 1, HoveredAndSelected = 2, NoOutline = 3 };
    Kind kind = Kind::NoOutline;
    AnnotationOutline first;   // the hovered one, or the selected one for SelectedOnly
    AnnotationOutline second;  // the selected one, for HoveredAndSelected only

    // Equal kinds and equal outlines where the kind uses them.
    friend bool operator==(const OutlineKey& a, const OutlineKey& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case Kind::NoOutline: return true;
            case Kind::HoveredAndSelected: return a.first == b.first && a.second == b.second;
            default: return a.first == b.first;
        }
    }
};

}  // namespace qx::core::document
