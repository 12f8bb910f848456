// Post-processing of a completed page: the stage count it promises and the stages it counts, the
// jobs it starts, where each of its five cancel checks stops it, and the page and document text
// messages.

#include "page_assets/post_process.hpp"
#include "page_job_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace qx::core::page_assets {
namespace {

using testing::make_item;
using tessellation::GlyphItem;
using tessellation::ImageItem;
using tessellation::OpaqueGeometry;
using tessellation::PageTessellationOutput;
using tessellation::RawTransparentItem;
namespace tr = tessellation::transparent;

// Chooses what make_output puts on a page: one item in each opaque list whose flag is set, then
// one transparent item for each entry of `transparent`, in the order given.
struct Lists {
    bool solid = false, line = false, images = false, glyphs = false;
    // The numbers are read by the switch in make_output: 0 solid, 1 line, 2 image, 3 glyph, 4
    // begin group, and any other value end group.
    std::vector<int> transparent;  // payload kinds of the transparent items
};

PageTessellationOutput make_output(std::uint64_t page, const Lists& lists, std::string_view text = "ab") {
    PageTessellationOutput output;
    output.page_index = page;
    if (lists.solid) output.solid.push_back(make_item<OpaqueGeometry>(3, 3));
    if (lists.line) output.line.push_back(make_item<OpaqueGeometry>(2, 2));
    if (lists.images) output.images.push_back(make_item<ImageItem>(3, 3));
    if (lists.glyphs) output.glyphs.push_back(make_item<GlyphItem>(3, 3));
    // Keys fall in list order: {4, 0, 3, 5} gets 10, 9, 8 and 7, so the item listed first carries
    // the highest key.
    std::uint64_t key = 10;
    for (const int kind : lists.transparent) {
        RawTransparentItem item;
        item.order_key = key--;
        switch (kind) {
            case 0: item.payload = tr::Solid{{}, {}, make_item<OpaqueGeometry>(3, 3)}; break;
            case 1: item.payload = tr::Line{{}, {}, make_item<OpaqueGeometry>(2, 2)}; break;
            case 2: item.payload = tr::Image{0, 1.0f, {}, make_item<ImageItem>(3, 3)}; break;
            case 3: item.payload = tr::Glyph{{}, {}, make_item<GlyphItem>(3, 3)}; break;
            case 4: item.payload = tr::BeginGroup{}; break;
            default: item.payload = tr::EndGroup{}; break;
        }
        output.transparent.push_back(std::move(item));
    }
    // An empty text leaves output.text without a span; the default "ab" gives one span with key 0.
    if (!text.empty()) {
        TextSpan span{0, new_text_builder(text.size(), 0, 1)};
        push_text_segment(span.builder, text, 0);
        output.text.push_back(std::move(span));
    }
    return output;
}

// A load of `pages` pages whose jobs are kept to be run when the test says, or run at once.
struct Load {
    static constexpr std::size_t PAGES = 4;
    // Must stay above `shared`: members are built in declaration order and the initialiser of
    // `shared` reads channel.sender.
    testing::LoaderChannel channel = testing::make_loader_channel();
    std::vector<std::function<void()>> jobs;
    PostProcessShared shared;

    // `text_target` is the number of page texts the document text waits for, `pages` the number of
    // progress records. The two image callbacks return a new image whatever they are asked for.
    // The last callback captures `this` to reach `jobs`, so a Load has to stay where it was built.
    // With `run_at_once` a job runs inside the call that starts it and `jobs` is never touched.
    explicit Load(std::uint64_t text_target = PAGES, std::size_t pages = PAGES, bool run_at_once = false)
        : shared{std::make_shared<capture::LoadContext>(),
                 testing::test_settings(1U << 20),
                 loading::AbortCookie::create().value(),
                 capture::make_page_progress(pages),
                 pages,
                 channel.sender,
                 [](std::uint64_t, std::int32_t) { return std::optional<ImageBuffer>(new_image_buffer(1, 2, 2)); },
                 [](std::uint64_t, std::uint64_t) {
                     ImageTile tile;
                     tile.image = new_image_buffer(1, 2, 2);
                     return std::optional<ImageTile>(tile);
                 },
                 [this, run_at_once](std::uint64_t, std::function<void()> job) {
                     if (run_at_once) job();
                     else jobs.push_back(std::move(job));
                 }} {
        // Set before the first page is post-processed, since the pages count towards this target.
        shared.load->page_text.target = text_target;
    }

    void run_jobs() {
        // The list is emptied before the first job runs, so a second call does not run the same
        // jobs again.
        for (auto& job : std::exchange(jobs, {})) job();
    }
    capture::PageProgress& progress(std::uint64_t page) { return shared.progress[page]; }

