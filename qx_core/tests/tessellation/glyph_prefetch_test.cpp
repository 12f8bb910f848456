// The glyph prefetch: it leaves every glyph the batch's text asks the cache for built (and only
// those), stops once the load is cancelled, and a job on a one-thread pool finishes.
#include "replay_fixture.hpp"
#include "tessellation/glyph_prefetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <thread>

namespace qx::core::tessellation::testing {
namespace {

// Owns a text object of one glyph per character of `characters`, 10 points apart, for one test.
struct ShownText {
    // The glyphs stand at x = 10, 20, 30 and so on, at scale 12 on the line y = 50. Each call adds
    // one glyph to the same text object.
    ShownText(fz_font* font, std::string_view characters) : text(fz_new_text(ctx())) {
        float x = 10;
        for (const char c : characters) {
            fz_show_glyph(ctx(), text, font, fz_make_matrix(12, 0, 0, 12, x, 50), glyph_of(font, c), c, 0, 0,
                          FZ_BIDI_NEUTRAL, FZ_LANG_UNSET);
            x += 10;
        }
    }
    ~ShownText() { fz_drop_text(ctx(), text); }
    // The destructor drops the one reference held here; a copy would drop it a second time.
    ShownText(const ShownText&) = delete;
    ShownText& operator=(const ShownText&) = delete;
    fz_text* text;
};

struct Font {
    Font() : font(helvetica()) {}
    ~Font() { fz_drop_font(ctx(), font); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    // The lookup goes by font identity and glyph id, so the character is first turned into its
    // glyph in this font.
    bool cached(const page_assets::GlyphCache& cache, char c) const {
        return bool(page_assets::find_cached_glyph(cache, page_assets::font_identity(font),
                                                   static_cast<std::uint32_t>(glyph_of(font, c))));
    }
    fz_font* font;
};

// Kind and stroke are set independently, so a stroked-text entry with a null stroke can be made;
// the strokeless case below needs one.
ClipEntry text_clip(const fz_text* text, ClipKind kind = ClipKind::Text, const fz_stroke_state* stroke = nullptr) {
    ClipEntry entry;
    entry.kind = kind;
    entry.text = text;
    entry.stroke = stroke;
    return entry;
}

TEST(GlyphPrefetch, BuildsEveryGlyphTheReplayAsksForAndNoOther) {
    Font f;
    // Each command gets its own letter, so a letter found in the cache shows which command asked
    // for it. The second A in "ABA" checks that a repeated glyph is listed once.
    ShownText filled(f.font, "ABA"), stroked(f.font, "C"), initial(f.font, "D"), pushed(f.font, "E"),
        stroked_clip(f.font, "F"), strokeless_clip(f.font, "G"), ignored(f.font, "H");
    fz_stroke_state* stroke = make_stroke(1);
    BatchBuilder b;
    b.initial_clip(text_clip(initial.text))
        .push_clip(text_clip(pushed.text))
        .push_clip(text_clip(stroked_clip.text, ClipKind::StrokeText, stroke))
        .push_clip(text_clip(strokeless_clip.text, ClipKind::StrokeText))
        .fill_text(filled.text)
        .stroke_text(stroked.text, stroke)
        .ignore_text(ignored.text);
    // The batch is used only after this drop, so it must hold the stroke itself.
    fz_drop_stroke_state(ctx(), stroke);
    const CaptureBatch batch = b.take();

    struct Case {
        const char* name;
        std::size_t pool_threads;  // 0: no pool
    };
    for (const Case& c : {Case{"on the calling thread", 0}, Case{"with one worker", 1}, Case{"with helpers", 4}}) {
        SCOPED_TRACE(c.name);
        // The cache is new in each case; glyphs built in an earlier one would leave nothing
        // missing here.
        page_assets::GlyphCache cache(32);
        const auto abort = loading::AbortCookie::create().value();
        AdvanceMemo advances(*cache.calls);
        const std::vector<MissingGlyph> missing = missing_glyphs(batch, cache, advances);
        ASSERT_EQ(missing.size(), 6U) << "A B C D E F, each once";
        EXPECT_EQ(missing[0].glyph_id, glyph_of(f.font, 'D')) << "initial clips come first";
        EXPECT_EQ(missing[0].metrics.character, std::uint32_t{'D'});
        // The pool is created only for a non-zero thread count. Otherwise a null pointer is passed
        // below and the calling thread builds the glyphs.
        std::optional<engine::TaskPool> pool;
        if (c.pool_threads > 0) pool.emplace("prefetch test", c.pool_threads);
        prefetch_batch_glyphs(batch, cache, *abort, pool ? &*pool : nullptr, advances);
        for (const char ch : std::string_view("ABCDEF")) EXPECT_TRUE(f.cached(cache, ch)) << ch;
        EXPECT_FALSE(f.cached(cache, 'G')) << "a stroked-text clip without a stroke draws no glyph";
        EXPECT_FALSE(f.cached(cache, 'H')) << "ignored text draws no glyph";
        // The same scan that listed six glyphs now finds none, so the prefetch and the scan agree
        // on what the batch needs.
        EXPECT_TRUE(missing_glyphs(batch, cache, advances).empty());
    }
}

// Outlines counted; the load is cancelled at the first one.
std::atomic<int> outlines{0};
// While this is null, outlines are counted but nothing is cancelled. The test points it at the
// current run's cookie and clears it after the job.
loading::AbortCookie* cancel_at_outline = nullptr;
const page_assets::GlyphEngineCalls CANCELLING_CALLS = [] {
    page_assets::GlyphEngineCalls calls = page_assets::GUARDED_GLYPH_CALLS;
    calls.glyph_outline = [](fz_context* c, fz_font* font, uint32_t glyph, const fz_matrix* m,
                             ErrorRecord** error) -> fz_path* {
        // The counter is atomic because helpers on pool threads may ask for outlines at the same
        // time. The outline that triggers the cancel is still counted and built.
        outlines.fetch_add(1);
        if (cancel_at_outline != nullptr) cancel_at_outline->request_abort();
        return guarded_glyph_outline(c, font, glyph, m, error);
    };
    return calls;
}();

TEST(GlyphPrefetch, CancelledLoadStopsTheBuildAndTheJobStillCompletes) {
    Font f;
    ShownText text(f.font, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const std::size_t threads : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE(threads);
        JobRun run({}, CANCELLING_CALLS);
        BatchBuilder b;
        b.fill_text(text.text);
        AdvanceMemo advances(CANCELLING_CALLS);
        // The scan reads the builder's batch in place, so the same commands can still be taken for
        // the job further down.
        const std::vector<MissingGlyph> missing = missing_glyphs(b.batch, *run.shared->glyphs, advances);
        // The text has 26 small and 26 capital letters, all different, which is far more than the
        // few outlines allowed after the cancel.
        ASSERT_EQ(missing.size(), 52U);
        outlines = 0;
        cancel_at_outline = run.shared->abort.get();
        std::optional<engine::TaskPool> pool;
        if (threads > 0) pool.emplace("prefetch test", threads);
        build_missing_glyphs(missing, *run.shared->glyphs, *run.shared->abort, pool ? &*pool : nullptr);
        // The calling thread and each helper may already be working on a glyph when the abort is
        // requested, which gives one outline per taker at most.
        EXPECT_LE(outlines.load(), 1 + static_cast<int>(MAX_PREFETCH_HELPERS)) << "each taker stops after its glyph";
        // The abort is still requested and the counter is not reset, so the same bound now covers
        // the build and the replay together.
        run.job(0, b.take());
        cancel_at_outline = nullptr;
        EXPECT_LE(outlines.load(), 1 + static_cast<int>(MAX_PREFETCH_HELPERS)) << "the replay stops too";
        run.read_entry(0, [](const PageTessellationOutput& page) { EXPECT_EQ(page.done, 1U); });
    }
}

TEST(GlyphPrefetch, JobOnAOneThreadPoolFinishes) {
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0f};
    options.async_compute = {1, 1, 1.0f};
    options.compute = {1, 1, 1.0f};
    engine::TaskPools pools(options, 2);
    engine::TaskPool& pool = engine::AsyncComputeTaskPool::get();
    // The test depends on there being a single worker. With a second one, work queued by the job
    // could run there and a job that blocks its own thread would go unnoticed.
    ASSERT_EQ(pool.thread_num(), 1U);
    Font f;
    ShownText text(f.font, "abcdefgh");  // all on the page
    JobRun run;
    BatchBuilder b;
    b.fill_text(text.text);
    auto job = std::make_shared<TessellationJob>(TessellationJob{run.shared, b.take(), 0, PAGE});
    std::atomic<bool> started{false}, on_worker{false};
    // The job occupies the pool's only worker until it returns. If it waited for a helper queued
    // on this pool that had not started, neither could go on and the wait below would not end.
    auto task = pool.spawn([job, &pool, &started, &on_worker] {
        on_worker = pool.is_worker_thread();
        started = true;
        run_tessellation_job(std::move(*job));
    });
    // The worker has taken it: the wait below joins it rather than running it here.
    while (!started.load()) std::this_thread::yield();
    ASSERT_TRUE(task.wait());
    EXPECT_TRUE(on_worker.load());
    run.finish(0, 1);
    ASSERT_EQ(run.completed.size(), 1U);
    // The text has eight different letters, from x = 10 to x = 80, and each gives one glyph in the
    // completed page.
    EXPECT_EQ(run.completed[0].glyphs.size(), 8U);
    EXPECT_TRUE(f.cached(*run.shared->glyphs, 'h'));
}

}  // namespace
}  // namespace qx::core::tessellation::testing
