// The glyph cache: every way an entry is made, through engine calls that fail on request; the
// font reference; a race of many threads over the same keys.
#include "page_assets/glyph_cache.hpp"

#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qx::core::page_assets {
namespace {

// The reference count that starts every engine path and font.
int reference_count(const void* object) { return *static_cast<const int*>(object); }

// The record and its message both come from the C heap, the message as a copy, so a literal passed
// in is never what gets freed. The fixed code 2 is what the expected warnings show as "Error 2:
// ...".
ErrorRecord* new_record(const char* message) {
    auto* record = static_cast<ErrorRecord*>(std::malloc(sizeof(ErrorRecord)));
    record->code = 2;
    record->message = strdup(message);
    return record;
}

// Error returns null and fills in an error record, while Null returns null and leaves the record
// untouched. The warnings tell the two apart: "Error 2: outline failed" against "Error -2: glyph
// outline is null".
enum class Outline { Real, Error, Null };
enum class Render { RgbPixmap, GrayPixmap, MaskPixmap, Error, Null, ZeroWidth, ZeroHeight };

// What the stand-in engine calls do; the paths they hand out are recorded with one extra
// reference held by the test, so what the cache releases shows in the counts.
struct Engine {
    Outline outline = Outline::Real;
    bool walk_fails = false;
    Render render = Render::MaskPixmap;
    bool derive_fails = false;
    int box_call_failing = -1;  // 0: path_new, then each move, line and close in order
    // Plain integers without a lock: they are touched only while a box is built, and the race test
    // stays clear of that because its mask render and derive succeed.
    int box_calls = 0;
    int box_closes = 0;
    // Guards both lists while threads add to them. The counting helpers and release_paths read the
    // lists without it, so they must run when no thread is inside the cache.
    std::mutex paths_lock;
    std::vector<fz_path*> paths;
    std::vector<fz_image*> images;  // derived fallback images, one reference held by the test

