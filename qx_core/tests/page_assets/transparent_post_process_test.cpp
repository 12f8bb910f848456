// A page with transparent content left after the pass starts the transparent-mesh job as one more
// counted stage beside its opaque mesh jobs.

#include "page_assets/post_process.hpp"
#include "page_job_fixture.hpp"
#include "transparent_fixture.hpp"

#include <gtest/gtest.h>

namespace qx::core::page_assets {
namespace {

using namespace testing;

// Work is counted when it is planned and again when it is done, so both counters have to agree
// once the collected jobs have run.
TEST(TransparentPostProcess, TransparentContentStartsItsMeshJob) {
    struct Case {
        std::vector<RawTransparentItem> items;
        std::uint64_t expected;           // post_expected: the pass, the job, the opaque lists
        std::vector<std::size_t> kinds;   // messages of the jobs
    };
    // Positions of the alternatives in the channel's message variant, compared with index() below.
    // Reordering that variant means changing these numbers.
    constexpr std::size_t SOLID = 4, TRANSPARENT = 8;
    const std::vector<Case> cases{
        {{solid({0, 0, 1, 1}, 0.5f)}, 2, {TRANSPARENT}},
        {{solid({0, 0, 1, 1}, 1.0f), solid({0, 0, 1, 1}, 0.5f)}, 3, {TRANSPARENT, SOLID}},
        {{solid({0, 0, 1, 1}, 1.0f)}, 2, {SOLID}},
    };
    for (const Case& c : cases) {
        LoaderChannel channel = make_loader_channel();
        std::vector<std::function<void()>> jobs;
        PostProcessShared shared{std::make_shared<capture::LoadContext>(),
                                 test_settings(1U << 20),
                                 loading::AbortCookie::create().value(),
                                 capture::make_page_progress(2),
                                 2,
                                 channel.sender,
                                 [](std::uint64_t, std::int32_t) { return std::optional<ImageBuffer>(); },
                                 [](std::uint64_t, std::uint64_t) { return std::optional<ImageTile>(); },
                                 [&](std::uint64_t, std::function<void()> job) { jobs.push_back(std::move(job)); }};
        shared.settings.max_transparent_items = 64;
        shared.load->page_text.target = 2;
        tessellation::PageTessellationOutput output;
        output.page_index = 1;
        output.transparent = c.items;
        post_process_page(std::move(output), shared);
        // Empties the channel before the jobs run, so that kinds holds their messages alone.
        while (channel.receiver.try_recv()) {
        }
        // Jobs run in the order they were queued, so the expected {TRANSPARENT, SOLID} also fixes
        // that the transparent job is queued ahead of the opaque one.
        for (auto& job : jobs) job();
        std::vector<std::size_t> kinds;
        while (auto message = channel.receiver.try_recv()) kinds.push_back(message->index());
        EXPECT_EQ(kinds, c.kinds);
        // For the mixed page this is 1 for the pass, 1 for the transparent job and 1 for the
        // opaque solids, 3 in all.
        EXPECT_EQ(shared.progress[1].post_expected.load(), c.expected);
        EXPECT_EQ(shared.progress[1].post_done.load(), c.expected);
    }
}

}  // namespace
}  // namespace qx::core::page_assets
