// The tessellation job and the page-finished job: whichever completes a page hands it on once, a
// failing replay still counts, and many pages on many threads each complete exactly once.
#include "replay_fixture.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace qx::core::tessellation::testing {
namespace {

// A batch that fills one square.
CaptureBatch square_batch(std::uint64_t batch_index) {
    // The local reference to the path is dropped as soon as the fill is recorded, so the batch
    // must not depend on it. The index has to be set before take() hands the batch out.
    fz_path* square = rect_path(10, 10, 20, 20);
    BatchBuilder b;
    b.fill(square);
    fz_drop_path(ctx(), square);
    b.batch.batch_index = batch_index;
    return b.take();
}

// The page-finished job carries the number of jobs to wait for, so a page is complete only when
// that number is known and as many jobs are done. With steps -1, 0, 1 the total of 2 is known at
// once, and the second job completes the page at step 2.
TEST(TessellationJob, CompletesEachPageOnceWhateverTheOrder) {
    struct Case {
        const char* name;
        std::vector<int> steps;  // a job of batch i, or -1: the page-finished job
        std::uint64_t jobs;
        // Counted from zero, as the loop below counts its steps.
        std::size_t completed_after_step;  // the step after which the page is complete
    };
    const std::vector<Case> cases = {
        {"jobs before the page-finished job", {0, 1, -1}, 2, 2},
        {"page-finished job first", {-1, 0, 1}, 2, 2},
        {"between the jobs", {0, -1, 1}, 2, 2},
        {"a page without batches", {-1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run;
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            if (c.steps[step] < 0) {
                run.finish(2, c.jobs);
            } else {
                run.job(2, square_batch(static_cast<std::uint64_t>(c.steps[step])));
            }
            // Checking after every step catches a page handed on too early as well as one handed
            // on twice; a single check at the end would miss the early one.
            EXPECT_EQ(run.completed.size(), step >= c.completed_after_step ? 1U : 0U) << "after step " << step;
        }
        ASSERT_EQ(run.completed.size(), 1U);
        const PageTessellationOutput& page = run.completed[0];
        EXPECT_EQ(page.page_index, 2U);
        EXPECT_EQ(page.solid.size(), c.jobs + 1) << "one fill per job and the page quad";
        // A completed page must leave no entry behind in the shared outputs.
        EXPECT_EQ(run.shared->outputs.size(), 0U);
        EXPECT_EQ(run.shared->progress[2].tessellation_done.load(), c.jobs);
        EXPECT_EQ(run.shared->load->batch_pool.size(), c.jobs) << "every batch goes back to the pool";
    }
}

// With zero jobs expected, the page-finished job completes the page by itself, which leaves the
// quad as the sole solid item.
TEST(TessellationJob, PageQuadIsWhiteAtTheLowestDepth) {
    JobRun run;
    run.finish(1, 0);
    ASSERT_EQ(run.completed.size(), 1U);
    ASSERT_EQ(run.completed[0].solid.size(), 1U);
    const OpaqueGeometry& quad = run.completed[0].solid[0];
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(quad.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(quad.order, 1U);
    ASSERT_EQ(quad.vertices.size(), 4U);
    const std::array<std::array<float, 2>, 4> corners{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(quad.vertices[i].x, corners[i][0]);
        EXPECT_EQ(quad.vertices[i].y, corners[i][1]);
        EXPECT_EQ(quad.vertices[i].blend_mode_z, 1U);
        EXPECT_EQ(quad.vertices[i].color, 0xFFFFFFFFU);
    }
}

TEST(TessellationJob, FailingReplayIsLoggedAndItsPageStillCompletes) {
    JobRun run;
    // The batch starts with a valid square, and the bad command follows it. Two solids at the end,
    // not three, show that a failed batch contributes nothing, not even its good fill.
    CaptureBatch broken = square_batch(1);
    broken.commands.emplace_back(command::FillPath{{}, 1'000'000, 0});  // past the path words
    core::testing::LogCapture log({TESSELLATION_TARGET});
    run.job(3, square_batch(0));
    run.job(3, std::move(broken));
    run.finish(3, 2);
    ASSERT_EQ(run.completed.size(), 1U);
    EXPECT_EQ(run.completed[0].solid.size(), 2U) << "the other batch's fill and the page quad";
    // The tag names the page and then the batch index: page 3, batch 1.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR <p.3:1> TessellationJob panicked"});
    EXPECT_EQ(run.shared->progress[3].tessellation_done.load(), 2U);
}

TEST(TessellationJob, CancelledLoadLeavesItsPagesIncomplete) {
    JobRun run;
    run.job(0, square_batch(0));
    // Without the abort, this page would complete in the next call, since its one expected job is
    // already done.
    run.shared->abort->request_abort();
    run.finish(0, 1);
    EXPECT_TRUE(run.completed.empty());
}

// Pages with random batch counts, their jobs and page-finished jobs spread over 8 threads in a
// random order: every page completes exactly once, with all of its batches. Each batch also draws
// two glyphs, so that the jobs meet in the glyph cache.
TEST(TessellationJob, ManyPagesOnManyThreadsCompleteExactlyOnce) {
    constexpr std::uint64_t PAGES = 200;
    JobRun run({}, page_assets::GUARDED_GLYPH_CALLS, PAGES);
    fz_font* font = helvetica();
    fz_text* text = make_text(font, 12, {{glyph_of(font, 'a'), 'a', 30, 30}, {glyph_of(font, 'b'), 'b', 40, 30}});
    // The fixed seed repeats the same batch counts on each run; how the threads interleave still
    // varies.
    std::mt19937 random(21);
    struct Task {
        std::uint64_t page;
        int batch;  // -1: the page-finished job
        std::uint64_t jobs;
    };
    std::vector<Task> tasks;
    for (std::uint64_t page = 0; page < PAGES; ++page) {
        // A page gets 0 to 4 batches, so some may be completed by their page-finished job alone.
        const std::uint64_t jobs = random() % 5;
        for (std::uint64_t b = 0; b < jobs; ++b) tasks.push_back({page, static_cast<int>(b), jobs});
        tasks.push_back({page, -1, jobs});
    }
    // The shuffle has to come before the batches are built, because batches[i] belongs to
    // tasks[i]. Page-finished tasks get an empty batch to keep the two lists in step.
    std::shuffle(tasks.begin(), tasks.end(), random);
    std::vector<CaptureBatch> batches;
    for (const Task& t : tasks) {
        CaptureBatch batch = t.batch < 0 ? CaptureBatch{} : square_batch(std::uint64_t(t.batch));
        // Each command takes its own reference to the text, so the local one can be dropped before
        // the threads start.
        if (t.batch >= 0) batch.commands.emplace_back(command::FillText{{}, fz_keep_text(ctx(), text), 1});
        batches.push_back(std::move(batch));
    }
    fz_drop_text(ctx(), text);
    fz_drop_font(ctx(), font);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Each index goes to exactly one thread, so moving batches[i] out needs no lock. Every
            // thread overshoots once before it stops, which leaves the counter at tasks.size() +
            // 8.
            for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();) {
                if (tasks[i].batch < 0) {
                    run.finish(tasks[i].page, tasks[i].jobs);
                } else {
                    run.job(tasks[i].page, std::move(batches[i]));
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(run.completed.size(), PAGES);
    // The size check alone would pass if one page came twice and another not at all. Here they
    // count 2 and 0, and neither is the 1 that is looked for.
    std::vector<int> seen(PAGES, 0);
    for (const PageTessellationOutput& page : run.completed) {
        seen[page.page_index] += 1;
        // A page with 3 batches has 4 solids (3 squares and the page quad), 6 glyphs and 3 text
        // entries.
        EXPECT_EQ(page.solid.size(), page.done + 1);
        EXPECT_EQ(page.glyphs.size(), 2 * page.done);
        EXPECT_EQ(page.text.size(), page.done);
        EXPECT_EQ(page.done, page.expected);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(PAGES));
    EXPECT_EQ(run.shared->outputs.size(), 0U);
}

}  // namespace
}  // namespace qx::core::tessellation::testing