    void record(fz_context* ctx, fz_path* path) {
        // Null arrives here when the engine gave no outline or when the box fails at step 0,
        // before a path exists. Neither leaves anything to count.
        if (path != nullptr) {
            std::lock_guard lock(paths_lock);
            paths.push_back(static_cast<fz_path*>(shared_keep(ctx, path)));
        }
    }
    // A path being built cannot be shared, so a box path is recorded when its building stops:
    // at the failing step or after its last close.
    bool box_step_fails(fz_context* ctx, fz_path* path, ErrorRecord** error) {
        // The counter is compared before it is raised, so 0 fails the very first call and 3 fails
        // the third call after path_new. With -1 no step matches and the whole box goes through to
        // the engine.
        if (box_calls++ == box_call_failing) {
            record(ctx, path);
            *error = new_record("box failed");
            return true;
        }
        return false;
    }
    // Releases the test's references.
    void release_paths() {
        // Each recorded object carries exactly one reference of the test, so it is dropped once
        // and the lists are then emptied. Leaving the pointers in place would make the next call
        // drop them a second time.
        for (fz_path* path : paths) {
            path_drop_atomic(mupdf::thread_context(), path);
        }
        paths.clear();
        for (fz_image* image : images) {
            fz_drop_image(mupdf::thread_context(), image);
        }
        images.clear();
    }
};

Engine engine;

// The entries are matched to the members of GlyphEngineCalls by position: outline, render, derive,
// then the four box calls, walk and advance. Only the advance goes straight to the engine's own
// call.
const GlyphEngineCalls FAULTY_CALLS = {
    [](fz_context* ctx, fz_font* font, uint32_t glyph, const fz_matrix* matrix, ErrorRecord** error) -> fz_path* {
        switch (engine.outline) {
        case Outline::Error: *error = new_record("outline failed"); return nullptr;
        case Outline::Null: return nullptr;
        case Outline::Real: break;
        }
        // The genuine outline is recorded before the cache sees it, so its count is 2 while the
        // cache holds it and falls to 1 once the cache lets go.
        fz_path* path = guarded_glyph_outline(ctx, font, glyph, matrix, error);
        engine.record(ctx, path);
        return path;
    },
    [](fz_context* ctx, fz_font*, uint32_t, const fz_matrix*, fz_colorspace*, ErrorRecord** error) -> fz_pixmap* {
        const fz_irect bounds = fz_make_irect(-3, 2, 7, 14);  // 10 × 12 pixels at (−3, 2)
        switch (engine.render) {
        case Render::RgbPixmap: return fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), bounds, nullptr, 0);
        case Render::GrayPixmap: return fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), bounds, nullptr, 0);
        // A mask has no colourspace, only an alpha channel, whereas the RGB and grey pixmaps above
        // have colour channels and no alpha.
        case Render::MaskPixmap: return fz_new_pixmap_with_bbox(ctx, nullptr, bounds, nullptr, 1);
        case Render::Error: *error = new_record("render failed"); return nullptr;
        case Render::Null: return nullptr;
        // Both sides are 0 here, yet the expected error is -4 for the width, so the width has to
        // be checked before the height. The next case has width 4 and height 0 and therefore gets
        // as far as error -5.
        case Render::ZeroWidth: return fz_new_pixmap_with_bbox(ctx, nullptr, fz_make_irect(0, 0, 0, 0), nullptr, 1);
        case Render::ZeroHeight: return fz_new_pixmap_with_bbox(ctx, nullptr, fz_make_irect(0, 0, 4, 0), nullptr, 1);
        }
        return nullptr;
    },
    [](fz_context* ctx, fz_pixmap* pixmap, ErrorRecord** error) -> fz_image* {
        if (engine.derive_fails) {
            *error = new_record("derive failed");
            return nullptr;
        }
        fz_image* image = guarded_pixmap_derive(ctx, pixmap, error);
        // The extra reference is taken under the lock because racing threads derive images at the
        // same time and push_back may move the whole list.
        if (image != nullptr) {
            std::lock_guard lock(engine.paths_lock);
            engine.images.push_back(fz_keep_image(ctx, image));
        }
        return image;
    },
    [](fz_context* ctx, ErrorRecord** error) -> fz_path* {
        // Counting restarts with every new path, so box_call_failing means a step within one box
        // and not within the whole test.
        engine.box_calls = 0;
        engine.box_closes = 0;
        // There is no path at this step, so null is passed and nothing is recorded.
        if (engine.box_step_fails(ctx, nullptr, error)) {
            return nullptr;
        }
        return guarded_path_new(ctx, error);
    },
    [](fz_context* ctx, fz_path* path, float x, float y, ErrorRecord** error) {
        // On a failing step the engine call is skipped and the path, as built so far, gains the
        // test's reference. That is how a test can see whether the cache released a partial box.
        if (!engine.box_step_fails(ctx, path, error)) guarded_path_moveto(ctx, path, x, y, error);
    },
    [](fz_context* ctx, fz_path* path, float x, float y, ErrorRecord** error) {
        if (!engine.box_step_fails(ctx, path, error)) guarded_path_lineto(ctx, path, x, y, error);
    },
    [](fz_context* ctx, fz_path* path, ErrorRecord** error) {
        if (!engine.box_step_fails(ctx, path, error)) {
            guarded_path_close(ctx, path, error);
            // The box is complete at its second close, and only then is it recorded. If that close
            // is the failing step, box_step_fails has recorded the path already and this count
            // stays at 1, so the path is not listed twice.
            if (++engine.box_closes == 2) {
                engine.record(ctx, path);
            }
        }
    },
    [](fz_context* ctx, const fz_path* path, const fz_path_walker* walker, void* arg, ErrorRecord** error) {
        // Fails before the walker is called even once, so the cache has a valid outline but no
        // segments from it.
        if (engine.walk_fails) {
            *error = new_record("walk failed");
            return;
        }
        guarded_path_walk(ctx, path, walker, arg, error);
    },
    guarded_glyph_advance,
};

class GlyphCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.outline = Outline::Real;
        engine.walk_fails = false;
        engine.render = Render::MaskPixmap;
        engine.derive_fails = false;
        engine.box_call_failing = -1;
        font = fz_new_base14_font(ctx, "Helvetica");
        ASSERT_NE(font, nullptr);
        metrics.advance = 0.5f;
        metrics.ascender = 0.75f;
        metrics.descender = -0.25f;
    }
    // Runs after the test body, when caches local to it are gone, so the references dropped here
    // are the test's own.
    void TearDown() override {
        engine.release_paths();
        fz_drop_font(ctx, font);
    }
    std::int32_t glyph_of(char32_t character) const {
        return fz_encode_character(ctx, font, static_cast<int>(character));
    }
    // Paths the stand-ins handed out that the cache still holds.
    std::size_t paths_held_by_cache() const {
        // A recorded path has the test's reference plus at most one from the cache: 2 means held,
        // 1 means released. A count above 2 would be a reference that nobody gives back, and is
        // reported as a failure.
        std::size_t held = 0;
        for (fz_path* path : engine.paths) {
            EXPECT_LE(reference_count(path), 2);
            held += reference_count(path) == 2 ? 1 : 0;
        }
        return held;
    }
    // Fallback images the stand-ins derived that the cache still holds.
    std::size_t images_held_by_cache() const {
        std::size_t held = 0;
        for (fz_image* image : engine.images) {
            // The same rule as for paths, read from the count inside the image's storable header.
            EXPECT_LE(image->key_storable.storable.refs, 2);
            held += image->key_storable.storable.refs == 2 ? 1 : 0;
        }
        return held;
    }

    fz_context* ctx = mupdf::thread_context();
    fz_font* font = nullptr;
    GlyphMetrics metrics;
};

constexpr const char* BOX_WARNING =
    " WARN Failed to outline glyph and render fallback image, using missing glyph instead. Outline error: ";
constexpr const char* NONE_WARNING =
    " WARN Failed to outline glyph, render fallback image, and create missing glyph. Outline error: ";

