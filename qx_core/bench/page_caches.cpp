// The page caches on a real document (GeoTopo-komprimiert.pdf): every distinct glyph it shows built
// from cold on all cores (glyphs per second), and every image it paints decoded, converted and
// tiled (bytes of level-0 texels per second).

#include "page_assets/cached_image_builder.hpp"
#include "page_assets/glyph_cache.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <mupdf/fitz.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace qx::core::page_assets;
namespace mupdf = qx::mupdf;

// Times the cold building of glyphs and the decoding of images, both taken from one real document.
// The first request for the contents runs the document's pages through a device that draws nothing
// and only notes which glyphs and images are painted. Ordered sets remove duplicates, and each
// entry owns one library reference until the sets are destroyed. Both benchmarks work from lists
// copied out of those sets, the glyphs on several threads and the images on the calling thread.
// The document has to stay open until both are done, and main then releases it by hand.
constexpr const char* DOCUMENT = QX_SHARED_DIR "/corpus/GeoTopo-komprimiert.pdf";

struct Glyph {
    fz_font* font;
    std::int32_t id;
    // Ordering goes by font address, then glyph id, so the same shape in two font objects counts
    // as two glyphs.
    auto operator<=>(const Glyph&) const = default;
};

struct PaintedImage {
    fz_image* image;
    // Part of the key: an image painted both as a picture and as a stencil gives two entries, two
    // references and two builds.
    bool stencil;
    auto operator<=>(const PaintedImage&) const = default;
};

// What the document's pages show: distinct glyphs and images, each holding one reference.
struct Contents {
    std::set<Glyph> glyphs;
    std::set<PaintedImage> images;

    Contents() = default;
    // A copy would hold the same pointers without references of its own, and its destructor would
    // drop them a second time.
    Contents(const Contents&) = delete;
    Contents& operator=(const Contents&) = delete;
    ~Contents() {
        // The drops go through the calling thread's context, so the destructor has to run while
        // that context still exists.
        fz_context* ctx = mupdf::thread_context();
        for (const Glyph& glyph : glyphs) {
            fz_drop_font(ctx, glyph.font);
        }
        for (const PaintedImage& painted : images) {
            fz_drop_image(ctx, painted.image);
        }
    }
};

struct Collector {
    // Has to stay the first member: the library hands callbacks a pointer to the device, which
    // contents_of casts back to the whole Collector.
    fz_device base;
    Contents* contents;
};

Contents& contents_of(fz_device* device) { return *reinterpret_cast<Collector*>(device)->contents; }

void add_text(fz_context* ctx, fz_device* device, const fz_text* text) {
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            // Items with a negative glyph id have no glyph to build and are passed over. The font
            // is kept once per new entry, not once per font: three new glyphs of one font take
            // three references, which the destructor's three drops give back.
            if (span->items[i].gid >= 0 && contents_of(device).glyphs.insert({span->font, span->items[i].gid}).second) {
                fz_keep_font(ctx, span->font);
            }
        }
    }
}

void add_image(fz_context* ctx, fz_device* device, fz_image* image, bool stencil) {
    if (contents_of(device).images.insert({image, stencil}).second) {
        fz_keep_image(ctx, image);
    }
}

// The document and its contents, open while benchmarks run (Type 3 glyphs are drawn from the
// document) and released before main returns: this thread's library context is gone by the time
// static objects are destroyed.
struct HeldDocument {
    // Declared before the contents because members are destroyed in reverse order: the fonts and
    // images are dropped while the document is still open.
    decltype(mupdf::open_document(DOCUMENT)) document = mupdf::open_document(DOCUMENT);
    Contents contents;
};
std::unique_ptr<HeldDocument> held_document;