    // The kinds (variant indices) of the messages sent so far.
    std::vector<std::size_t> message_kinds(std::vector<document::LoaderMessage>* keep = nullptr) {
        std::vector<std::size_t> kinds;
        // Reading empties the channel, so each call reports just what was sent since the call
        // before. The tests rely on this to tell the messages of post_process_page itself from
        // those of the jobs run later.
        while (auto message = channel.receiver.try_recv()) {
            kinds.push_back(message->index());
            if (keep) keep->push_back(std::move(*message));
        }
        return kinds;
    }
};

// These are positions in the LoaderMessage variant, as index() returns them. Moving an alternative
// in the variant makes them wrong without a compile error.
constexpr std::size_t SOLID = 4, LINE = 5, IMAGE = 6, GLYPH = 7, PAGE_TEXT = 9, WHOLE_TEXT = 10;

// Jobs are held back, so the counters can be read between post_process_page and the jobs. A page
// promises one stage for each list that holds items once the transparent ones have been moved
// over, plus one for the transparent pass if there was any transparent item. {4, 0, 3, 5} fills
// the solid and glyph lists and needs the pass: 2 + 1 = 3.
TEST(PostProcessTest, ThePageCountsTheStagesItStartsAndTheTransparentPass) {
    struct Case {
        const char* name;
        Lists lists;
        std::uint64_t expected;  // post_expected
        // The transparent pass is counted inside post_process_page, so this is 1 as soon as the
        // page has any transparent item, even if it has group markers alone.
        std::uint64_t done_before_jobs;
        std::vector<std::size_t> meshes;  // message kinds, in job order
    };
    const std::vector<Case> cases = {
        {"no transparent items", {true, false, false, true, {}}, 2, 0, {SOLID, GLYPH}},
        {"every list", {true, true, true, true, {}}, 4, 0, {SOLID, LINE, IMAGE, GLYPH}},
        {"demoted into empty lists", {false, false, false, false, {4, 0, 3, 5}}, 3, 1, {SOLID, GLYPH}},
        {"demoted beside opaque items", {true, false, false, false, {0, 1, 2}}, 4, 1, {SOLID, LINE, IMAGE}},
        {"groups only", {false, false, false, false, {4, 5}}, 1, 1, {}},
        {"nothing at all", {}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        Load load;
        post_process_page(make_output(1, c.lists), load.shared);
        capture::PageProgress& progress = load.progress(1);
        EXPECT_EQ(progress.post_expected.load(), c.expected) << c.name;
        // Set even for the page with nothing on it, whose promised count is 0.
        EXPECT_EQ(progress.post_scheduled.load(), 1) << c.name;
        EXPECT_EQ(progress.post_done.load(), c.done_before_jobs) << c.name;
        EXPECT_EQ(load.jobs.size(), c.meshes.size()) << c.name;
        // The page text does not wait for the mesh jobs: it is the one message there before any of
        // them has run.
        EXPECT_EQ(load.message_kinds(), std::vector<std::size_t>{PAGE_TEXT}) << c.name;
        load.run_jobs();
        EXPECT_EQ(load.message_kinds(), c.meshes) << c.name;
        EXPECT_EQ(progress.post_done.load(), c.expected) << c.name;
    }
}

// The page has one opaque solid and one transparent glyph, so a full run promises 3 stages: solid,
// glyph and the transparent pass. Two of them are promised at checks 2 and 3 and all three from
// check 4 on, by which time both mesh jobs have been started.
TEST(PostProcessTest, EachCancelCheckStopsThePageWhereItStands) {
    struct Case {
        int check;  // 6: none cancels
        std::uint64_t expected;  // post_expected
        std::uint8_t scheduled;
        std::size_t jobs;
        std::size_t messages;  // PageText sent
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0}, {2, 2, 0, 0, 0}, {3, 2, 0, 0, 0}, {4, 3, 1, 2, 0}, {5, 3, 1, 2, 0}, {6, 3, 1, 2, 1},
    };
    for (const Case& c : cases) {
        // With a target of two pages, this single page cannot complete the document, so no
        // WholeText message disturbs the counts below.
        Load load(2);
        const Lists lists{true, false, false, false, {3}};
        post_process_page(make_output(1, lists), load.shared, [&](int check) {
            // The flag is raised at the chosen check and stays up, which also lets the held jobs
            // see it. Row 6 matches none of the five checks and runs to the end.
            if (check == c.check) load.shared.abort->request_abort();
            return load.shared.abort->is_aborted();
        });
        capture::PageProgress& progress = load.progress(1);
        EXPECT_EQ(progress.post_expected.load(), c.expected) << "check " << c.check;
        EXPECT_EQ(progress.post_scheduled.load(), c.scheduled) << "check " << c.check;
        // By check 4 the transparent pass has been counted; the two mesh jobs are still held.
        EXPECT_EQ(progress.post_done.load(), c.check >= 4 ? 1U : 0U) << "check " << c.check;
        EXPECT_EQ(load.jobs.size(), c.jobs) << "check " << c.check;
        EXPECT_EQ(load.message_kinds().size(), c.messages) << "check " << c.check;
        // A page's text is kept for the document only if its PageText message went out too.
        EXPECT_EQ(load.shared.load->page_text.texts.size(), c.messages) << "check " << c.check;
        load.run_jobs();
        // Rows 1 to 3 have no job to run. In rows 4 and 5 two jobs run but send nothing, and in
        // row 6 they send one mesh message each.
        EXPECT_EQ(load.message_kinds().size(), c.check <= 5 ? 0U : 2U) << "started jobs see the flag themselves";
    }
}

TEST(PostProcessTest, TheDocumentTextFollowsThePageTextOfTheLastPageInAnyOrder) {
    Load load(3);
    std::vector<std::size_t> kinds;
    for (const std::uint64_t page : {2, 0, 1}) {
        // One letter for each page, 'a' for page 0 up to 'c' for page 2, so the joined text shows
        // the page order.
        const char text[] = {static_cast<char>('a' + page), 0};
        post_process_page(make_output(page, {}, text), load.shared);
        for (const auto kind : load.message_kinds()) kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::size_t>{PAGE_TEXT, PAGE_TEXT, PAGE_TEXT, WHOLE_TEXT}));
    // The target drops to 0 once the document text has been sent.
    EXPECT_EQ(load.shared.load->page_text.target, 0U);

