#include "capture/batch_recorder.hpp"

#include "library_objects.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace qx::core::capture {
namespace {

using testing::LibraryObjects;
using testing::make_image;

struct Handed {
    std::uint64_t page;
    std::uint64_t batch_index;
    std::size_t commands;
    std::uint32_t command_index;  // the batch's initial counters
    std::uint32_t depth_order;
    bool operator==(const Handed&) const = default;
};

// A recorder over a load of `pages` pages whose job spawner keeps every batch handed over.
struct Recording {
    explicit Recording(std::size_t pages = 2)
        : load(std::make_shared<LoadContext>()),
          progress(make_page_progress(pages)),
          recorder(load, progress, pages, [this](std::uint64_t page, CaptureBatch batch) {
              handed.push_back({page, batch.batch_index, batch.commands.size(), batch.command_index, batch.depth_order});
              batches.push_back(std::move(batch));
          }) {}

    // What a drawing callback does: one command, then the capacity check.
    void record_fill() {
        recorder.state.command_index += 1;
        recorder.batch.commands.emplace_back(command::FillPath{});
        check_capacity(recorder);
    }

    // What the load job does around a page's run.
    void run_page(std::uint64_t page, std::size_t fills) {
        begin_page(recorder, page, 0);
        for (std::size_t i = 0; i < fills; ++i) record_fill();
        flush_capture_batch(recorder);
    }

