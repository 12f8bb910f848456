#pragma once
// The main world's draw lists, rebuilt by the Document when what is drawn changes and copied to
// the render world: OpaqueRends<Opaque> (page content), OpaqueRends<Highlight> (selection and
// search highlights) and TransparentRends (transparent content with its groups). A rend draws one
// mesh with one material over a slice [range_start, range_end) of its list's index ranges.

#include "qx_engine/untyped_handle.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace qx::core::gpu_assets {

// The list kinds of OpaqueRends.
struct Opaque {};
struct Highlight {};

// Positions [first, end) of a mesh's index buffer.
struct IndexRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    bool operator==(const IndexRange&) const = default;
};

struct OpaqueRend {
    engine::UntypedHandle mesh;      // a VitrelMesh of any vertex format
    engine::UntypedHandle material;  // a material of any kind
    std::uint64_t range_start = 0;
    std::uint64_t range_end = 0;
};

template <class Kind>
struct OpaqueRends {
    std::vector<OpaqueRend> rends;  // in draw order
    std::vector<IndexRange> index_ranges;
};

namespace transparent_rend {
struct Element {
    engine::UntypedHandle mesh;
    engine::UntypedHandle material;  // a blend material
    std::uint64_t range_start = 0;
    std::uint64_t range_end = 0;
};
struct BeginGroup {
    float alpha = 1.0f;
    std::uint8_t blend_mode = 0;  // 0 to 15
    bool isolated = false;
    bool knockout = false;
};
struct EndGroup {};  // closes the innermost open group
}  // namespace transparent_rend

using TransparentRend =
    std::variant<transparent_rend::Element, transparent_rend::BeginGroup, transparent_rend::EndGroup>;

struct TransparentRends {
    std::vector<TransparentRend> rends;  // in painting order
    std::vector<IndexRange> ranges;      // shared by the elements
};

}  // namespace qx::core::gpu_assets