TEST_F(GlyphCacheTest, EachFailureEndsInItsEntryAndWarning) {
    // The middle fields are copied into the engine settings of the same name; kind and warning are
    // what must come out.
    struct Case {
        const char* name;
        Outline outline;
        bool walk_fails;
        Render render;
        bool derive_fails;
        int box_call_failing;
        GlyphEntryKind kind;
        std::string warning;  // empty: nothing logged
    };
    const std::string null_outline = "Error -2: glyph outline is null";
    const std::string failed_outline = "Error 2: outline failed";
    // The first two rows also set the render and box step 0 to fail. If a usable outline wrongly
    // led into the fallbacks, the entry would end as None with a warning and the row would fail.
    // Further down, the box rows use -1 so the box succeeds, and the last three break it at steps
    // 0, 3 and 10.
    const std::vector<Case> cases = {
        {"outlined", Outline::Real, false, Render::Error, false, 0, GlyphEntryKind::Msdf, ""},
        {"walk fails", Outline::Real, true, Render::Error, false, 0, GlyphEntryKind::Path,
         " WARN Failed to walk glyph: Error 2: walk failed"},
        {"outline error, mask rendered", Outline::Error, false, Render::MaskPixmap, false, -1,
         GlyphEntryKind::FallbackImage,
         " WARN Failed to outline glyph, using fallback image instead: " + failed_outline},
        {"no outline, RGB rendered", Outline::Null, false, Render::RgbPixmap, false, -1,
         GlyphEntryKind::FallbackImage,
         " WARN Failed to outline glyph, using fallback image instead: " + null_outline},
        {"render error, box", Outline::Null, false, Render::Error, false, -1, GlyphEntryKind::Path,
         BOX_WARNING + null_outline + "; Image error: Error 2: render failed"},
        {"no pixmap, box", Outline::Error, false, Render::Null, false, -1, GlyphEntryKind::Path,
         BOX_WARNING + failed_outline + "; Image error: Error -3: glyph pixmap is null"},
        {"width 0, box", Outline::Error, false, Render::ZeroWidth, false, -1, GlyphEntryKind::Path,
         BOX_WARNING + failed_outline + "; Image error: Error -4: The width of the pixmap was 0"},
        {"height 0, box", Outline::Error, false, Render::ZeroHeight, false, -1, GlyphEntryKind::Path,
         BOX_WARNING + failed_outline + "; Image error: Error -5: The height of the pixmap was 0"},
        {"derive error, box", Outline::Error, false, Render::MaskPixmap, true, -1, GlyphEntryKind::Path,
         BOX_WARNING + failed_outline + "; Image error: Error 2: derive failed"},
        {"no box path", Outline::Null, false, Render::Null, false, 0, GlyphEntryKind::None,
         NONE_WARNING + null_outline + "; Image error: Error -3: glyph pixmap is null"},
        {"box line fails", Outline::Error, false, Render::Error, false, 3, GlyphEntryKind::None,
         NONE_WARNING + failed_outline + "; Image error: Error 2: render failed"},
        {"box close fails", Outline::Error, false, Render::Error, false, 10, GlyphEntryKind::None,
         NONE_WARNING + failed_outline + "; Image error: Error 2: render failed"},
    };
    const std::int32_t glyph = glyph_of('A');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.outline = c.outline;
        engine.walk_fails = c.walk_fails;
        engine.render = c.render;
        engine.derive_fails = c.derive_fails;
        engine.box_call_failing = c.box_call_failing;
        {
            // Each row needs a fresh cache, because all rows use the same glyph and an existing
            // entry would be returned as it is.
            GlyphCache cache(32, FAULTY_CALLS);
            testing::LogCapture log({GLYPH_CACHE_TARGET});
            cache_glyph(cache, font, glyph, metrics);
            // Compares the whole list, so a second warning for the same failure is caught as well
            // as a missing one.
            EXPECT_EQ(log.lines(), c.warning.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.warning});
            {
                auto entry = find_cached_glyph(cache, font_identity(font), static_cast<std::uint32_t>(glyph));
                ASSERT_TRUE(entry);
                EXPECT_EQ(glyph_entry_kind(*entry), c.kind);
                // A field entry keeps its outline beside the image, so it counts as a path holder
                // too. For "box line fails" the recorded path must be back at 1, giving 0 held.
                const bool holds_path = c.kind == GlyphEntryKind::Path || c.kind == GlyphEntryKind::Msdf;
                EXPECT_EQ(paths_held_by_cache(), holds_path ? 1U : 0U) << "a partial box is released";
            }
            // Present as any kind: nothing is made again, nothing logged.
            engine.outline = Outline::Real;
            // With the outline and the walk working again, a second attempt would turn a Path,
            // FallbackImage or None entry into an Msdf one. The unchanged kind shows that the
            // failure result itself is cached.
            engine.walk_fails = false;
            cache_glyph(cache, font, glyph, metrics);
            EXPECT_EQ(log.lines().size(), c.warning.empty() ? 0U : 1U);
            EXPECT_EQ(glyph_entry_kind(*find_cached_glyph(cache, font_identity(font),
                                                          static_cast<std::uint32_t>(glyph))),
                      c.kind);
        }
        EXPECT_EQ(paths_held_by_cache(), 0U) << "the cache releases its entries";
        // Emptied for each row, so that the next row's count covers only its own paths.
        engine.release_paths();
    }
}

