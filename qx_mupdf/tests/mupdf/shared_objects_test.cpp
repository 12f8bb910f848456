// Library objects shared between threads and the content interpreter's path pool, seen from a
// device the way the capture device sees them.
#include "corpus_file.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/guarded_calls.h"
#include "ref_count.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace qx::mupdf {
namespace {

using test_support::read_refs;

// A device that sees every painted path; it may keep each one (as the capture device keeps clip
// paths) together with a flat copy made at paint time.
struct HoldingDevice {
    fz_device super;
    bool hold;
    std::vector<std::pair<fz_path*, std::vector<std::uint8_t>>>* held;
    std::vector<const fz_path*>* painted;  // one entry per painting (fill and stroke of one path: one)
};

void see_path(fz_context* ctx, fz_device* dev, const fz_path* path)
{
    auto* device = reinterpret_cast<HoldingDevice*>(dev);
    if (!device->painted->empty() && device->painted->back() == path)
        return;  // the stroke after the fill of the same path
    device->painted->push_back(path);
    if (!device->hold)
        return;
    std::vector<std::uint8_t> flat(path_packed_size(path));
    path_pack_flat(ctx, flat.data(), flat.size(), path);  // cannot fail: the buffer fits
    device->held->emplace_back(fz_keep_path(ctx, path), std::move(flat));
}

fz_device* new_holding_device(fz_context* ctx, bool hold, auto* held, auto* painted)
{
    auto* device = reinterpret_cast<HoldingDevice*>(fz_new_device_of_size(ctx, sizeof(HoldingDevice)));
    device->hold = hold;
    device->held = held;
    device->painted = painted;
    device->super.fill_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int,
                                 fz_matrix, fz_colorspace*, const float*, float,
                                 fz_color_params) { see_path(ctx, dev, path); };
    device->super.stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path,
                                   const fz_stroke_state*, fz_matrix, fz_colorspace*,
                                   const float*, float, fz_color_params) {
        see_path(ctx, dev, path);
    };
    return &device->super;
}

TEST(ContentInterpreter, ReusesPathsOnlyAfterDevicesReleaseThem)
{
    auto document = open_document(corpus_file("tiger.pdf"));
    ASSERT_TRUE(document);
    auto page = load_page(*document, 0);
    ASSERT_TRUE(page);
    fz_context* ctx = thread_context();

    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "device holds every path" : "device holds nothing");
        std::vector<std::pair<fz_path*, std::vector<std::uint8_t>>> held;
        std::vector<const fz_path*> painted;
        fz_device* device = new_holding_device(ctx, hold, &held, &painted);
        ErrorRecord* error = nullptr;
        guarded_page_run(ctx, page->get(), device, &fz_identity, nullptr, &error);
        ASSERT_EQ(error, nullptr);
        fz_close_device(ctx, device);
        fz_drop_device(ctx, device);

        const std::set<const fz_path*> distinct(painted.begin(), painted.end());
        EXPECT_GT(painted.size(), 250u);
        if (!hold) {
            EXPECT_LE(distinct.size(), 4u) << "hundreds of paths painted from a pool of 4";
            continue;
        }
        EXPECT_EQ(distinct.size(), painted.size()) << "no held path was handed out again";
        for (auto& [path, flat] : held) {
            EXPECT_EQ(read_refs(path), 1) << "the pool is gone; the device is the last holder";
            std::vector<std::uint8_t> now(path_packed_size(path));
            path_pack_flat(ctx, now.data(), now.size(), path);
            EXPECT_EQ(now, flat) << "a held path was changed after it was painted";
            fz_drop_path(ctx, path);
        }
    }
}

// Keeps and drops of one font, path, text and stroke state on 8 threads, each with its own
// context clone; the counts must come back exactly (run under ThreadSanitizer as well).
TEST(SharedObjects, KeepAndDropOnEightThreads)
{
    fz_context* ctx = thread_context();
    fz_font* font = fz_new_base14_font(ctx, "Helvetica");
    fz_path* path = fz_new_path(ctx);
    fz_moveto(ctx, path, 0, 0);
    fz_lineto(ctx, path, 1, 1);
    fz_text* text = fz_new_text(ctx);
    fz_show_glyph(ctx, text, font, fz_identity, 36, 'A', 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
    fz_stroke_state* stroke = fz_new_stroke_state(ctx);
    const int font_refs = read_refs(font);

    constexpr int THREADS = 8;
    constexpr int ROUNDS = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            fz_context* own = thread_context();
            for (int i = 0; i < ROUNDS; ++i) {
                fz_keep_font(own, font);
                fz_keep_path(own, path);
                fz_keep_text(own, text);
                fz_keep_stroke_state(own, stroke);
                fz_drop_stroke_state(own, stroke);
                fz_drop_text(own, text);
                fz_drop_path(own, path);
                fz_drop_font(own, font);
            }
            // Each thread leaves one reference of each for the last round below.
            fz_keep_path(own, path);
            fz_keep_text(own, text);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(read_refs(font), font_refs);
    EXPECT_EQ(read_refs(path), 1 + THREADS);
    EXPECT_EQ(read_refs(text), 1 + THREADS);
    EXPECT_EQ(read_refs(stroke), 1);

    // The last release may come from any thread; the text's release drops its font reference.
    threads.clear();
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            fz_context* own = thread_context();
            fz_drop_path(own, path);
            fz_drop_text(own, text);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(read_refs(path), 1);
    fz_drop_text(ctx, text);
    EXPECT_EQ(read_refs(font), font_refs - 1);
    fz_drop_path(ctx, path);
    fz_drop_stroke_state(ctx, stroke);
    fz_drop_font(ctx, font);
}

}  // namespace
}  // namespace qx::mupdf