    std::shared_ptr<LoadContext> load;
    PageProgressArray progress;
    std::vector<Handed> handed;
    std::vector<CaptureBatch> batches;
    BatchRecorder recorder;
};

// Commands coalesce into batches of 16, 32, ... 512; the capacity carries over to the next page
// while the batch counter and the DrawState counters start again.
TEST(FlushCaptureBatch, CoalescesCommandsIntoDoublingBatchesKeptAcrossPages) {
    const struct {
        const char* name;
        std::vector<std::size_t> fills;  // per page
        std::vector<Handed> handed;
        std::uint64_t capacity;
        std::vector<std::uint64_t> jobs;  // per page
    } cases[] = {
        {"nothing recorded", {0}, {}, 32, {0}},
        {"the 16th command hands over at once", {16}, {{0, 0, 16, 0, 1}}, 64, {1}},
        {"the 17th starts a batch of 32", {17}, {{0, 0, 16, 0, 1}, {0, 1, 1, 16, 1}}, 64, {2}},
        {"two pages",
         {20, 70},
         {{0, 0, 16, 0, 1}, {0, 1, 4, 16, 1}, {1, 0, 64, 0, 1}, {1, 1, 6, 64, 1}},
         256,
         {2, 2}},
        {"at most 512",
         {16 + 32 + 64 + 128 + 256 + 512 + 512 + 1},
         {{0, 0, 16, 0, 1},
          {0, 1, 32, 16, 1},
          {0, 2, 64, 48, 1},
          {0, 3, 128, 112, 1},
          {0, 4, 256, 240, 1},
          {0, 5, 512, 496, 1},
          {0, 6, 512, 1008, 1},
          {0, 7, 1, 1520, 1}},
         512,
         {8}},
    };
    for (const auto& c : cases) {
        Recording rec(c.fills.size());
        for (std::size_t page = 0; page < c.fills.size(); ++page) {
            rec.run_page(page, c.fills[page]);
            EXPECT_EQ(rec.recorder.state.batch_index, c.jobs[page]) << c.name << ", page " << page;
            EXPECT_EQ(rec.progress[page].tessellation_started.load(), c.jobs[page]) << c.name << ", page " << page;
        }
        EXPECT_EQ(rec.handed, c.handed) << c.name;
        EXPECT_EQ(rec.recorder.capacity, c.capacity) << c.name;
        EXPECT_TRUE(rec.recorder.batch.commands.empty()) << c.name;
    }
}

// Jobs give their batches back after the replay; later batches are made from them.
TEST(FlushCaptureBatch, BatchesComeBackFromThePool) {
    Recording rec(1);
    // Each batch given back is marked by the capacity of its path words, which reuse keeps.
    std::vector<std::size_t> marks;
    rec.recorder.spawn = [&](std::uint64_t, CaptureBatch batch) {
        marks.push_back(batch.path_words.capacity());
        batch.path_words.reserve(1000 + marks.size());
        rec.load->batch_pool.give_back(std::move(batch));
    };
    rec.run_page(0, 16 + 32 + 64 + 128);
    // The next batch is made before the job gets the previous one: the third batch is the first.
    EXPECT_EQ(marks, (std::vector<std::size_t>{0, 0, 1001, 1002}));
    EXPECT_EQ(rec.load->batch_pool.size(), 1U);
}

TEST(FlushCaptureBatch, PageIndexOutsideTheProgressListStopsTheProgram) {
    Recording rec(1);
    begin_page(rec.recorder, 1, 0);
    rec.recorder.batch.commands.emplace_back(command::EndGroup{});
    EXPECT_NE(core::testing::panic_message([&] { flush_capture_batch(rec.recorder); }), "");
}

TEST(ImageByteSize, CountsWholeBytesInSaturatingSixtyFourBits) {
    constexpr int MAX = std::numeric_limits<int>::max();
    const struct {
        int w, h, n, bpc;
        std::uint64_t bytes;
    } cases[] = {
        {500, 400, 3, 8, 600'000},
        {100'000, 100'000, 1, 1, 0},  // fewer than 8 bits per component
        {10, 10, 4, 16, 800},
        {-5, 10, 3, 8, 0},
        {MAX, MAX, 4, 8, 18'446'744'056'529'682'436ULL},  // fits 64 bits exactly
        {MAX, MAX, 255, 16, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(image_byte_size(c.w, c.h, c.n, c.bpc), c.bytes) << c.w << "x" << c.h;
}

// The image budget: an image that would take the batch past 1 MiB is recorded into the next
// batch, but the first image of a batch is always taken.
TEST(RecordImage, FlushesBeforeAnImageOverTheBudget) {
    constexpr int MAX = std::numeric_limits<int>::max();
    struct Size {
        int w, h, n, bpc;
    };
    const struct {
        const char* name;
        std::vector<Size> images;
        std::vector<std::size_t> handed;  // commands of the batches handed over
        std::uint64_t pending;
    } cases[] = {
        {"two images of 600,000 bytes", {{500, 400, 3, 8}, {500, 400, 3, 8}}, {1}, 600'000},
        {"exactly the budget", {{500, 400, 3, 8}, {448'576, 1, 1, 8}}, {}, 1'048'576},
        {"a 1-bit mask counts nothing", {{500, 400, 3, 8}, {100'000, 100'000, 1, 1}}, {}, 600'000},
        {"a large first image is taken", {{2000, 2000, 4, 8}, {1, 1, 3, 8}}, {1}, 3},
        {"a crafted size saturates", {{MAX, MAX, 255, 16}, {1, 1, 3, 8}}, {1}, 3},
    };
    for (const auto& c : cases) {
        Recording rec(1);
        begin_page(rec.recorder, 0, 0);
        std::vector<fz_image*> images;
        for (const Size& s : c.images) {
            images.push_back(make_image(s.w, s.h, s.n, s.bpc));
            record_image(rec.recorder, images.back(), 0x102030, 0.5F, 0, 0b10101, Matrix{});
        }
        std::vector<std::size_t> handed;
        for (const Handed& h : rec.handed) handed.push_back(h.commands);
        EXPECT_EQ(handed, c.handed) << c.name;
        EXPECT_EQ(rec.recorder.pending_image_bytes, c.pending) << c.name;
        for (fz_image* image : images) {
            EXPECT_EQ(testing::refs(image), 2) << c.name;  // the creator's and the command's
            fz_drop_image(mupdf::thread_context(), image);
        }
    }
}

TEST(RecordImage, TakesTwoDepthOrdersAndOneCommandIndex) {
    LibraryObjects objects;
    Recording rec(1);
    begin_page(rec.recorder, 0, 0);
    const Matrix matrix{2, 0, 0, 3, 4, 5};
    record_image(rec.recorder, objects.image, 0x102030, 0.5F, 1, 0, matrix);
    EXPECT_EQ(rec.recorder.state.depth_order, 3U);
    EXPECT_EQ(rec.recorder.state.command_index, 1U);
    ASSERT_EQ(rec.recorder.batch.commands.size(), 1U);
    const auto* image = std::get_if<command::Image>(&rec.recorder.batch.commands[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image, objects.image);
    EXPECT_EQ(image->color, (std::array<std::uint8_t, 3>{0x10, 0x20, 0x30}));
    EXPECT_EQ(image->alpha, 0.5F);
    EXPECT_EQ(image->is_mask, 1);
    EXPECT_EQ(image->matrix.d, 3.0F);
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{0, 0, 0, 1}));
    rec.recorder.batch.clear();
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{}));
}

// A clip pushed before a batch's first command becomes one of its initial clips, a later one a
// PushClip; the next batch starts with the whole clip stack.
TEST(PushClip, ClipsBeforeTheFirstCommandAreInitialClips) {
    LibraryObjects objects;
    {
        Recording rec(1);
        begin_page(rec.recorder, 0, 0);
        push_clip(rec.recorder, clone_clip_entry({.path = objects.path, .kind = ClipKind::Path}));
        rec.record_fill();
        push_clip(rec.recorder, clone_clip_entry({.text = objects.text, .kind = ClipKind::Text}));
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{2, 2, 0, 0}));  // the clip stack and the batch

        const CaptureBatch& batch = rec.recorder.batch;
        ASSERT_EQ(batch.initial_clips.size(), 1U);
        EXPECT_EQ(batch.initial_clips[0].kind, ClipKind::Path);
        ASSERT_EQ(batch.commands.size(), 2U);
        EXPECT_EQ(command_kind(batch.commands[1]), 4U);
        EXPECT_EQ(rec.recorder.state.clip_stack.size(), 2U);

        flush_capture_batch(rec.recorder);
        const CaptureBatch& next = rec.recorder.batch;
        ASSERT_EQ(next.initial_clips.size(), 2U);
        EXPECT_EQ(next.initial_clips[0].kind, ClipKind::Path);
        EXPECT_EQ(next.initial_clips[1].kind, ClipKind::Text);
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{3, 3, 0, 0}));

        begin_page(rec.recorder, 0, 0);  // a new page drops the clip stack and the initial clips
        EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{1, 1, 0, 0}));  // the handed batch's
    }
    EXPECT_EQ(objects.extra_refs(), (std::array<int, 4>{}));
}

}  // namespace
}  // namespace qx::core::capture
