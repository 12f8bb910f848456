/*
 * Rebuilds the draw lists of a page from the Document's stored meshes. The opaque list takes
 * solids, lines, images and glyphs in that order, while the transparent list replays the page's
 * commands in sequence, because group begin and end entries must enclose the items between them.
 * The highlight list takes search matches, then the selection, then annotation outlines. Meshes
 * not yet in their store are left out, and each fill starts by emptying its lists, so nothing
 * carries over from an earlier call.
 */
#include "page_assets/draw_lists.hpp"

#include "capture/capture_command.hpp"
#include "page_assets/draw_items.hpp"
#include "qx_base/panic.hpp"

#include <cstring>
#include <optional>
#include <span>

namespace qx::core::page_assets {
namespace {

using gpu_assets::IndexRange;
namespace tr = gpu_assets::transparent_rend;

// The mesh's handle while it is in its store (a weak slot gives a weak handle); none while held.
template <class T>
std::optional<engine::UntypedHandle> stored_handle(const AssetStorage<T>& mesh) {
    if (const auto* strong = mesh.handle()) return engine::UntypedHandle(*strong);
    if (const auto id = mesh.stored_id()) return engine::UntypedHandle::weak(*id);
    return std::nullopt;
}

// The slot may hold one of several handle types; the visit reduces whichever it is to an untyped
// handle. Callers must have found the mesh stored first, since only then is a material required to
// be present.
engine::UntypedHandle material_of(const document::TextureSlot& slot) {
    QX_ASSERT(slot.material.has_value(), "a texture slot of a stored mesh has no material");
    return std::visit([](const auto& handle) { return engine::UntypedHandle(handle); }, *slot.material);
}

// Starts a walk in the middle of a mesh. The first index has to be supplied because draw ranges
// carry only counts: a walk from range 4 cannot tell where it begins without adding up ranges 0 to
// 3. No run is open at the start, so run_end is overwritten before it is read.
RangeCursor span_cursor(std::span<const document::DrawRange> ranges, std::uint32_t first_range,
                        std::uint32_t end_range, std::uint32_t first_index) {
    QX_ASSERT(first_range <= end_range, "draw ranges {}..{} end before they start", first_range, end_range);
    return {ranges, first_index, first_index, first_range, end_range, false};
}

// One rend per texture slot of `slots` over the part's draw ranges.
template <class List>
void push_slot_rends(List& list, const engine::UntypedHandle& mesh, std::span<const document::TextureSlot> slots,
                     std::span<const document::DrawRange> ranges, const LayerVisibility& layers) {
    for (const document::TextureSlot& slot : slots) {
        // Each slot has its own material and thus needs its own rend, even though all of them
        // share one mesh. A slot whose ranges are all hidden adds nothing.
        push_rend_with_ranges(list, mesh, material_of(slot),
                              span_cursor(ranges, slot.first_range, slot.end_range, slot.first_index), layers);
    }
}

void push_textured_parts(gpu_assets::OpaqueRends<gpu_assets::Opaque>& list,
                         const std::vector<document::TexturedMeshPart>& parts, const LayerVisibility& layers) {
    for (const document::TexturedMeshPart& part : parts) {
        if (auto mesh = stored_handle(part.mesh)) push_slot_rends(list, *mesh, part.textures, part.draw_ranges, layers);
    }
}

template <class T>
const AssetStorage<T>& mesh_at(const std::vector<AssetStorage<T>>& meshes, std::uint64_t index) {
    QX_ASSERT(index < meshes.size(), "transparent mesh {} beyond {} meshes", index, meshes.size());
    return meshes[index];
}

std::span<const document::TextureSlot> slot_span(const std::vector<document::TextureSlot>& slots,
                                                 const document::TransparentCommand& command) {
    // Checked before the subtraction below, which would wrap round for unsigned values if the end
    // came before the start. An empty span, with both equal, is allowed.
    QX_ASSERT(command.first_slot <= command.end_slot && command.end_slot <= slots.size(),
              "texture slots {}..{} outside {} slots", command.first_slot, command.end_slot, slots.size());
    return std::span(slots).subspan(command.first_slot, command.end_slot - command.first_slot);
}

void push_transparent_commands(gpu_assets::TransparentRends& list, const document::Document& document,
                               const document::TransparentArt& art, const LayerVisibility& layers) {
    using Kind = document::TransparentCommand::Kind;
    for (const document::TransparentCommand& command : art.commands) {
        switch (command.kind) {
            case Kind::Solid:
            case Kind::Line: {
                const bool solid = command.kind == Kind::Solid;
                // The index is checked before the store is looked at, so a bad index is a broken
                // invariant while a mesh that is not stored merely skips this command.
                const auto mesh = stored_handle(mesh_at(solid ? art.solid_meshes : art.line_meshes, command.mesh));
                if (!mesh) break;
                const auto& material = solid ? document.transparent_solid_material : document.transparent_line_material;
                // Solid and line commands carry their own range span and first index, as they have
                // one material each. Image and glyph commands name texture slots instead, and the
                // spans come from those.
                push_rend_with_ranges(
                    list, *mesh, engine::UntypedHandle(material),
                    span_cursor(art.draw_ranges, command.first_range, command.end_range, command.first_index), layers);
                break;
            }
            case Kind::Image:
            case Kind::Glyph: {
                const bool image = command.kind == Kind::Image;
                const auto mesh = stored_handle(mesh_at(image ? art.image_meshes : art.glyph_meshes, command.mesh));
                if (!mesh) break;
                push_slot_rends(list, *mesh, slot_span(image ? art.image_textures : art.glyph_textures, command),
                                art.draw_ranges, layers);
                break;
            }
            // Group entries are pushed whatever the visibility of their contents, so begins and
            // ends stay paired even when nothing between them is drawn.
            case Kind::BeginGroup: list.rends.emplace_back(begin_group_of(command.group)); break;
            case Kind::EndGroup: list.rends.emplace_back(tr::EndGroup{}); break;
        }
    }
}

// A rend over the given pairs, leaving out empty ones; none when no pair is left.
void push_highlight(gpu_assets::OpaqueRends<gpu_assets::Highlight>& list, const engine::UntypedHandle& mesh,
                    const engine::UntypedHandle& material, std::initializer_list<IndexRange> pairs) {
    const std::uint64_t start = list.index_ranges.size();
    for (const IndexRange& pair : pairs) {
        // Empty pairs arise when the active match is the first or last one, leaving nothing before
        // or after it.
        if (pair.first < pair.end) list.index_ranges.push_back(pair);
    }
    if (list.index_ranges.size() == start) return;
    list.rends.push_back({mesh, material, start, list.index_ranges.size()});
}

// Draws the matches of the highlight page, with the current match in its own material. The other
// matches are covered by at most two index pairs around it instead of one pair per match, which
// relies on the match ranges lying one after another in the mesh.
void push_search_matches(gpu_assets::OpaqueRends<gpu_assets::Highlight>& list, const document::Document& document) {
    const auto& highlights = document.highlights;
    if (!highlights.highlight_page) return;
    const auto entry = highlights.search.highlights.find(*highlights.highlight_page);
    if (entry == highlights.search.highlights.end()) return;
    const document::PageMatchHighlights& page = entry->second;
    const auto mesh = stored_handle(page.mesh);
    if (!mesh || page.match_ranges.empty()) return;
    const std::uint64_t n = page.match_ranges.size();
    std::optional<std::uint64_t> k;
    // The current match is numbered across pages, so it is turned into a position on this page.
    // With first_match 10 and 4 ranges here, match 12 gives k = 2, while 9 or 14 leaves k unset.
    // The lower bound is tested first so that the subtraction cannot wrap.
    if (document.current_match && *document.current_match >= page.first_match &&
        *document.current_match - page.first_match < n) {
        k = *document.current_match - page.first_match;
    }
    const std::uint32_t last_end = page.match_ranges.back().second;
    const engine::UntypedHandle normal(highlights.match_material);
    if (k) {
        const auto [first, end] = page.match_ranges[*k];
        // If the active match covers (12, 18) and the last range ends at 24, the normal material
        // gets (0, 12) and (18, 24), and the active one gets (12, 18). No index is drawn twice.
        push_highlight(list, *mesh, normal, {{0, first}, {end, last_end}});
        push_highlight(list, *mesh, engine::UntypedHandle(highlights.active_match_material), {{first, end}});
    } else {
        push_highlight(list, *mesh, normal, {{0, last_end}});
    }
}

void push_selection(gpu_assets::OpaqueRends<gpu_assets::Highlight>& list, const document::Document& document) {
    const auto& selection = document.highlights.selection;
    // An unset highlight page also compares unequal, so nothing is drawn then.
    if (!selection || document.highlights.highlight_page != selection->page) return;
    const auto mesh = stored_handle(selection->highlight);
    if (!mesh) return;
    // Appended even when empty: the selection rend always names its mesh.
    list.index_ranges.push_back({0, selection->index_count});
    list.rends.push_back({*mesh, engine::UntypedHandle(document.highlights.selection_material),
                          list.index_ranges.size() - 1, list.index_ranges.size()});
}

void push_outlines(gpu_assets::OpaqueRends<gpu_assets::Highlight>& list, const document::Document& document,
                   const LayerVisibility& layers) {
    using Kind = document::OutlineKey::Kind;
    const auto& outline = document.annotation_outline;
    if (outline.key.kind == Kind::NoOutline || !outline.mesh) return;
    const auto mesh = stored_handle(*outline.mesh);
    if (!mesh) return;
    const engine::UntypedHandle material(document.outline_material);
    // Both outlines of a pair share one mesh, so each is drawn as its own index range, and one can
    // be left out without the other.
    const auto push_half = [&](const document::AnnotationOutline& item, IndexRange pair) {
        // Tested before the assertions: an outline on another page is simply not drawn, and its
        // annotations need not be loaded.
        if (item.page != document.current_page) return;
        QX_ASSERT(item.page < document.page_annotations.size() && document.page_annotations[item.page].has_value(),
                  "outlined annotation on page {} without loaded annotations", item.page);
        const auto& records = document.page_annotations[item.page]->records;
        QX_ASSERT(item.annotation < records.size(), "outlined annotation {} beyond {} records", item.annotation,
                  records.size());
        // The record's id serves as the layer reference, so hiding an annotation hides its outline
        // too.
        if (layers.visible(records[item.annotation].id)) push_highlight(list, *mesh, material, {pair});
    };
    if (outline.key.kind == Kind::HoveredAndSelected) {
        // In a pair the selected outline occupies the first 24 indices and is pushed before the
        // hovered one, the reverse of the key's order. A single outline of either kind uses the
        // first 24 as well.
        push_half(outline.key.second, {0, 24});  // the selected outline
        push_half(outline.key.first, {24, 48});  // the hovered one
    } else {
        push_half(outline.key.first, {0, 24});
    }
}

LayerVisibility layers_of(const document::Document& document) {
    return {document.layers, document.annotation_visibility};
}

}  // namespace

tr::BeginGroup begin_group_of(const std::array<std::uint8_t, 8>& group) {
    std::uint64_t word = 0;
    // Copied bytewise because the array has no alignment guarantee for a 64-bit word. The bytes
    // are read in the machine's own order.
    std::memcpy(&word, group.data(), sizeof word);
    const capture::GroupWord decoded = capture::unpack_group_word(word);
    return {decoded.alpha, decoded.blend_mode, decoded.isolated != 0, decoded.knockout != 0};
}

void fill_page_draw_lists(const document::Document& document, gpu_assets::OpaqueRends<gpu_assets::Opaque>& opaque,
                          gpu_assets::TransparentRends& transparent) {
    // Cleared before the page check, so that without a valid page both lists end up empty instead
    // of keeping the previous page's items.
    opaque = {};
    transparent = {};
    if (!document.assets_page || *document.assets_page >= document.page_art.size()) return;
    const document::PageArt& art = document.page_art[*document.assets_page];
    const LayerVisibility layers = layers_of(document);
    const engine::UntypedHandle solid(document.solid_material);
    const engine::UntypedHandle line(document.line_material);
    for (const auto& part : art.solids) push_opaque_rend(part, solid, layers, opaque);
    for (const auto& part : art.lines) push_opaque_rend(part, line, layers, opaque);
    push_textured_parts(opaque, art.images, layers);
    push_textured_parts(opaque, art.glyphs, layers);
    push_transparent_commands(transparent, document, art.transparent, layers);
}

void fill_highlight_draw_list(const document::Document& document,
                              gpu_assets::OpaqueRends<gpu_assets::Highlight>& highlights) {
    highlights = {};
    push_search_matches(highlights, document);
    push_selection(highlights, document);
    push_outlines(highlights, document, layers_of(document));
}

}  // namespace qx::core::page_assets
