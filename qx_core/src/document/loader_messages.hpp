#pragma once
// How each loader message is written into the Document. A page index at or past the page count
// and a Layer whose parent or index does not fit the layer list are broken invariants.

#include "document/document.hpp"
#include "document/loader_message.hpp"

namespace qx::core::document {

void apply_loader_message(Document& document, LoaderMessage message);

}  // namespace qx::core::document
