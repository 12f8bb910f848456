#pragma once
// FitLinkTarget: the camera command that moves the view to a destination in the document and
// remembers the previous location in the history.

#include "document/links.hpp"

namespace qx::core::ui {

struct FitLinkTarget {
    document::PageDestination destination;
};

}  // namespace qx::core::ui