    // Rebuild the order to read the whole text: the same pages once more on a fresh load.
    Load again(3);
    std::vector<document::LoaderMessage> messages;
    for (const std::uint64_t page : {1, 2, 0}) {
        const char text[] = {static_cast<char>('a' + page), 0};
        post_process_page(make_output(page, {}, text), again.shared);
    }
    again.message_kinds(&messages);
    // The whole text is the last message, as the first half of the test shows. The pages came as
    // 1, 2, 0 but the text reads "abc", so it is joined by page number and not by arrival.
    const auto& whole = std::get<document::loader::WholeText>(messages.back());
    EXPECT_EQ(whole.text->text, "abc");
    EXPECT_EQ(whole.text->page_ranges.size(), 3U);
}

TEST(PostProcessTest, ACancelledPageKeepsTheDocumentTextFromEverBeingSent) {
    Load load(2);
    // The lambda cancels page 0 at its last check without raising the shared flag, so page 1 still
    // runs in full. The document then holds one text of the two it waits for.
    post_process_page(make_output(0, {}), load.shared, [](int check) { return check == 5; });
    post_process_page(make_output(1, {}), load.shared);
    EXPECT_EQ(load.message_kinds(), (std::vector<std::size_t>{PAGE_TEXT}));
    EXPECT_EQ(load.shared.load->page_text.texts.size(), 1U);
}

TEST(PostProcessTest, APageBeyondTheProgressRecordsStopsTheProgram) {
    Load load;
    // The records cover pages 0 to 3, so page 4 is the first one outside. The empty pattern
    // accepts any output of the dying process.
    EXPECT_DEATH(post_process_page(make_output(Load::PAGES, {}), load.shared), "");
}

TEST(PostProcessTest, ManyPagesOnManyThreadsSendEveryMessageOnce) {
    constexpr std::size_t PAGES = 200;
    // Jobs run at once on the calling thread, because `jobs` is a plain vector and must not be
    // filled from several threads.
    Load load(PAGES, PAGES, true);
    PostProcessShared& shared = load.shared;
    auto& channel = load.channel;
    auto& progress = shared.progress;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes pages t, t + 8, t + 16 and so on, so no page is handled twice.
            for (std::size_t page = t; page < PAGES; page += 8) {
                post_process_page(make_output(page, {true, true, true, true, {0, 3}}, "x"), shared);
            }
        });
    }
    // All senders must be done before the channel is drained, since try_recv gives up as soon as
    // it finds nothing.
    for (auto& thread : threads) thread.join();
    std::vector<std::size_t> counts(14);
    while (auto message = channel.receiver.try_recv()) ++counts[message->index()];
    EXPECT_EQ(counts[SOLID], PAGES);
    EXPECT_EQ(counts[GLYPH], PAGES);
    EXPECT_EQ(counts[PAGE_TEXT], PAGES);
    EXPECT_EQ(counts[WHOLE_TEXT], 1U);
    for (std::size_t page = 0; page < PAGES; ++page) {
        EXPECT_EQ(progress[page].post_done.load(), progress[page].post_expected.load());
        // The four lists and the transparent pass make 5. The transparent solid and glyph go into
        // lists that already have items and add no stage.
        EXPECT_EQ(progress[page].post_expected.load(), 5U);
    }
}

}  // namespace
}  // namespace qx::core::page_assets
