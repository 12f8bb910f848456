/*
 * Checks how capture batches are made, reused, cloned and filled, mostly by counting references
 * and list capacities. A BatchState is moved into new_capture_batch, which takes a batch from the
 * BatchPool when one is waiting, and a finished batch goes back through give_back. Ownership is
 * read from extra_refs(), whose four numbers are the references on the path, text, stroke and
 * image beyond those LibraryObjects itself holds. All zeros after a scope closes means that the
 * states and batches in it released everything they had taken.
 */
#include "capture/batch_pool.hpp"

#include "library_objects.hpp"

#include <gtest/gtest.h>

#include <array>

namespace qx::core::capture {
namespace {

using testing::LibraryObjects;

// The index serves as a tag: the pool test uses it to tell which of two otherwise equal batches it
// got back.
BatchState state_with_index(std::uint64_t batch_index) {
    BatchState state;
    state.batch_index = batch_index;
    return state;
}

TEST(NewCaptureBatch, NewBatchHasRoomForTheCapacityAndTheGivenState) {
    LibraryObjects objects;
    BatchPool pool;
    // Each batch is destroyed at the end of its pass and not given back, so the pool stays empty
    // and every capacity is met by a new list. A reused list could be larger, and the exact
    // comparison below would fail.
    for (const std::uint64_t capacity : {0U, 16U, 512U}) {
        BatchState state;
        state.group_stack = {7, 9};
        // The clone takes the only extra image reference. Moving the state into the batch must
        // hand that reference over, so the count stays at 1.
        state.clip_stack.push_back(clone_clip_entry({.image = objects.image, .kind = ClipKind::ImageMask}));
        state.batch_index = 3;
        state.command_index = 40;
        state.color = {0.25F, 0.5F, 0.75F, 1.0F};
        state.layer = 2;
        state.depth_order = 81;

        const CaptureBatch batch = new_capture_batch(pool, std::move(state), capacity);
        EXPECT_EQ(batch.commands.capacity(), capacity);
        EXPECT_TRUE(batch.commands.empty());
        EXPECT_TRUE(batch.path_words.empty());
        EXPECT_EQ(batch.group_stack, (std::vector<std::uint64_t>{7, 9}));
        ASSERT_EQ(batch.initial_clips.size(), 1U);
        EXPECT_EQ(batch.initial_clips[0].image, objects.image);
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{0, 0, 0, 1}));  // moved, not cloned
        EXPECT_EQ(batch.batch_index, 3U);
        EXPECT_EQ(batch.command_index, 40U);
        EXPECT_EQ(batch.color, (std::array<float, 4>{0.25F, 0.5F, 0.75F, 1.0F}));
        EXPECT_EQ(batch.layer, 2U);
        EXPECT_EQ(batch.depth_order, 81U);
    }
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{}));
}

// A batch from the pool drops its old clips and commands but keeps its list memory, however small
// the requested capacity; the pool gives back the last batch first.
TEST(NewCaptureBatch, ReusesPooledBatchesLastInFirstOut) {
    // Declared first so that it is destroyed last, after the pool and batches that hold references
    // to its objects.
    LibraryObjects objects;
    BatchPool pool;
    fz_context* ctx = mupdf::thread_context();
    std::array<CaptureBatch, 2> made{new_capture_batch(pool, state_with_index(1), 600),
                                     new_capture_batch(pool, state_with_index(2), 600)};
    for (CaptureBatch& batch : made) {
        batch.initial_clips.push_back(clone_clip_entry({.text = objects.text, .kind = ClipKind::Text}));
        // Each command owns a reference of its own, so one batch holds 600 on the image and both
        // hold 1200, besides one text reference each for the clips.
        for (int i = 0; i < 600; ++i) batch.commands.emplace_back(command::Image{.image = fz_keep_image(ctx, objects.image)});
        batch.path_words.assign(100, 0);
        pool.give_back(std::move(batch));
    }
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{0, 2, 0, 1200}));  // the pool holds them

    // Batch 2 was given back last, so it is the one reused. Its text reference and 600 image
    // references go at once, leaving 1 and 600 for the batch still in the pool.
    const CaptureBatch second = new_capture_batch(pool, state_with_index(5), 16);
    EXPECT_EQ(pool.size(), 1U);
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{0, 1, 0, 600}));
    EXPECT_GE(second.commands.capacity(), 600U);
    EXPECT_GE(second.path_words.capacity(), 100U);
    EXPECT_TRUE(second.commands.empty());
    EXPECT_TRUE(second.path_words.empty());
    EXPECT_TRUE(second.initial_clips.empty());
    EXPECT_EQ(second.batch_index, 5U);

    // Taking straight from the pool returns the batch with its old index 1; the second take below
    // finds the pool empty and gives no value.
    const std::optional<CaptureBatch> first = pool.take();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->batch_index, 1U);
    EXPECT_FALSE(pool.take().has_value());
}

TEST(CloneBatchState, ClonesEveryClipAndCopiesTheRest) {
    LibraryObjects objects;
    {
        BatchState state;
        state.group_stack = {1};
        state.clip_stack.push_back(clone_clip_entry({.path = objects.path, .kind = ClipKind::Path}));
        state.clip_stack.push_back(
            clone_clip_entry({.path = objects.path, .stroke = objects.stroke, .kind = ClipKind::StrokePath}));
        state.command_index = 12;
        state.depth_order = 30;
        const BatchState copy = clone_batch_state(state);
        // State and copy are both alive here. Two clips name the path and one names the stroke, so
        // twice that gives 4 and 2.
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{4, 0, 2, 0}));
        EXPECT_EQ(copy.group_stack, state.group_stack);
        ASSERT_EQ(copy.clip_stack.size(), 2U);
        EXPECT_EQ(copy.clip_stack[1].kind, ClipKind::StrokePath);
        EXPECT_EQ(copy.command_index, 12U);
        EXPECT_EQ(copy.depth_order, 30U);
    }
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{}));
}

// Packed paths follow each other in whole words; each holds the flat header (packed byte 1).
TEST(AppendPackedPath, PacksPathsIntoWholeWordsOneAfterAnother) {
    LibraryObjects objects;
    BatchPool pool;
    CaptureBatch batch = new_capture_batch(pool, BatchState{}, 0);
    // Rounds the size in bytes up to 64-bit words: 20 bytes would give (20 + 7) / 8 = 3 words.
    const std::uint64_t words = (path_packed_size(objects.path) + 7) / 8;

    const auto first = append_packed_path(batch, objects.path);
    const auto second = append_packed_path(batch, objects.path);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*first, 0U);
    EXPECT_EQ(*second, words);
    EXPECT_EQ(batch.path_words.size(), 2 * words);
    for (const std::uint64_t offset : {*first, *second}) {
        // Offsets count 64-bit words, so the offset is added before the cast to bytes; added
        // afterwards, it would point eight times too near.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(batch.path_words.data() + offset);
        EXPECT_EQ(bytes[4], 1);  // FZ_PATH_PACKED_FLAT
    }
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{}));  // no reference on the library path
}

}  // namespace
}  // namespace qx::core::capture
