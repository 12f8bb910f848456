#pragma once
// Optional-content groups of a document, as the capture of its pages needs them.

#include "qx_mupdf/document.hpp"

#include <cstdint>
#include <vector>

namespace qx::mupdf {

// One optional-content group: its key (object number | generation << 32, as a device's
// begin_layer receives it) and whether the document's default configuration shows it.
struct LayerDefault {
    std::uint64_t key = 0;
    bool visible = true;
    bool operator==(const LayerDefault&) const = default;
};

// Enables every optional-content group in the document's state, so that pages run with all
// their optional content, and returns each group's default visibility, in the order of the
// document's group list. Empty for a document that is not a PDF or has no groups.
Result<std::vector<LayerDefault>> enable_every_layer(const DocumentHandle& document);

}  // namespace qx::mupdf
