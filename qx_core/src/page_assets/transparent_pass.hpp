#pragma once
// The transparent item pass of a finished page. It drops groups that change nothing, demotes fully
// opaque items outside groups to the opaque lists, packs the rest group by group into GeometryBins
// (dissolving groups whose content does not overlap itself), caps the number of transparent draw
// batches and bakes every kept item's final alpha and blend mode into its vertices.

#include "capture/capture_command.hpp"
#include "capture/geometry_merger.hpp"
#include "loading/abort_cookie.hpp"
#include "tessellation/page_output.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::core::page_assets {

// A transparency group that survived the pass: its bins and whether any of them is drawn.
struct TransparentGroup {
    capture::GeometryMerger merger;
    bool has_content = false;
};

// The page level's bins and the nested groups its Group bins name (by index). Bins name items by
// their index in the page's transparent item list, which must travel with the result unchanged.
struct TransparentMergeResult {
    capture::GeometryMerger root;
    bool has_content = false;
    std::vector<TransparentGroup> groups;
};

// The opaque lists a demoted item goes to.
struct OpaqueLists {
    std::vector<tessellation::OpaqueGeometry>& solid;
    std::vector<tessellation::OpaqueGeometry>& line;
    std::vector<tessellation::ImageItem>& images;
    std::vector<tessellation::GlyphItem>& glyphs;
};

// `transparent` must be sorted by order key. Returns nothing when no transparent content is left
// or the load was aborted. Demoted items leave empty payloads behind, named by no bin.
std::optional<TransparentMergeResult> process_transparent_items(
    std::vector<tessellation::OpaqueGeometry>& solid, std::vector<tessellation::OpaqueGeometry>& line,
    std::vector<tessellation::ImageItem>& images, std::vector<tessellation::GlyphItem>& glyphs,
    std::vector<tessellation::RawTransparentItem>& transparent, std::uint64_t max_transparent_items,
    const loading::AbortCookie& abort);

// The same with the abort flag read through `aborted()` (tests stop the pass at a chosen read).
std::optional<TransparentMergeResult> process_transparent_items(
    const OpaqueLists& opaque, std::vector<tessellation::RawTransparentItem>& transparent,
    std::uint64_t max_transparent_items, const std::function<bool()>& aborted);

}  // namespace qx::core::page_assets