TEST_F(GlyphCacheTest, EntriesCarryTheirPayloads) {
    GlyphCache cache(32, FAULTY_CALLS);
    // The returned handle is stored in a local by each caller, which keeps it alive while
    // references into the entry are in use.
    const auto find = [&](std::int32_t glyph) {
        return find_cached_glyph(cache, font_identity(font), static_cast<std::uint32_t>(glyph));
    };
    // An outline: the field with its quad around the outline.
    const std::int32_t letter = glyph_of('H');
    cache_glyph(cache, font, letter, metrics);
    {
        auto entry = find(letter);
        // std::get throws if the entry is of another kind, so it also checks that the glyph became
        // a field.
        const auto& msdf = std::get<glyph_entry::Msdf>(*entry);
        EXPECT_NE(msdf.path.get(), nullptr);
        EXPECT_EQ(msdf.image.width, msdf.width);
        EXPECT_EQ(msdf.image.height, msdf.height);
        // Four bytes per pixel with no padding between rows.
        EXPECT_EQ(msdf.image.bytes.size(), 4U * msdf.width * msdf.height);
        // 32 is the size given to the cache's constructor; the longer side of the field must reach
        // it.
        EXPECT_GE(std::max(msdf.width, msdf.height), 32U);
        EXPECT_LT(msdf.quad[0], msdf.quad[2]);
        EXPECT_LT(msdf.quad[1], msdf.quad[3]);
    }
    // A space: its outline has no area; kept as a path, nothing logged.
    {
        testing::LogCapture log({GLYPH_CACHE_TARGET});
        const std::int32_t space = glyph_of(' ');
        cache_glyph(cache, font, space, metrics);
        auto entry = find(space);
        // A fatal check, so that a wrong kind stops the test here and does not throw from std::get
        // below.
        ASSERT_EQ(glyph_entry_kind(*entry), GlyphEntryKind::Path);
        EXPECT_NE(std::get<glyph_entry::Path>(*entry).path.get(), nullptr);
        EXPECT_TRUE(log.lines().empty());
    }
    // Fallback images: pixel origin and size over 64; a mask unless the pixmap is RGB.
    engine.outline = Outline::Error;
    const struct {
        Render render;
        bool is_mask;
    } renders[] = {{Render::MaskPixmap, true}, {Render::GrayPixmap, true}, {Render::RgbPixmap, false}};
    // Raised before each use, so the three renders get the three glyphs after 'a'. Reusing one
    // glyph would return the first entry and never call the render again.
    std::int32_t glyph = glyph_of('a');
    for (const auto& render : renders) {
        engine.render = render.render;
        cache_glyph(cache, font, ++glyph, metrics);
        auto entry = find(glyph);
        const auto& fallback = std::get<glyph_entry::FallbackImage>(*entry);
        EXPECT_EQ(fallback.transform, (std::array<float, 6>{10.0f / 64, 0.0f, 0.0f, 12.0f / 64, -3.0f / 64, 2.0f / 64}));
        EXPECT_NE(fallback.image.get(), nullptr);
        EXPECT_EQ(fallback.is_mask, render.is_mask);
        EXPECT_EQ(fallback.color_params, 5);
    }
}

TEST_F(GlyphCacheTest, KeepsEachFontOnceForTheCachesLifetime) {
    // Taken before the cache exists, so the later counts show only what the cache adds.
    const int before = reference_count(font);
    {
        GlyphCache cache(32, FAULTY_CALLS);
        for (char32_t c : std::u32string_view(U"Hello")) {
            cache_glyph(cache, font, glyph_of(c), metrics);
        }
        EXPECT_EQ(cache.fonts.size(), 1U);
        // "Hello" has five letters but four distinct glyphs, as the second l finds the entry of
        // the first. The font still gains one reference, not one per glyph.
        EXPECT_EQ(cache.glyphs.size(), 4U);
        EXPECT_EQ(reference_count(font), before + 1);
    }
    EXPECT_EQ(reference_count(font), before);
}

TEST_F(GlyphCacheTest, AnOccupiedKeyKeepsItsEntryAndReleasesTheNewOne) {
    GlyphCache cache(32, FAULTY_CALLS);
    const std::int32_t glyph = glyph_of('H');
    cache_glyph(cache, font, glyph, metrics);
    // The path starts with one reference and the next line makes it two. OwnedPath takes over the
    // first; when the occupied slot turns the entry away that one is dropped, leaving the 1
    // checked below.
    fz_path* late = guarded_path_new(ctx, nullptr);
    shared_keep(ctx, late);  // the test's own reference
    {
        GlyphMap::Slot slot = glyph_key_lookup(cache.glyphs, font_identity(font), static_cast<std::uint32_t>(glyph));
        ASSERT_TRUE(slot.occupied());
        // The returned reference is to the entry in the map, which is still the earlier Msdf and
        // not the Path offered here.
        const GlyphEntry& kept = insert_glyph_entry(slot, glyph_entry::Path{OwnedPath(late)});
        EXPECT_EQ(glyph_entry_kind(kept), GlyphEntryKind::Msdf);
    }
    EXPECT_EQ(reference_count(late), 1);
    path_drop_atomic(ctx, late);
}