const Contents& document_contents() {
    if (!held_document) held_document = std::make_unique<HeldDocument>();
    auto& document = held_document->document;
    Contents& contents = held_document->contents;
    // The static initialiser makes the collection run once, and later calls return the same sets.
    // If the document did not open, the sets stay empty and listed reports the error.
    static const bool collected = [&] {
        fz_context* ctx = mupdf::thread_context();
        if (!document) {
            return false;
        }
        const auto pages = mupdf::page_count(*document);
        // A failed page count ends the loop at once, and a page that fails to load is skipped
        // without stopping the others.
        for (std::int32_t number = 0; pages && number < *pages; ++number) {
            auto page = mupdf::load_page(*document, number);
            if (!page) {
                continue;
            }
            // The library zeroes the memory it allocates here, and operations whose callback is
            // left null are ignored. Only the six callbacks set below do any work.
            auto* collector = reinterpret_cast<Collector*>(fz_new_device_of_size(ctx, sizeof(Collector)));
            collector->contents = &contents;
            collector->base.fill_text = [](fz_context* c, fz_device* d, const fz_text* t, fz_matrix, fz_colorspace*,
                                           const float*, float, fz_color_params) { add_text(c, d, t); };
            collector->base.stroke_text = [](fz_context* c, fz_device* d, const fz_text* t, const fz_stroke_state*,
                                             fz_matrix, fz_colorspace*, const float*, float,
                                             fz_color_params) { add_text(c, d, t); };
            // Text used as a clip needs its glyph shapes as well, so it is collected like painted
            // text.
            collector->base.clip_text = [](fz_context* c, fz_device* d, const fz_text* t, fz_matrix, fz_rect) {
                add_text(c, d, t);
            };
            collector->base.clip_stroke_text = [](fz_context* c, fz_device* d, const fz_text* t,
                                                  const fz_stroke_state*, fz_matrix,
                                                  fz_rect) { add_text(c, d, t); };
            collector->base.fill_image = [](fz_context* c, fz_device* d, fz_image* image, fz_matrix, float,
                                            fz_color_params) { add_image(c, d, image, false); };
            collector->base.fill_image_mask = [](fz_context* c, fz_device* d, fz_image* image, fz_matrix,
                                                 fz_colorspace*, const float*, float,
                                                 fz_color_params) { add_image(c, d, image, true); };
            ErrorRecord* error = nullptr;
            // An error on a page comes back in the record, and the loop carries on. What the page
            // had noted before the error stays in the sets.
            guarded_page_run(ctx, page->get(), &collector->base, &fz_identity, nullptr, &error);
            if (error != nullptr) {
                mupdf::error_from_record(error);
            }
            // Closing comes before dropping, as the library expects of a finished device.
            fz_close_device(ctx, &collector->base);
            fz_drop_device(ctx, &collector->base);
        }
        return true;
    }();
    benchmark::DoNotOptimize(collected);
    return contents;
}

// Splits [0, count) over all cores and runs work(index) for each index.
template <class Work>
void on_all_cores(std::size_t count, Work&& work) {
    // hardware_concurrency may return 0 when the count is unknown, and at least one thread is
    // needed to do the work.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The threads draw indices from one shared counter, so each index goes to exactly one
            // of them. With a count of 3 and two threads, 0, 1 and 2 are worked on, and the draws
            // of 3 and 4 end the threads.
            for (std::size_t i = next++; i < count; i = next++) {
                work(i);
            }
        });
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
}

// The set as a list; an empty one ends the benchmark with an error.
template <class T>
std::vector<T> listed(benchmark::State& state, const std::set<T>& set) {
    // SkipWithError does not leave the function, so callers have to check for an empty list
    // themselves and return.
    if (set.empty()) {
        state.SkipWithError("nothing collected from the document");
    }
    return {set.begin(), set.end()};
}

void build_every_glyph_cold(benchmark::State& state) {
    const std::vector<Glyph> glyphs = listed(state, document_contents().glyphs);
    if (glyphs.empty()) {
        return;
    }
    // One fixed set of metrics serves every glyph, so looking up real ones is not part of the
    // timing.
    GlyphMetrics metrics;
    metrics.advance = 0.5F;
    metrics.ascender = 0.8F;
    metrics.descender = -0.2F;
    std::unique_ptr<GlyphCache> cache;
    for (auto _ : state) {
        // The previous round's cache goes outside the timing.
        state.PauseTiming();
        cache.reset();
        // The library keeps a glyph cache of its own, which would otherwise carry work over from
        // the previous round.
        fz_purge_glyph_cache(mupdf::thread_context());
        cache = std::make_unique<GlyphCache>(32);
        state.ResumeTiming();
        on_all_cores(glyphs.size(),
                     [&](std::size_t i) { cache_glyph(*cache, glyphs[i].font, glyphs[i].id, metrics); });
        benchmark::DoNotOptimize(cache->glyphs.size());
    }
    cache.reset();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs.size()));
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
    state.counters["threads"] = std::max(1u, std::thread::hardware_concurrency());
}
// The work happens on other threads, so wall time is measured: the calling thread's processor time
// would miss it.
BENCHMARK(build_every_glyph_cold)->Unit(benchmark::kMillisecond)->UseRealTime();

void decode_and_tile_every_image(benchmark::State& state) {
    const std::vector<PaintedImage> images = listed(state, document_contents().images);
    if (images.empty()) {
        return;
    }
    const ImageBuildLimits limits{8192, 8192, 128ULL * 1024 * 1024};
    std::int64_t texel_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The store can hold decoded images from the last round, and emptying it makes each round
        // decode again.
        fz_empty_store(mupdf::thread_context());
        state.ResumeTiming();
        for (const PaintedImage& painted : images) {
            const CachedImage cached = build_cached_image(painted.image, painted.stencil, DEFAULT_COLOR_PARAMS, limits);
            // Four bytes per texel: a 1000 by 500 image adds 2,000,000. Widening the first factor
            // keeps the whole product in 64 bits.
            texel_bytes += std::int64_t{cached.image_width} * cached.image_height * 4;
            benchmark::DoNotOptimize(cached.tiles.data());
        }
    }
    // The sum already runs over all rounds, so unlike the glyph count it is not multiplied by the
    // iterations.
    state.SetBytesProcessed(texel_bytes);
    state.counters["images"] = static_cast<double>(images.size());
}
BENCHMARK(decode_and_tile_every_image)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Leaving here is early enough that no benchmark has opened the document yet.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    held_document.reset();  // contents first, then the document
    return 0;
}
