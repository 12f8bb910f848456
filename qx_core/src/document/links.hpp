#pragma once
// The links of one page: their targets and an R-tree over their rectangles for hit tests.

#include "capture/layered_rtree.hpp"
#include "document/locked_scratch.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace qx::core::document {

// How a page destination is shown, with its values in page space.
enum class DestinationFit : std::uint8_t {
    Fit,   // the whole page; no values
    FitR,  // a rectangle: minimum x, minimum y, maximum x, maximum y
    FitH,  // the page width with a given top y
    FitV,  // the page height with a given left x
    XYZ,   // a point x, y and a zoom (NaN keeps the current value)
};

struct PageDestination {
    std::uint64_t page = 0;
    DestinationFit fit = DestinationFit::Fit;
    float values[4] = {0.0F, 0.0F, 0.0F, 0.0F};  // as many as `fit` uses, in the order above
};

// A place in the document, or an external address.
using LinkTarget = std::variant<PageDestination, std::string>;

struct LinkRecord {
    LinkTarget target;
    capture::Box rect;        // page space, normalised
    std::uint64_t index = 0;  // position in the page's link list
};

// The page's links; each tree leaf's layer is the link's position in the list.
struct PageLinks {
    capture::LayeredRTree<LinkRecord> tree;
    std::uint64_t count = 0;
    LockedScratch scratch;
};

}  // namespace qx::core::document
