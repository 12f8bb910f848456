/*
 * Moves the payload of each loader message into the Document through one apply overload per
 * message type, chosen by apply_loader_message. DocumentInfo has to be applied first, because it
 * sizes the per-page lists that the later messages index by page. Meshes, text, links and
 * annotations may then fill in page by page. Changes that affect what is shown or searched set
 * dirty flags instead of doing the work here.
 */
#include "document/loader_messages.hpp"

#include "document/selection.hpp"
#include "loading/drop.hpp"
#include "qx_base/panic.hpp"

#include <algorithm>
#include <type_traits>

namespace qx::core::document {
namespace {

// Called before a per-page list is indexed, since operator[] on those vectors does no bounds check
// of its own.
void check_page(const Document& document, std::uint64_t page, std::string_view message) {
    QX_ASSERT(page < document.page_count(), "{} for page {} of a document with {} pages", message, page,
              document.page_count());
}

std::vector<TextureSlot> texture_slots(std::vector<page_assets::AtlasImage> atlases) {
    std::vector<TextureSlot> slots;
    slots.reserve(atlases.size());
    for (auto& atlas : atlases) {
        slots.push_back(texture_slot(std::move(atlas)));
    }
    return slots;
}

// A change of the current page's art asks for its assets and draw lists again.
void page_art_changed(Document& document, std::uint64_t page) {
    if (page == document.current_page) {
        document.page_assets_dirty = true;
        document.draw_lists_dirty = true;
    }
}

// Replaces the per-page state with empty entries for the new page count, so anything stored for a
// page before this message is gone.
void apply(Document& document, loader::DocumentInfo&& info) {
    const auto count = static_cast<std::size_t>(info.page_count);
    document.page_progress = std::move(info.page_progress);
    document.page_count_value = info.page_count;
    document.page_bounds.assign(count, std::nullopt);
    document.page_art = std::vector<PageArt>(count);
    document.highlights.text = PerPageText{std::vector<SharedTextData>(count), 0};
    document.page_annotations = std::vector<std::optional<PageAnnotations>>(count);
    document.page_links = std::vector<std::optional<PageLinks>>(count);
    document.annotation_counts = utils::SegmentsTree(count);
    document.annotation_row_counts = utils::SegmentsTree(count);
    document.annotated_pages = 0;
    // The next PageBounds to arrive, whichever page it is for, becomes the page of the initial
    // fit.
    document.initial_fit.state = InitialFit::State::WaitingForBounds;
    document.failed_pages.clear();
    document.page_failures_closed = false;
}

void apply(Document& document, loader::PageFailed&& failed) {
    document.failed_pages.emplace(failed.page, std::move(failed.reason));
}

void apply(Document& document, loader::PageBounds&& bounds) {
    check_page(document, bounds.page, "PageBounds");
    InitialFit& fit = document.initial_fit;
    // Later bounds find the state already advanced and leave the fit alone, so the camera is not
    // moved again for each page.
    if (fit.state == InitialFit::State::WaitingForBounds) {
        fit.page = bounds.page;
        fit.rect = bounds.rect;
        fit.state = InitialFit::State::BoundsKnown;
    }
    document.page_bounds[bounds.page] = bounds.rect;
}

// Puts the layer at the front of its parent's child chain. If the root has child 1 and layer 2
// arrives, entry 2 gets previous_sibling 1 and the root's last_child becomes 2, so a walk from the
// root meets 2, then 1.
void apply(Document& document, loader::Layer&& layer) {
    auto& layers = document.layers;
    QX_ASSERT(layer.parent < layers.size(), "layer {} has parent {} outside the {} layers", layer.index,
              layer.parent, layers.size());
    // The index is stored as a link below, so it must be the position that push_back is about to
    // give the entry.
    QX_ASSERT(layer.index == layers.size(), "layer {} arrived as entry {}", layer.index, layers.size());
    LayerEntry entry;
    entry.name = std::move(layer.name);
    entry.parent = layer.parent;
    // Read before last_child is overwritten below, or the older siblings would drop out of the
    // chain.
    entry.previous_sibling = layers[layer.parent].last_child;
    entry.visible = layer.visible;
    layers[layer.parent].last_child = layer.index;
    layers.push_back(std::move(entry));
}

// The id is not read: an annotation's slot is its order of arrival, so these messages must come in
// the order of their running indices. Starting from annotations_visible makes a toggle during
// loading hold for annotations still to come.
void apply(Document& document, loader::Annotation&&) {
    document.annotation_visibility.push_back(document.annotations_visible);
}

void apply(Document& document, loader::SolidMesh&& mesh) {
    check_page(document, mesh.page, "SolidMesh");
    document.page_art[mesh.page].solids.push_back(std::move(mesh.part));
    page_art_changed(document, mesh.page);
}

void apply(Document& document, loader::LineMesh&& mesh) {
    check_page(document, mesh.page, "LineMesh");
    document.page_art[mesh.page].lines.push_back(std::move(mesh.part));
    page_art_changed(document, mesh.page);
}

// Shared by images and glyphs, whose messages carry the same vertex type.
TexturedMeshPart textured_part(std::vector<page_assets::AtlasImage> textures, std::vector<DrawRange> draw_ranges,
                               ImageMesh mesh) {
    return {texture_slots(std::move(textures)), std::move(draw_ranges),
            page_assets::StoredAsset<ImageMesh>(std::move(mesh))};
}

void apply(Document& document, loader::ImageMesh&& mesh) {
    check_page(document, mesh.page, "ImageMesh");
    document.page_art[mesh.page].images.push_back(
        textured_part(std::move(mesh.textures), std::move(mesh.draw_ranges), std::move(mesh.mesh)));
    page_art_changed(document, mesh.page);
}

void apply(Document& document, loader::GlyphMesh&& mesh) {
    check_page(document, mesh.page, "GlyphMesh");
    document.page_art[mesh.page].glyphs.push_back(
        textured_part(std::move(mesh.textures), std::move(mesh.draw_ranges), std::move(mesh.mesh)));
    page_art_changed(document, mesh.page);
}

void apply(Document& document, loader::TransparentPage&& page) {
    check_page(document, page.page, "TransparentPage");
    SentTransparentArt& sent = page.art;
    // Replaces the page's transparent art as a whole, whereas solids, lines, images and glyphs are
    // appended part by part. The values are given by position and must follow the field order of
    // TransparentArt.
    document.page_art[page.page].transparent = TransparentArt{
        std::move(sent.solid_meshes), std::move(sent.line_meshes),
        std::move(sent.image_meshes), std::move(sent.glyph_meshes),
        texture_slots(std::move(sent.image_textures)), texture_slots(std::move(sent.glyph_textures)),
        std::move(sent.draw_ranges), std::move(sent.commands)};
    page_art_changed(document, page.page);
}

void apply(Document& document, loader::PageText&& text) {
    check_page(document, text.page, "PageText");
    document.search_dirty = true;
    auto* per_page = std::get_if<PerPageText>(&document.highlights.text);
    if (per_page == nullptr) {
        return;  // the whole text has arrived and holds every page
    }
    per_page->pages[text.page] = SharedTextData(std::move(text.text));
    // Counts messages, not distinct pages, so a page's text must be sent once for the count to be
    // right.
    ++per_page->installed;
}

void apply(Document& document, loader::WholeText&& text) {
    // The old text is kept in a local because carry_selection needs both versions to convert the
    // selection.
    DocumentText previous =
        std::exchange(document.highlights.text, WholeDocumentText{SharedTextData(std::move(text.text))});
    // The selection's glyph indices were local to its page's text.
    if (carry_selection(document.highlights, previous, document.highlights.text)) {
        document.highlight_meshes_dirty = true;
        document.highlight_rends_dirty = true;
    }
    // Must follow carry_selection, which still reads the old text.
    loading::drop_in_background(std::move(previous));
    document.search_dirty = true;
}

void apply(Document& document, loader::PageLinks&& links) {
    check_page(document, links.page, "PageLinks");
    document.page_links[links.page] = std::move(links.links);
}

// Stores a page's annotations and opens room for them in the row list. Pages may arrive in any
// order, so the position comes from the rows already counted for earlier pages. With 2 annotations
// on page 0 and none on page 1, page 2 with 4 annotations inserts 5 rows at row 3.
void apply(Document& document, loader::PageAnnotations&& message) {
    check_page(document, message.page, "PageAnnotations");
    const std::uint64_t page = message.page;
    // Taken before the records are moved away below.
    const std::uint64_t n = message.annotations.records.size();
    const std::uint64_t rows_before = document.annotation_row_counts.prefix(page);
    if (n > 0) {
        utils::virtual_list_insert_rows(document.annotation_rows, rows_before, n + 1);
    }
    document.page_annotations[page] = std::move(message.annotations);
    // Pages without annotations count too, so this is the number of pages reported.
    ++document.annotated_pages;
    document.annotation_counts.set(page, n);
    // A page with annotations has one row more than it has records; an empty page has none. This
    // must agree with the number of rows inserted above.
    document.annotation_row_counts.set(page, n > 0 ? n + 1 : 0);
}

void apply(Document& document, loader::Outline&& outline) { document.outline = std::move(outline.entries); }

}  // namespace

// The overload is picked at compile time, so a new message type needs its own apply before this
// builds.
void apply_loader_message(Document& document, LoaderMessage message) {
    std::visit([&document](auto&& variant) { apply(document, std::move(variant)); }, std::move(message));
}

}  // namespace qx::core::document
