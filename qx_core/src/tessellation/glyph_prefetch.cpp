/*
 * Finds the glyphs a batch will need that are not yet cached, and builds them before the replay
 * asks for them. A single-threaded walk over clips and text commands makes the list, which the
 * calling thread and optional pool helpers then share through an atomic index. The work is only a
 * head start: a glyph left out by cancellation or a failed helper is made when the replay reaches
 * it.
 */
#include "tessellation/glyph_prefetch.hpp"

#include "log/log_facility.hpp"
#include "tessellation/text_items.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <variant>

namespace qx::core::tessellation {
namespace {

// Collects the glyphs of text objects in replay order, each distinct key once.
class MissingGlyphWalk {
public:
    MissingGlyphWalk(const page_assets::GlyphCache& cache, AdvanceMemo& advances) : cache_(cache), advances_(advances) {}

    void text(const fz_text* text) {
        if (text == nullptr) return;
        for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
            std::optional<std::array<float, 2>> extents;  // read at the span's first missing glyph
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                if (item.gid < 0) continue;
                const page_assets::GlyphKey key{page_assets::font_identity(span->font), static_cast<std::uint32_t>(item.gid)};
                // The set is asked first, and cached glyphs enter it too, so a glyph used 50 times
                // costs one cache lookup. The key has no writing mode or size, so the first use
                // supplies the metrics for all.
                if (!seen_.insert(key).second || page_assets::find_cached_glyph(cache_, key.font, key.glyph)) continue;
                if (!extents) extents = font_extents(span->font);
                const TextItem first_use = text_item(*span, item, (*extents)[0], (*extents)[1], {}, advances_);
                missing_.push_back({span->font, item.gid, first_use.metrics});
            }
        }
    }
    // The clip kinds whose geometry asks the cache for glyphs: text and stroked text (with a stroke).
    void clip(const capture::ClipEntry& entry) {
        switch (static_cast<std::uint8_t>(entry.kind)) {
        case 0:
        case 1:
            // Without a stroke, stroked_text_clip asks for no outlines, so building these glyphs
            // would be wasted work.
            if (entry.stroke != nullptr) text(entry.text);
            break;
        case 4: text(entry.text); break;
        default: break;
        }
    }
    // Moves the list out, so call it once, after the walk.
    std::vector<MissingGlyph> take() { return std::move(missing_); }

private:
    const page_assets::GlyphCache& cache_;
    AdvanceMemo& advances_;
    std::unordered_set<page_assets::GlyphKey, page_assets::GlyphKeyHash> seen_;
    std::vector<MissingGlyph> missing_;
};

}  // namespace

std::vector<MissingGlyph> missing_glyphs(const capture::CaptureBatch& batch, const page_assets::GlyphCache& cache,
                                         AdvanceMemo& advances) {
    MissingGlyphWalk walk(cache, advances);
    // Initial clips go before the commands, so their glyphs come first in the list and supply the
    // metrics for shared keys.
    for (const capture::ClipEntry& entry : batch.initial_clips) walk.clip(entry);
    for (const capture::CaptureCommand& command : batch.commands) {
        if (const auto* fill = std::get_if<capture::command::FillText>(&command)) walk.text(fill->text);
        if (const auto* stroke = std::get_if<capture::command::StrokeText>(&command)) walk.text(stroke->text);
        if (const auto* push = std::get_if<capture::command::PushClip>(&command)) walk.clip(push->entry);
    }
    return walk.take();
}

void build_missing_glyphs(std::span<const MissingGlyph> glyphs, page_assets::GlyphCache& cache,
                          const loading::AbortCookie& abort, engine::TaskPool* pool) {
    // Shared by the takers, which all end before this function returns.
    std::atomic<std::size_t> next{0};
    const auto take_glyphs = [&glyphs, &cache, &abort, &next] {
        // fetch_add hands each index to exactly one taker. Relaxed order is enough, as the counter
        // guards no other data and the list is complete before any taker starts. Each taker ends
        // on an index past the list: 10 glyphs and 3 takers leave the counter at 13.
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < glyphs.size();
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            if (abort.is_aborted()) return;
            const MissingGlyph& glyph = glyphs[i];
            page_assets::cache_glyph(cache, glyph.font, glyph.glyph_id, glyph.metrics);
        }
    };
    // Integer division gives no helpers for a list shorter than GLYPHS_PER_HELPER, and one of
    // twice that length gets at most 2. A missing pool or one with a single thread also means the
    // caller builds everything.
    const std::size_t helpers =
        pool == nullptr || pool->thread_num() < 2
            ? 0
            : std::min({glyphs.size() / GLYPHS_PER_HELPER, MAX_PREFETCH_HELPERS, pool->thread_num()});
    if (helpers == 0) {
        take_glyphs();
        return;
    }
    const auto ended = pool->scope([&](engine::TaskScope& scope) {
        for (std::size_t h = 0; h < helpers; ++h) scope.spawn(take_glyphs);
        // The caller takes glyphs as well, so `helpers` spawned tasks make `helpers` + 1 takers.
        take_glyphs();
    });
    if (!ended) {
        // A helper that panicked was reported by its worker; the replay builds what it left.
        log::logger(TESSELLATION_TARGET)->debug("A glyph prefetch helper ended early");
    }
}

void prefetch_batch_glyphs(const capture::CaptureBatch& batch, page_assets::GlyphCache& cache,
                           const loading::AbortCookie& abort, engine::TaskPool* pool, AdvanceMemo& advances) {
    // `advances` is used only in this walk, on the calling thread. The helpers receive finished
    // metrics instead, because the memo has no locking.
    const std::vector<MissingGlyph> glyphs = missing_glyphs(batch, cache, advances);
    if (!glyphs.empty()) build_missing_glyphs(glyphs, cache, abort, pool);
}

}  // namespace qx::core::tessellation
