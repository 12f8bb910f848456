/*
 * Makes drawable glyph entries and stores them in maps that several threads share. cache_glyph
 * looks for the key, keeps the font, asks the engine for an outline and hands the result to
 * entry_from_outline or entry_without_outline, which settle for weaker entries when a step fails.
 * No shard is locked while an entry is being made, so two threads may make the same glyph, and the
 * write-locked insertion decides whose entry stays. The font is kept before its glyph is stored,
 * because the key holds no more than the font's address.
 */
#include "page_assets/glyph_cache.hpp"

#include "log/log_facility.hpp"
#include "page_assets/missing_glyph.hpp"

#include "qx_base/panic.hpp"
#include "qx_msdf/msdf.hpp"
#include "qx_msdf/shape_builder.hpp"
#include "qx_mupdf/colorspace.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/errors.hpp"

#include <mupdf/fitz.h>

#include <algorithm>
#include <bit>
#include <expected>
#include <memory>
#include <string>

namespace qx::core::page_assets {

namespace {

using mupdf::MuPdfError;

// The finaliser of SplitMix64: every input bit reaches every output bit.
std::uint64_t mix_bits(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return value;
}

std::string error_text(const MuPdfError& error) {
    return mupdf::format_binding_error(mupdf::BindingError(error));
}

const std::shared_ptr<spdlog::logger>& cache_log() { return log::logger(GLYPH_CACHE_TARGET); }

using OwnedPixmap = mupdf::Owned<fz_pixmap>;

// Takes the cache's one reference to the font when `fonts` lacks its identity.
void keep_font(GlyphCache& cache, fz_context* ctx, fz_font* font) {
    // The slot keeps the shard write-locked from the lookup to the insertion, so two threads that
    // meet a new font together still take one reference between them.
    FontMap::Slot slot = cache.fonts.lookup(font_identity(font));
    if (!slot.occupied()) {
        slot.insert(KeptFont(static_cast<fz_font*>(shared_keep(ctx, font))));
    }
}

// An outline becomes an Msdf entry, or a Path entry when it has no area or cannot be walked.
GlyphEntry entry_from_outline(const GlyphCache& cache, fz_context* ctx, OwnedPath outline) {
    msdf::ShapeBuilder builder;
    // The order is that of MuPDF's walker fields. The two nulls are the shorthand cubic forms,
    // which MuPDF then sends to the general curve callback.
    const fz_path_walker walker = {msdf::shape_moveto, msdf::shape_lineto,  msdf::shape_curveto,
                                   msdf::shape_closepath, msdf::shape_quadto, nullptr,
                                   nullptr,            msdf::shape_rectto};
    ErrorRecord* error = nullptr;
    cache.calls->path_walk(ctx, outline.get(), &walker, &builder, &error);
    // The walk only reads the outline, so after a failure the path is still whole and can be kept
    // as a Path entry.
    if (error != nullptr) {
        cache_log()->warn("Failed to walk glyph: {}", error_text(mupdf::error_from_record(error)));
        return glyph_entry::Path{std::move(outline)};
    }
    // Only the collected shape is given away here. The outline stays owned, since both results
    // below keep it.
    std::optional<msdf::GlyphMsdf> built =
        msdf::build_glyph_msdf(std::move(builder.shape), cache.desired_glyph_size);
    if (!built) {
        return glyph_entry::Path{std::move(outline)};
    }
    // One level of the field's own size; the copy below does no bounds check, so the buffer must
    // hold all of built->image.
    ImageBuffer image = new_image_buffer(1, built->width, built->height);
    std::ranges::copy(built->image, image.bytes.writable().begin());
    return glyph_entry::Msdf{std::move(outline), std::move(image), built->width, built->height,
                             built->quad};
}

// Whether a rendered pixmap is a coverage mask: no colour space, or one that is not RGB.
bool pixmap_is_mask(fz_context* ctx, fz_pixmap* pixmap) {
    return mupdf::colorspace_kind(fz_pixmap_colorspace(ctx, pixmap)) != mupdf::ColorspaceKind::Rgb;
}

// The glyph rendered by the engine at 64 pixels per em, as an image placed in glyph space.
std::expected<glyph_entry::FallbackImage, MuPdfError> render_fallback(const GlyphCache& cache,
                                                                      fz_context* ctx, fz_font* font,
                                                                      std::uint32_t glyph_id) {
    const fz_matrix scale = fz_scale(FALLBACK_RENDER_SCALE, FALLBACK_RENDER_SCALE);
    ErrorRecord* error = nullptr;
    // RGB is what is asked for, but the result may have another colour space or none, so is_mask
    // is later read from the pixmap itself.
    OwnedPixmap pixmap(cache.calls->glyph_render(ctx, font, glyph_id, &scale, fz_device_rgb(ctx), &error));
    if (error != nullptr) {
        return std::unexpected(mupdf::error_from_record(error));
    }
    // A call that reports no error can still return null, so both are tested before the pixmap is
    // measured.
    if (!pixmap) {
        return std::unexpected(MuPdfError{-3, "glyph pixmap is null"});
    }
    const int width = fz_pixmap_width(ctx, pixmap.get());
    const int height = fz_pixmap_height(ctx, pixmap.get());
    // A pixmap without pixels would give a transform that flattens the image to nothing. Treating
    // it as an error sends the caller on to the missing-glyph box.
    if (width == 0) {
        return std::unexpected(MuPdfError{-4, "The width of the pixmap was 0"});
    }
    if (height == 0) {
        return std::unexpected(MuPdfError{-5, "The height of the pixmap was 0"});
    }
    OwnedImage image(cache.calls->pixmap_derive(ctx, pixmap.get(), &error));
    if (error != nullptr) {
        return std::unexpected(mupdf::error_from_record(error));
    }
    glyph_entry::FallbackImage fallback;
    // Dividing by the render scale turns pixels into em units. A 32 by 48 pixmap at (4, -40) gives
    // {0.5, 0, 0, 0.75, 0.0625, -0.625}, so the unit square covers x from 0.0625 to 0.5625 and y
    // from -0.625 to 0.125.
    fallback.transform = {static_cast<float>(width) / FALLBACK_RENDER_SCALE, 0.0f, 0.0f,
                          static_cast<float>(height) / FALLBACK_RENDER_SCALE,
                          static_cast<float>(fz_pixmap_x(ctx, pixmap.get())) / FALLBACK_RENDER_SCALE,
                          static_cast<float>(fz_pixmap_y(ctx, pixmap.get())) / FALLBACK_RENDER_SCALE};
    fallback.image = std::move(image);
    fallback.is_mask = pixmap_is_mask(ctx, pixmap.get());
    fallback.color_params = DEFAULT_COLOR_PARAMS;
    return fallback;
}

// The entry of a glyph that the engine could not outline: its rendering, else the missing-glyph
// box, else nothing.
GlyphEntry entry_without_outline(const GlyphCache& cache, fz_context* ctx, fz_font* font,
                                 std::uint32_t glyph_id, const GlyphMetrics& metrics,
                                 const MuPdfError& outline_error) {
    auto fallback = render_fallback(cache, ctx, font, glyph_id);
    if (fallback) {
        cache_log()->warn("Failed to outline glyph, using fallback image instead: {}", error_text(outline_error));
        return std::move(*fallback);
    }
    // The box is built from the metrics, so it needs neither the outline nor the rendering that
    // failed. Reading fallback.error() below is valid because the success case has already
    // returned.
    auto box = build_missing_glyph_path(*cache.calls, ctx, missing_glyph_box(metrics));
    if (box) {
        cache_log()->warn(
            "Failed to outline glyph and render fallback image, using missing glyph instead. Outline error: "
            "{}; Image error: {}",
            error_text(outline_error), error_text(fallback.error()));
        return glyph_entry::Path{std::move(*box)};
    }
    cache_log()->warn(
        "Failed to outline glyph, render fallback image, and create missing glyph. Outline error: {}; "
        "Image error: {}",
        error_text(outline_error), error_text(fallback.error()));
    return glyph_entry::None{};
}

}  // namespace

// The glyph id moves to the upper half (3 becomes 0x300000000) and is mixed before it meets the
// font, so neighbouring ids differ all over the word. mix_bits maps 0 to 0; the added constant
// keeps glyph 0 from leaving the font's bits unchanged.
std::size_t GlyphKeyHash::operator()(const GlyphKey& key) const {
    return mix_bits(key.font ^ mix_bits(std::rotl(std::uint64_t{key.glyph}, 32) + 0x9e3779b97f4a7c15ULL));
}

// Font objects are aligned, so the low bits of their addresses hardly vary; mixing spreads the
// differences over the whole hash.
std::size_t FontIdentityHash::operator()(std::uint64_t identity) const { return mix_bits(identity); }

// Only the address of the call table is stored, so a table passed in must outlive the cache. The
// default one has static storage.
GlyphCache::GlyphCache(std::uint32_t glyph_size, const GlyphEngineCalls& engine_calls)
    : desired_glyph_size(std::clamp(glyph_size, msdf::MIN_GLYPH_SIZE, msdf::MAX_GLYPH_SIZE)),
      calls(&engine_calls) {}

// Dropping many fonts could start a scan of the engine's store for each. The deferral postpones
// that until the matching end call, which must follow or reaping stays off. The context is that of
// the thread destroying the cache, so no job may still be using it.
GlyphCache::~GlyphCache() {
    fz_context* ctx = mupdf::thread_context();
    fz_defer_reap_start(ctx);
    fonts.clear();
    fz_defer_reap_end(ctx);
    glyphs.clear();
}

// Takes no reference: the number names this font only while the font lives, since a later font
// could get the same address.
std::uint64_t font_identity(const fz_font* font) { return reinterpret_cast<std::uintptr_t>(font); }

ReadGuard<GlyphEntry> find_cached_glyph(const GlyphCache& cache, std::uint64_t font, std::uint32_t glyph_id) {
    return cache.glyphs.find(GlyphKey{font, glyph_id});
}

GlyphMap::Slot glyph_key_lookup(GlyphMap& glyphs, std::uint64_t font, std::uint32_t glyph_id) {
    return glyphs.lookup(GlyphKey{font, glyph_id});
}

const GlyphEntry& insert_glyph_entry(GlyphMap::Slot& slot, GlyphEntry entry) {
    return slot.insert(std::move(entry));
}

void cache_glyph(GlyphCache& cache, fz_font* font, std::int32_t glyph_id, const GlyphMetrics& metrics) {
    QX_ASSERT(glyph_id >= 0, "cache_glyph called with the glyph id {}", glyph_id);
    const std::uint64_t identity = font_identity(font);
    const auto glyph = static_cast<std::uint32_t>(glyph_id);
    // The guard is a temporary that goes with the condition, so its read lock is gone before any
    // write lock is taken below.
    if (find_cached_glyph(cache, identity, glyph)) {
        return;
    }
    fz_context* ctx = mupdf::thread_context();
    keep_font(cache, ctx, font);

    const fz_matrix identity_matrix = fz_identity;
    ErrorRecord* error = nullptr;
    // The result is owned before the error is looked at, so each branch below, and each return,
    // releases it.
    OwnedPath outline(cache.calls->glyph_outline(ctx, font, glyph, &identity_matrix, &error));
    GlyphEntry entry;
    if (error != nullptr) {
        entry = entry_without_outline(cache, ctx, font, glyph, metrics, mupdf::error_from_record(error));
    } else if (outline.get() == nullptr) {
        // No engine error exists in this case, so one is made here to give the warning a text.
        entry = entry_without_outline(cache, ctx, font, glyph, metrics, MuPdfError{-2, "glyph outline is null"});
    } else {
        entry = entry_from_outline(cache, ctx, std::move(outline));
    }
    // The key is looked up again because another thread may have filled it meanwhile. In that case
    // its entry stays and the one made here is released.
    GlyphMap::Slot slot = glyph_key_lookup(cache.glyphs, identity, glyph);
    insert_glyph_entry(slot, std::move(entry));
}

}  // namespace qx::core::page_assets
