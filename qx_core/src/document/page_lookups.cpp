#include "document/page_lookups.hpp"

#include "document/selection.hpp"

#include <mutex>
#include <variant>

namespace qx::core::document {

const LinkRecord* topmost_item_at(Document& document, std::array<float, 2> point, bool disable_external,
                                  bool disable_internal) {
    const std::uint64_t page = document.current_page;
    if (page >= document.page_links.size() || !document.page_links[page]) return nullptr;
    PageLinks& links = *document.page_links[page];
    const auto switched_on = [&](const auto& leaf) {
        const bool external = std::holds_alternative<std::string>(leaf.value.target);
        return external ? !disable_external : !disable_internal;
    };
    const std::scoped_lock lock(links.scratch.mutex);
    const auto* leaf = links.tree.query_point(point[0], point[1], links.scratch.scratch, switched_on);
    return leaf != nullptr ? &leaf->value : nullptr;
}

std::optional<AnnotationHit> topmost_annotation_at(Document& document, std::array<float, 2> point) {
    const std::uint64_t page = document.current_page;
    if (page >= document.page_annotations.size() || !document.page_annotations[page]) return std::nullopt;
    PageAnnotations& annotations = *document.page_annotations[page];
    const LayerVisibility visibility = layer_visibility(document);
    const auto visible = [&](const auto& leaf) {
        return leaf.value < annotations.records.size() && layer_visible(annotations.records[leaf.value].id, visibility);
    };
    const std::scoped_lock lock(annotations.scratch.mutex);
    const auto* leaf = annotations.tree.query_point(point[0], point[1], annotations.scratch.scratch, visible);
    if (leaf == nullptr) return std::nullopt;
    return AnnotationHit{{page, leaf->value}, &annotations.records[leaf->value]};
}

bool visible_glyph_at(const Document& document, std::array<float, 2> point) {
    const auto found = page_text(document.highlights.text, document.current_page);
    if (!found) return false;
    const LayerVisibility visibility = layer_visibility(document);
    const auto visible = [&](const GlyphQuadEntry& entry) {
        return segment_layer_visible(entry.glyph, *found->data, visibility);
    };
    return found->data->glyph_trees[found->range].containing(point[0], point[1], visible) != nullptr;
}

void clear_text_selection(Document& document) {
    if (!document.highlights.selection) return;
    document.highlights.selection.reset();
    document.highlight_meshes_dirty = true;
    document.highlight_rends_dirty = true;
}

void clear_selected_annotation(Document& document) {
    if (!document.selected_annotation) return;
    document.selected_annotation.reset();
    document.outline_dirty = true;
    document.outline_mesh_dirty = true;
    document.highlight_rends_dirty = true;
}

}  // namespace qx::core::document
