#pragma once
// Camera commands the panels send: FitLinkTarget moves the view to a destination in the document
// and remembers the previous location in the history; SavePageLocationInHistory remembers the
// current location before a jump.

#include "document/links.hpp"

namespace qx::core::ui {

struct FitLinkTarget {
    document::PageDestination destination;
};

struct SavePageLocationInHistory {};

}  // namespace qx::core::ui
