// The library changes: flat packing of any path, atomic reference counts, the path pool, and the
// content interpreter's use of the pool.
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/errors.hpp"
#include "qx_mupdf/guarded_calls.h"
#include "ref_count.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qx::mupdf {
namespace {

// A path built with the library; released at the end of the test.
struct OwnedPath {
    fz_path* path = fz_new_path(thread_context());
    // Gives up the one reference the new path started with, so a test that keeps the path
    // elsewhere must drop that extra reference itself.
    ~OwnedPath() { path_drop_atomic(thread_context(), path); }
};

using test_support::read_refs;

// Segments of a walked path as text ("M1,2 L3,4 C... Z"), to compare two paths.
std::string walk_to_text(const fz_path* path)
{
    // Built once and shared by all calls. Callbacks not set here stay null, and the library then
    // expresses rectangles and short curve forms through these four, so the text does not depend
    // on which command was stored.
    static const fz_path_walker walker = [] {
        fz_path_walker w{};
        w.moveto = [](fz_context*, void* arg, float x, float y) {
            *static_cast<std::string*>(arg) += "M" + std::to_string(x) + "," + std::to_string(y) + " ";
        };
        w.lineto = [](fz_context*, void* arg, float x, float y) {
            *static_cast<std::string*>(arg) += "L" + std::to_string(x) + "," + std::to_string(y) + " ";
        };
        // Only the end point goes into the text; the two control points are ignored.
        w.curveto = [](fz_context*, void* arg, float, float, float, float, float x, float y) {
            *static_cast<std::string*>(arg) += "C" + std::to_string(x) + "," + std::to_string(y) + " ";
        };
        w.closepath = [](fz_context*, void* arg) { *static_cast<std::string*>(arg) += "Z "; };
        return w;
    }();
    std::string text;
    ErrorRecord* error = nullptr;
    guarded_path_walk(thread_context(), path, &walker, &text, &error);
    EXPECT_EQ(error, nullptr);
    return text;
}

TEST(FlatPacking, SizesAndHeader)
{
    fz_context* ctx = thread_context();
    struct Case {
        const char* name;
        int lines;  // a move, then this many lines
        bool close;
        std::size_t size;
    };
    // A flat path takes 16 header bytes, 4 per coordinate and 1 per command. The triangle has 3
    // points, so 16 + 24 + 3 = 43: closing adds no byte, as it is folded into the last line
    // command. The last case has 150 points, so 16 + 1200 + 150 = 1366.
    const Case cases[] = {
        {"empty", -1, false, 16},
        {"one move", 0, false, 16 + 8 + 1},
        {"closed triangle", 2, true, 16 + 24 + 3},
        // 150 commands and 300 coordinates: the library's own packing would go open.
        {"300 coordinates, 150 commands", 149, false, 1366},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedPath p;
        // With -1 lines the loop body never runs and the path stays empty; with 0 it makes just
        // the opening move.
        for (int i = 0; i <= c.lines; ++i) {
            if (i == 0)
                fz_moveto(ctx, p.path, 0, 0);
            else
                fz_lineto(ctx, p.path, static_cast<float>(i), static_cast<float>(3 * i + 1));  // never H or I
        }
        if (c.close)
            fz_closepath(ctx, p.path);
        ASSERT_EQ(path_packed_size(p.path), c.size);
        // A null buffer with no capacity only asks for the size; nothing is written.
        ASSERT_EQ(path_pack_flat(ctx, nullptr, 0, p.path), c.size);

        // Eight spare bytes follow the packed size, and the fill pattern makes a write past the
        // end or into the padding visible.
        std::vector<std::uint8_t> buffer(c.size + 8, 0xAB);
        ASSERT_EQ(path_pack_flat(ctx, buffer.data(), c.size, p.path), c.size);
        // The header keeps the number of coordinates at offset 8 and of command bytes at offset
        // 12; memcpy reads them without treating the byte buffer as integers.
        std::int32_t coord_len, cmd_len;
        std::memcpy(&coord_len, &buffer[8], 4);
        std::memcpy(&cmd_len, &buffer[12], 4);
        EXPECT_EQ(read_refs(buffer.data()), 1);
        EXPECT_EQ(buffer[4], 1);  // flat-packed
        EXPECT_EQ(buffer[5], 0xAB) << "padding is not written";
        EXPECT_EQ(16 + 4 * coord_len + cmd_len, static_cast<std::int32_t>(c.size));
        EXPECT_EQ(buffer[c.size], 0xAB) << "nothing after the last command byte";

        const auto* flat = reinterpret_cast<const fz_path*>(buffer.data());
        EXPECT_EQ(walk_to_text(flat), walk_to_text(p.path));
        EXPECT_EQ(path_packed_size(flat), c.size);
    }
}

TEST(FlatPacking, RepackingAFlatPathChecksTheBufferSize)
{
    fz_context* ctx = thread_context();
    OwnedPath p;
    fz_moveto(ctx, p.path, 1, 2);
    fz_curveto(ctx, p.path, 3, 4, 5, 6, 7, 8);
    fz_rectto(ctx, p.path, 0, 0, 10, 10);
    const std::size_t size = path_packed_size(p.path);
    std::vector<std::uint8_t> flat(size);
    path_pack_flat(ctx, flat.data(), size, p.path);
    const auto* flat_path = reinterpret_cast<const fz_path*>(flat.data());

    // Starts zeroed like the first buffer, so the padding bytes that packing leaves alone compare
    // equal in the whole-buffer check at the end.
    std::vector<std::uint8_t> copy(size);
    ErrorRecord* error = nullptr;
    // One byte short is enough to be refused: the result is 0 and the record carries the reason.
    EXPECT_EQ(guarded_path_pack_flat(ctx, copy.data(), size - 1, flat_path, &error), 0u);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error_from_record(error), (MuPdfError{2, "Can't pack a path that small!"}));