// Outlined glyphs (paths and fields) and glyphs without outline (fallback images) alike.
TEST_F(GlyphCacheTest, RacingThreadsLeaveOneEntryPerKey) {
    constexpr int THREADS = 8;
    constexpr int KEYS = 100;
    for (const Outline outline : {Outline::Real, Outline::Null}) {
        SCOPED_TRACE(outline == Outline::Real ? "outlined" : "fallback images");
        engine.outline = outline;
        testing::LogCapture log({GLYPH_CACHE_TARGET});
        const int before = reference_count(font);
        {
            GlyphCache cache(32, FAULTY_CALLS);
            // Holds every thread until all eight have arrived, so that they hit the empty cache
            // together and do not run one after another.
            std::barrier start(THREADS);
            std::vector<std::thread> threads;
            for (int t = 0; t < THREADS; ++t) {
                // t is captured by value because the loop changes it while threads are starting.
                // The rest is captured by reference and stays alive until the joins below.
                threads.emplace_back([&, t] {
                    const GlyphMetrics own = metrics;
                    start.arrive_and_wait();
                    for (int i = 0; i < KEYS; ++i) {
                        // Each thread visits all 100 keys once, starting 13 further on than the
                        // one before: thread 0 begins at 0, thread 7 at 91 and wraps to 0 at i =
                        // 9. Threads thus meet on keys that others are creating or have just
                        // finished.
                        const int glyph = (i + t * 13) % KEYS;
                        cache_glyph(cache, font, glyph, own);
                        // The entry must be there as soon as cache_glyph returns, even for a
                        // thread whose own result was not the one kept.
                        EXPECT_TRUE(
                            find_cached_glyph(cache, font_identity(font), static_cast<std::uint32_t>(glyph)));
                    }
                });
            }
            for (auto& thread : threads) {
                // All threads must be finished before the counts are read, since the helpers take
                // no lock.
                thread.join();
            }
            EXPECT_EQ(cache.glyphs.size(), static_cast<std::size_t>(KEYS));
            EXPECT_EQ(cache.fonts.size(), 1U);
            EXPECT_EQ(reference_count(font), before + 1);
            std::size_t entries_with_paths = 0;
            std::size_t entries_with_images = 0;
            for (int glyph = 0; glyph < KEYS; ++glyph) {
                auto entry = find_cached_glyph(cache, font_identity(font), static_cast<std::uint32_t>(glyph));
                const GlyphEntryKind kind = glyph_entry_kind(*entry);
                // The conditional binds more loosely than ||, so this adds 1 when either kind
                // matches.
                entries_with_paths += kind == GlyphEntryKind::Path || kind == GlyphEntryKind::Msdf ? 1 : 0;
                entries_with_images += kind == GlyphEntryKind::FallbackImage ? 1 : 0;
                if (const auto* msdf = std::get_if<glyph_entry::Msdf>(&*entry)) {
                    // The field's bytes have the map's entry as their sole owner; a second owner
                    // would mean a copy from the race is still alive.
                    EXPECT_EQ(msdf->image.bytes.owners(), 1) << "glyph " << glyph;
                }
            }
            EXPECT_EQ(entries_with_images, outline == Outline::Null ? std::size_t{KEYS} : 0U);
            // Every outline and image that lost its race is released; the winners' are held once.
            EXPECT_EQ(paths_held_by_cache(), entries_with_paths);
            // At least, not exactly: two threads may both make an outline for one key, and the
            // loser's stays listed with only the test's reference.
            EXPECT_GE(engine.paths.size(), entries_with_paths);
            EXPECT_EQ(images_held_by_cache(), entries_with_images);
            EXPECT_GE(engine.images.size(), entries_with_images);
        }
        EXPECT_EQ(paths_held_by_cache(), 0U);
        EXPECT_EQ(images_held_by_cache(), 0U);
        EXPECT_EQ(reference_count(font), before);
        // Clears the outlines of the first pass before the second one counts its own.
        engine.release_paths();
    }
}

