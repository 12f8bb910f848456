/*
 * Replays fill, stroke and ignore text commands item by item through for_each_text_item. A filled
 * glyph is first put in the glyph cache, then drawn either as a clipped textured quad or, through
 * draw_image, as a bitmap; a stroked one has its cached outline stroked. All three commands step
 * the command index in the shared DrawState, and the drawing ones take a KeyPair from it that
 * serves all glyphs of the command. Recording characters in the page text is separate from
 * drawing, so a glyph that draws nothing can still be recorded.
 */
#include "tessellation/text_replay.hpp"

#include "capture/path_walk.hpp"
#include "page_assets/clipped_quad.hpp"
#include "page_assets/glyph_quad.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_tess/solid_flush.hpp"
#include "tessellation/glyph_outline.hpp"
#include "tessellation/image_replay.hpp"
#include "tessellation/pending_geometry.hpp"
#include "tessellation/text_items.hpp"

#include <variant>

namespace qx::core::tessellation {
namespace {

using page_assets::glyph_entry::FallbackImage;
using page_assets::glyph_entry::Msdf;

// What a filled glyph draws with, copied out of its cache entry.
struct MsdfQuad {
    std::array<float, 4> quad;
};
// Owns a reference to its image, so it stays usable however the cache entry fares while the glyph
// is drawn.
struct Bitmap {
    std::array<float, 6> transform;
    page_assets::OwnedImage image;
    bool is_mask;
    std::uint8_t color_params;
};
using FillSource = std::variant<std::monostate, MsdfQuad, Bitmap>;

// Caches the glyph first and then looks it up by font identity and glyph id, so the lookup also
// serves glyphs seen for the first time. An item without a glyph, a failed lookup or an entry of
// another kind gives monostate, which draws nothing.
FillSource fill_source(page_assets::GlyphCache& cache, const TextItem& item) {
    if (item.glyph_id < 0) return {};
    fz_font* font = item.span->font;
    page_assets::cache_glyph(cache, font, item.glyph_id, item.metrics);
    const auto entry =
        page_assets::find_cached_glyph(cache, page_assets::font_identity(font), static_cast<std::uint32_t>(item.glyph_id));
    if (!entry) return {};
    if (const auto* msdf = std::get_if<Msdf>(&*entry)) return MsdfQuad{msdf->quad};
    if (const auto* bitmap = std::get_if<FallbackImage>(&*entry)) {
        return Bitmap{bitmap->transform, page_assets::OwnedImage(fz_keep_image(mupdf::thread_context(), bitmap->image.get())),
                      bitmap->is_mask, bitmap->color_params};
    }
    return {};
}

// Starts a drawing text command: the depth order steps for a transparent colour.
KeyPair begin_text_command(capture::DrawState& state) {
    // The step comes before the KeyPair is built, so the keys carry this command's own index.
    if (state.color[3] < 1.0f) state.depth_order += 1;
    state.command_index += 1;
    return {state.command_index, state.sub_index};
}

void record_text(ReplayContext& replay, const TextItem& item) {
    page_assets::glyph_quad(replay.context.text, item.metrics, item.matrix, item.origin, replay.state.layer);
}

void draw_msdf_glyph(ReplayContext& replay, const TextItem& item, const MsdfQuad& msdf, KeyPair& keys) {
    const tess::Matrix m = glyph_matrix(item);
    // A matrix that cannot be inverted, such as one with a zero scale, has flattened the glyph, so
    // there is nothing to draw.
    const std::optional<tess::Matrix> inverse = invert_matrix(m);
    if (!inverse) return;
    const capture::DrawState& state = replay.state;
    const auto [x0, y0, x1, y1] = msdf.quad;
    // The corners go round the quad in order, from (x0, y0) by way of (x1, y0) to (x0, y1), and
    // the texture rectangle is the same quad before mapping. The packed colour is opaque; the
    // state's own alpha travels only with the Glyph put on the transparent list.
    const page_assets::TexturedQuad quad{
        .corners = {m.map({x0, y0}), m.map({x1, y0}), m.map({x1, y1}), m.map({x0, y1})},
        .inverse = *inverse,
        .texture_origin = {x0, y0},
        .texture_size = {x1 - x0, y1 - y0},
        .color = gpu_assets::pack_color(tess::color_channel_byte(state.color[0]), tess::color_channel_byte(state.color[1]),
                                        tess::color_channel_byte(state.color[2]), 255),
        .order = state.depth_order,
    };
    std::optional<page_assets::ClippedQuad> clipped =
        page_assets::clip_textured_quad(replay.context.current_clip(), quad, replay.scratch);
    if (!clipped) return;
    GlyphItem glyph{std::move(clipped->vertices), std::move(clipped->indices), state.layer, state.depth_order,
                    page_assets::font_identity(item.span->font), item.glyph_id};
    TessellationContext& context = replay.context;
    // Glyphs in the plain list take no key. With transparency on, each glyph takes the next key of
    // the command, and one that was clipped away has returned before using any.
    if (static_cast<TransparencyMode>(context.settings.transparency_mode) == TransparencyMode::Off) {
        context.glyphs.push_back(std::move(glyph));
    } else {
        context.transparent.push_back({0, transparent::Glyph{clipped->bounds, state.color, std::move(glyph)}, keys.next()});
    }
}

void draw_bitmap_glyph(ReplayContext& replay, const TextItem& item, const Bitmap& bitmap, KeyPair& keys) {
    // Geometry gathered so far goes out before the image, using the same KeyPair, so the two keep
    // their drawing order.
    flush_pending_geometry(replay.context, keys, replay.state, replay.scratch);
    const auto& t = bitmap.transform;
    const tess::Matrix entry{t[0], t[1], t[2], t[3], t[4], t[5]};
    const capture::DrawState& state = replay.state;
    capture::command::Image image;
    image.matrix = tess::concat(entry, glyph_matrix(item));
    // A borrowed pointer: the Bitmap held by the caller keeps the image alive until draw_image
    // returns.
    image.image = bitmap.image.get();
    image.alpha = state.color[3];
    // A mask has only coverage, so it is painted in the fill colour; other images keep their own
    // colours.
    if (bitmap.is_mask) {
        image.color = {tess::color_channel_byte(state.color[0]), tess::color_channel_byte(state.color[1]),
                       tess::color_channel_byte(state.color[2])};
    }
    image.is_mask = bitmap.is_mask ? 1 : 0;
    image.color_params = bitmap.color_params;
    draw_image(replay, image, state.depth_order, keys);
}

}  // namespace

void replay_fill_text(ReplayContext& replay, const capture::command::FillText& command) {
    KeyPair keys = begin_text_command(replay.state);
    for_each_text_item(command.text, command.matrix, replay.context.advances, [&](const TextItem& item) {
        const FillSource source = fill_source(replay.context.glyph_cache, item);
        if (const auto* msdf = std::get_if<MsdfQuad>(&source)) draw_msdf_glyph(replay, item, *msdf, keys);
        if (const auto* bitmap = std::get_if<Bitmap>(&source)) draw_bitmap_glyph(replay, item, *bitmap, keys);
        if (command.new_text != 0) record_text(replay, item);
    });
}

void replay_stroke_text(ReplayContext& replay, const capture::command::StrokeText& command) {
    KeyPair keys = begin_text_command(replay.state);
    for_each_text_item(command.text, command.matrix, replay.context.advances, [&](const TextItem& item) {
        // A glyph without an outline is not stroked, yet its character is still recorded below.
        const page_assets::OwnedPath outline = cached_glyph_outline(replay.context.glyph_cache, item);
        if (outline.get() != nullptr && command.stroke != nullptr) {
            const fz_matrix& t = item.span->trm;
            // The outline is placed with the span's 2x2 and the item's position in text space,
            // because the command matrix is passed separately. Using item.matrix and item.origin
            // here would apply that matrix twice.
            capture::stroke_path(replay.context.pending, outline.get(), *command.stroke, command.matrix,
                                 {t.a, t.b, t.c, t.d},
                                 {item.metrics.glyph_text_matrix[4], item.metrics.glyph_text_matrix[5]}, false);
            finish_item(replay.context, keys, replay.state, replay.scratch);
        }
        if (command.new_text != 0) record_text(replay, item);
    });
}

void replay_ignore_text(ReplayContext& replay, const capture::command::IgnoreText& command) {
    // Nothing is drawn, so no keys are needed and the depth order stays as it is, even for a
    // transparent colour. The characters are recorded whatever the command says about new text.
    replay.state.command_index += 1;
    for_each_text_item(command.text, command.matrix, replay.context.advances, [&](const TextItem& item) { record_text(replay, item); });
}

}  // namespace qx::core::tessellation