    error = nullptr;
    EXPECT_EQ(guarded_path_pack_flat(ctx, copy.data(), size, flat_path, &error), size);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(copy, flat);
}

TEST(FlatPacking, DroppingAFlatPathFreesNothing)
{
    fz_context* ctx = thread_context();
    OwnedPath p;
    fz_moveto(ctx, p.path, 1, 2);
    std::vector<std::uint8_t> flat(path_packed_size(p.path));
    path_pack_flat(ctx, flat.data(), flat.size(), p.path);
    // The buffer is not the library's: freeing it would be caught by the allocator's header check
    // or the address sanitizer.
    path_drop_atomic(ctx, reinterpret_cast<fz_path*>(flat.data()));
    // The count still falls from 1 to 0, and reading it afterwards is valid because the vector
    // owns the bytes.
    EXPECT_EQ(read_refs(flat.data()), 0);
}

TEST(StrokeStates, KeepClonesOnlyStackStates)
{
    fz_context* ctx = thread_context();
    fz_stroke_state on_stack = fz_default_stroke_state;  // count -2
    on_stack.linewidth = 3;
    on_stack.dash_len = 2;
    on_stack.dash_list[0] = 4;
    on_stack.dash_list[1] = 5;
    // A negative count marks a state that cannot be shared by counting, so keep returns a counted
    // copy and leaves the original's count at -2.
    fz_stroke_state* clone = fz_keep_stroke_state(ctx, &on_stack);
    ASSERT_NE(clone, &on_stack);
    EXPECT_EQ(clone->refs, 1);
    EXPECT_EQ(clone->linewidth, 3);
    EXPECT_EQ(clone->dash_len, 2);
    EXPECT_EQ(clone->dash_list[1], 5);
    EXPECT_EQ(on_stack.refs, -2);

    // The copy is counted normally: keep returns the same pointer with count 2, hence the two
    // drops below.
    EXPECT_EQ(fz_keep_stroke_state(ctx, clone), clone);
    EXPECT_EQ(clone->refs, 2);
    fz_drop_stroke_state(ctx, clone);
    fz_drop_stroke_state(ctx, clone);
    EXPECT_EQ(fz_keep_stroke_state(ctx, nullptr), nullptr);
}