// A Type 3 font has no outline: its glyphs, a filled square and an image mask, are drawn by the
// engine and kept as fallback images painted in the fill colour.
TEST(GlyphCacheType3, GlyphsBecomeFallbackImages) {
    // The d1 operator declares a glyph that is only a shape, with no colour of its own, which is
    // why a mask is expected. The square is 550 units wide, or 0.55 of the font size through the
    // 0.001 font matrix.
    const std::string glyph_procedure = "1000 0 0 0 750 750 d1 100 100 550 550 re f";
    const std::string mask_procedure =
        "1000 0 0 0 750 750 d1 q 500 0 0 500 100 100 cm BI /W 2 /H 2 /IM true /BPC 1 /F /AHx ID 40 80> EI Q";
    // The codes of A and B are 65 and 66, which the font's Differences array maps to /square and
    // /imask.
    const std::string content = "BT /F1 24 Tf 10 15 Td (AB) Tj ET";
    // The document has no cross-reference table, so the engine has to find the objects by
    // scanning. The stream lengths are formatted from the strings themselves and stay right when a
    // procedure is edited.
    const std::string pdf =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50]"
        " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >> endobj\n" +
        fmt::format("4 0 obj << /Length {} >> stream\n{}\nendstream endobj\n", content.size(), content) +
        "5 0 obj << /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /CharProcs << /square 6 0 R /imask 7 0 R >>"
        " /Encoding << /Type /Encoding /Differences [65 /square /imask] >>"
        " /FirstChar 65 /LastChar 66 /Widths [1000 1000] >> endobj\n" +
        fmt::format("6 0 obj << /Length {} >> stream\n{}\nendstream endobj\n", glyph_procedure.size(),
                    glyph_procedure) +
        fmt::format("7 0 obj << /Length {} >> stream\n{}\nendstream endobj\n", mask_procedure.size(),
                    mask_procedure) +
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    auto document = mupdf::open_document_from_memory(std::as_bytes(std::span(pdf)), "application/pdf");
    ASSERT_TRUE(document);
    auto page = mupdf::load_page(*document, 0);
    ASSERT_TRUE(page);
    fz_context* ctx = mupdf::thread_context();
    // Text extraction is used only to reach the loaded font, which each extracted character points
    // to.
    fz_stext_page* text = fz_new_stext_page_from_page(ctx, page->get(), nullptr);
    ASSERT_NE(text->first_block, nullptr);
    // The text page owns the reference behind this pointer and is dropped on the next line, so the
    // test takes its own first.
    fz_font* font = fz_keep_font(ctx, text->first_block->u.t.first_line->first_char->font);
    fz_drop_stext_page(ctx, text);
    {
        GlyphCache cache(32);
        // For this font the character codes themselves are passed as glyph numbers.
        for (const std::int32_t glyph : {65, 66}) {
            SCOPED_TRACE(glyph);
            testing::LogCapture log({GLYPH_CACHE_TARGET});
            cache_glyph(cache, font, glyph, GlyphMetrics{});
            EXPECT_EQ(log.lines(), std::vector<std::string>{
                                       " WARN Failed to outline glyph, using fallback image instead: Error -2: "
                                       "glyph outline is null"});
            auto entry = find_cached_glyph(cache, font_identity(font), static_cast<std::uint32_t>(glyph));
            ASSERT_TRUE(entry);
            const auto& fallback = std::get<glyph_entry::FallbackImage>(*entry);
            ASSERT_NE(fallback.image.get(), nullptr);
            EXPECT_GT(fallback.transform[0], 0.0f);
            EXPECT_GT(fallback.transform[3], 0.0f);
            EXPECT_TRUE(fallback.is_mask) << "a d1 glyph is painted in the fill colour";
            EXPECT_EQ(fallback.color_params, 5);
            // The engine drew the glyph: some of its coverage is set.
            ErrorRecord* error = nullptr;
            fz_pixmap* pixmap = guarded_image_pixmap(ctx, fallback.image.get(), &error);
            ASSERT_NE(pixmap, nullptr);
            // The stride is the full length of a row in bytes, so the product covers the whole
            // sample buffer.
            const std::size_t bytes = static_cast<std::size_t>(pixmap->stride) * static_cast<std::size_t>(pixmap->h);
            EXPECT_TRUE(std::any_of(pixmap->samples, pixmap->samples + bytes, [](unsigned char b) { return b != 0; }));
            fz_drop_pixmap(ctx, pixmap);
        }
    }
    // Gives back the reference taken from the text page, after the cache has gone out of scope.
    fz_drop_font(ctx, font);
}

}  // namespace
}  // namespace qx::core::page_assets
