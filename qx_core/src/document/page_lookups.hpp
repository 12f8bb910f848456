#pragma once
// Point look-ups on the current page, for the pointer: the topmost link that is switched on and
// the topmost visible annotation under a world point (strict containment, the greatest drawing
// order first), the visible glyph under it, and the two clears a click on the page makes.

#include "document/document.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace qx::core::document {

// The link of the current page under `point` with the greatest drawing order, passing over
// external links while `disable_external` and internal ones while `disable_internal` (a switched-
// off link does not hide those below it); null when there is none or the page has no links yet.
// Valid until the page's links change.
const LinkRecord* topmost_item_at(Document& document, std::array<float, 2> point, bool disable_external,
                                  bool disable_internal);

struct AnnotationHit {
    AnnotationAddress address;
    const AnnotationRecord* record = nullptr;
};

// The visible annotation of the current page under `point` with the greatest drawing order.
std::optional<AnnotationHit> topmost_annotation_at(Document& document, std::array<float, 2> point);

// Whether a glyph of the current page on a visible layer holds `point` (its quad, edges included);
// false while the page's text has not arrived.
bool visible_glyph_at(const Document& document, std::array<float, 2> point);

// Clears the text selection, asking for the highlight to be rebuilt, when there is one.
void clear_text_selection(Document& document);

// Clears the selected annotation, asking for its outline to be redrawn, when there is one.
void clear_selected_annotation(Document& document);

}  // namespace qx::core::document