TEST(StrokeStates, UnshareCopiesOnlyWhenSharedOrTooSmall)
{
    fz_context* ctx = thread_context();
    fz_stroke_state* state = fz_new_stroke_state(ctx);
    EXPECT_EQ(fz_unshare_stroke_state(ctx, state), state) << "sole owner, room enough";

    fz_keep_stroke_state(ctx, state);
    // Two references exist here; the call gives up one and returns a copy with its own, so both
    // states need a drop.
    fz_stroke_state* unshared = fz_unshare_stroke_state(ctx, state);
    EXPECT_NE(unshared, state);
    EXPECT_EQ(unshared->refs, 1);
    EXPECT_EQ(state->refs, 1) << "the old state lost one reference";

    // A sole owner is still replaced when the dash array is too short. The call uses up the
    // reference to the old state, which is why only the longer one is dropped below.
    fz_stroke_state* longer = fz_unshare_stroke_state_with_dash_len(ctx, unshared, 40);
    EXPECT_NE(longer, unshared) << "needs room for 40 dash entries";
    float* dashes = longer->dash_list;
    std::memset(dashes, 0, 40 * sizeof(float));  // inside the allocation (address sanitizer)
    fz_drop_stroke_state(ctx, longer);
    fz_drop_stroke_state(ctx, state);
}

TEST(PathPool, GrowsOnlyWhenEveryPathIsHeld)
{
    fz_context* ctx = thread_context();
    PathPool* pool = path_pool_new(ctx, 4);
    ASSERT_EQ(pool->count, 4);
    ASSERT_EQ(pool->free_count, 4);

    std::vector<fz_path*> held;
    for (int i = 0; i < 4; ++i) {
        fz_path* path = path_pool_take(ctx, pool);
        EXPECT_EQ(read_refs(path), 1);
        fz_moveto(ctx, path, 1, 1);
        // The path now has two references, the pool's and this one; the second is what stops the
        // pool from reusing it.
        held.push_back(fz_keep_path(ctx, path));  // a device holds it
    }
    EXPECT_EQ(pool->count, 4);
    fz_path* fifth = path_pool_take(ctx, pool);
    // Four paths are added to the four held ones; one of the new paths is handed out at once,
    // which leaves 3 free.
    EXPECT_EQ(pool->count, 8) << "in use 4, target 8";
    EXPECT_EQ(pool->free_count, 3);
    for (fz_path* path : held)
        EXPECT_NE(fifth, path);

    // Each of these paths falls back to the pool's reference alone and can be handed out again.
    for (fz_path* path : held)
        fz_drop_path(ctx, path);
    // Drain the free stack, then every path but the last taken is reclaimed without growing.
    std::vector<fz_path*> taken{fifth};
    while (pool->free_count > 0)
        taken.push_back(path_pool_take(ctx, pool));
    fz_path* reused = path_pool_take(ctx, pool);
    EXPECT_EQ(pool->count, 8);
    // Every path held earlier began with a move to 1,1, so leftover segments would show up in this
    // text.
    EXPECT_EQ(walk_to_text(reused), "") << "a reused path comes back empty";
    path_pool_drop(ctx, pool);
}

TEST(PathPool, HeldPathOutlivesThePool)
{
    fz_context* ctx = thread_context();
    PathPool* pool = path_pool_new(ctx, 1);
    fz_path* path = path_pool_take(ctx, pool);
    fz_moveto(ctx, path, 1, 2);
    fz_lineto(ctx, path, 3, 4);
    // Stands for a holder outside the pool: the count goes to 2, and dropping the pool takes away
    // only its own reference.
    fz_keep_path(ctx, path);
    path_pool_drop(ctx, pool);
    EXPECT_EQ(read_refs(path), 1);
    EXPECT_EQ(walk_to_text(path), "M1.000000,2.000000 L3.000000,4.000000 ");
    fz_drop_path(ctx, path);  // frees it (checked by the address sanitizer)
}

}  // namespace
}  // namespace qx::mupdf
