// The load job on documents the tests write: page order around the focus, the messages of one
// load (bounds flipped, annotations and widgets with their ids, failed pages), zero pages, images,
// cancelling, and links resolving on pool workers while the load runs its pages.
#include "task_pool_options.hpp"
#include "loading/load_job.hpp"

#include "loading/device_capture.hpp"

#include "../support/test_support.hpp"
#include "written_documents.hpp"

#include "qx_engine/channel.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/context.hpp"

#include <mupdf/pdf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace qx::core::loading {
namespace {

using testing::pages_objects;
using testing::pdf_of_objects;

using core::testing::async_workers;

// What the job did to its capture, in order.
struct CaptureLog {
    // Has one entry for each pass over a page, including a page that failed to load; the entry at
    // the same position in loaded tells which it was.
    std::vector<std::uint64_t> aimed_pages;
    std::vector<bool> loaded;
    std::vector<std::uint64_t> aimed_annotations;
    std::vector<std::uint64_t> finished_pages;
    // Counts the runs of pages and of single annotations together, so tests expect the sum of
    // both.
    std::uint64_t runs_ended = 0;
    // The default is a pass number that is not reached, so no abort happens.
    std::size_t abort_at_page = SIZE_MAX;  // the pass (counted from 0) at whose aim the cookie aborts
};

// Stands in for the real capture: it notes each call and passes only the device on to a null
// capture, so pages are run without keeping what they draw. The log is held by reference and must
// outlive the capture.
class RecordingCapture final : public PageCapture {
public:
    RecordingCapture(CaptureStart start, CaptureLog& log) : start_(std::move(start)), log_(log) {
        // Uses the member and not the parameter, which has just been moved from. The member is
        // kept because aim_at_page needs its cookie.
        inner_ = make_null_capture(start_);
    }
    fz_device* device() override { return inner_->device(); }
    void aim_at_page(std::uint64_t page, const fz_rect&, bool loaded) override {
        // Before the push the size equals the number of the current pass, so a value of 2 aborts
        // at the third page. That page is still logged, which is why it shows up among the aimed
        // pages of a cancelled load.
        if (log_.aimed_pages.size() == log_.abort_at_page) start_.abort_cookie->request_abort();
        log_.aimed_pages.push_back(page);
        log_.loaded.push_back(loaded);
    }
    void aim_at_annotation(std::uint64_t id) override { log_.aimed_annotations.push_back(id); }
    void end_run() override { ++log_.runs_ended; }
    void finish_page(std::uint64_t page) override { log_.finished_pages.push_back(page); }

private:
    CaptureStart start_;
    CaptureLog& log_;
    std::unique_ptr<PageCapture> inner_;
};

// Everything one load left behind, gathered so that tests can check it after the job and its pools
// are gone.
struct LoadRun {
    std::vector<document::LoaderMessage> messages;  // in arrival order, up to the disconnect
    CaptureLog capture;
    std::vector<std::string> log;
    capture::PageProgressArray progress;

    // Returns the messages of one kind in arrival order. The pointers lead into this object's list
    // and are valid as long as the LoadRun lives and its list is unchanged.
    template <class M>
    std::vector<const M*> all() const {
        std::vector<const M*> found;
        for (const auto& message : messages) {
            if (const auto* m = std::get_if<M>(&message)) found.push_back(m);
        }
        return found;
    }
};

LoadRun run_load(mupdf::DocumentHandle document, std::uint64_t focus, std::size_t abort_at_page = SIZE_MAX,
                 bool abort_first = false, MakePageCapture make_capture = nullptr) {
    // Declared first and so destroyed last, after the channel, cookie and log capture that tasks
    // on its workers may be using.
    engine::TaskPools pools(async_workers(3));
    // Set before the job starts, because the focus decides which page is taken first.
    engine::set_focus_page(focus);
    LoadRun run;
    run.capture.abort_at_page = abort_at_page;
    core::testing::LogCapture log({LOADER_TARGET, ANNOTATIONS_TARGET});
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
    auto cookie = AbortCookie::create().value();
    if (abort_first) cookie->request_abort();
    // Without a factory the load gets the recording capture; a test that passes its own leaves
    // run.capture empty.
    if (!make_capture) {
        make_capture = [&run](CaptureStart start) -> std::unique_ptr<PageCapture> {
            return std::make_unique<RecordingCapture>(std::move(start), run.capture);
        };
    }
    capture::JobSettings settings;
    settings.transparency_mode = 4;
    settings.max_texture_width = settings.max_texture_height = 4096;
    // The job runs on this thread and hands other work to the three workers. The receive loop that
    // follows ends when the last sender is gone, so messages sent from workers after the job
    // returned are collected as well.
    run_load_job({std::move(sender), std::move(document), settings, cookie, std::move(make_capture)});
    while (auto message = receiver.recv()) run.messages.push_back(std::move(*message));
    // Read after the channel has closed, so that warnings written by late tasks are included.
    run.log = log.lines();
    // A load without pages sends no DocumentInfo, and progress then stays empty.
    if (auto info = run.all<document::loader::DocumentInfo>(); !info.empty()) run.progress = info[0]->page_progress;
    return run;
}

// Ten 200 x 800 pages. Page 2: a Text annotation (author, contents), a Square annotation without
// texts, then a widget; page 7: a Highlight. Page 4's tree entry is a cycle, so it fails to
// load. Page 5 has an internal link to page 8.
std::string ten_page_pdf() {
    // With ten pages, objects 3 to 12 are the pages and the annotations start at 13 in the order
    // of the list below. Page 2 therefore owns 13 to 15, page 5 owns 16 and page 7 owns 17.
    std::vector<std::string> extras(10);
    extras[2] = "/Annots[13 0 R 14 0 R 15 0 R]";
    extras[5] = "/Annots[16 0 R]";
    extras[7] = "/Annots[17 0 R]";
    auto objects = pages_objects(
        10, "/AcroForm<</Fields[15 0 R]>>", extras,
        {"<</Type/Annot/Subtype/Text/Rect[10 20 30 60]/T(Ann Author)/Contents(First note)>>",
         "<</Type/Annot/Subtype/Square/Rect[50 700 20 650]>>",
         "<</Type/Annot/Subtype/Widget/FT/Tx/T(field)/Rect[5 5 105 25]>>",
         "<</Type/Annot/Subtype/Link/Rect[0 0 50 50]/Dest[10 0 R/XYZ 0 800 0]>>",
         "<</Type/Annot/Subtype/Highlight/Rect[1 2 3 4]/QuadPoints[1 4 3 4 1 2 3 2]/Contents(Mark)>>"});
    // The vector counts from 0 and objects from 1, so index 6 is object 7, which is page 4. Adding
    // an object before the pages would shift all of these numbers.
    objects[6] = "<</Type/Pages/Count 1/Kids[7 0 R]>>";  // page 4: a node that holds itself
    return pdf_of_objects(objects);
}

// The order goes focus, one after, one before, two after and so on; when one side runs out the
// other continues alone. From 5 this gives 5, 6, 4, 7, 3, 8, 2, 9, 1 and then 0. A focus past the
// end counts as the last page, even at 2^63, which does not fit a signed 64-bit integer.
TEST(LoadJob, TakesPagesNearestFirstAroundTheFocus) {
    const std::string pdf = pdf_of_objects(pages_objects(10, "", {}, {}));
    const struct {
        std::uint64_t focus;
        std::vector<std::uint64_t> order;
    } cases[] = {
        {5, {5, 6, 4, 7, 3, 8, 2, 9, 1, 0}},
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {9, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {1000, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {std::uint64_t{1} << 63, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        const LoadRun run = run_load(testing::open_pdf(pdf), c.focus);
        EXPECT_EQ(run.capture.aimed_pages, c.order) << c.focus;
        // The same order is checked at three stages: aiming the capture, sending the bounds and
        // finishing the page. This shows that one page is done before the next begins.
        std::vector<std::uint64_t> bounds;
        for (const auto* b : run.all<document::loader::PageBounds>()) bounds.push_back(b->page);
        EXPECT_EQ(bounds, c.order) << c.focus;
        EXPECT_EQ(run.capture.finished_pages, c.order) << c.focus;
    }
}

TEST(LoadJob, MessagesOfOneLoad) {
    const LoadRun run = run_load(testing::open_pdf(ten_page_pdf()), 0);
    // Asserted because the checks that follow index the first two messages.
    ASSERT_GE(run.messages.size(), 2U);
    ASSERT_TRUE(std::holds_alternative<document::loader::DocumentInfo>(run.messages[0]));
    EXPECT_EQ(std::get<document::loader::DocumentInfo>(run.messages[0]).page_count, 10U);
    EXPECT_TRUE(std::holds_alternative<document::loader::Outline>(run.messages[1]));

    // Bounds flipped into page space; the failed page has the default square.
    for (const auto* bounds : run.all<document::loader::PageBounds>()) {
        // A page from 0 to 800 downwards becomes -800 to 0. Page 4 could not be measured, so it
        // gets a 727-point square placed the same way, which keeps a box for every page.
        const capture::Box expected = bounds->page == 4 ? capture::Box{0, -727, 727, 0} : capture::Box{0, -800, 200, 0};
        EXPECT_EQ(bounds->rect.min_x, expected.min_x);
        EXPECT_EQ(bounds->rect.min_y, expected.min_y);
        EXPECT_EQ(bounds->rect.max_x, expected.max_x);
        EXPECT_EQ(bounds->rect.max_y, expected.max_y);
    }
    // The focus is 0, so the position in this list is the page number and the one false is page 4.
    EXPECT_EQ(run.capture.loaded, (std::vector<bool>{true, true, true, true, false, true, true, true, true, true}));
    EXPECT_TRUE(std::ranges::any_of(run.log, [](const std::string& line) {
        return line.starts_with(" WARN") && line.find("Failed to load page 4: Error ") != std::string::npos;
    })) << ::testing::PrintToString(run.log);

    // Ids over the load in the order visited: page 2's annotations, then its widget, then page 7's.
    constexpr std::uint64_t FIRST = FIRST_ANNOTATION_ID;
    // Annotations and widgets share one sequence of ids that runs on across pages and does not
    // start again at page 7.
    std::vector<std::uint64_t> announced;
    for (const auto* a : run.all<document::loader::Annotation>()) announced.push_back(a->id);
    EXPECT_EQ(announced, (std::vector<std::uint64_t>{FIRST, FIRST + 1, FIRST + 2, FIRST + 3}));
    EXPECT_EQ(run.capture.aimed_annotations, announced);
    EXPECT_EQ(run.capture.runs_ended, 9U + 4U);  // nine pages loaded, four appearances

    // Null marks a page without a message, and the loop below requires one for each page, the
    // failed one included. A receiver can thus wait for all pages without a special case.
    std::vector<const document::loader::PageAnnotations*> by_page(10, nullptr);
    for (const auto* p : run.all<document::loader::PageAnnotations>()) by_page[p->page] = p;
    for (std::uint64_t page = 0; page < 10; ++page) {
        ASSERT_NE(by_page[page], nullptr) << page;
        // Page 5 counts as 0 because links are reported through their own message and not as
        // annotation records.
        EXPECT_EQ(by_page[page]->annotations.records.size(), page == 2 ? 3U : page == 7 ? 1U : 0U) << page;
        EXPECT_TRUE(run.progress[page].capture_finished.load() != 0) << page;
    }
    const auto& records = by_page[2]->annotations.records;
    // The square's corners are written in reverse, 50 700 20 650, and come out ordered: x 20 to
    // 50, y 650 - 800 = -150 to -100. The note's box sits around the middle of its rectangle, at x
    // 20 and y -760, reaching 9 points to each side.
    const struct {
        std::int32_t kind;
        std::string author;
        std::string contents;
        capture::Box rect;
    } expected[] = {
        // The library's page space runs down from the top of the 800-point page; the note's box is
        // that of its 18-point icon.
        {PDF_ANNOT_TEXT, "Ann Author", "First note", {11, -769, 29, -751}},
        {PDF_ANNOT_SQUARE, "", "", {20, -150, 50, -100}},
        {PDF_ANNOT_WIDGET, "", "", {5, -795, 105, -775}},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].id, FIRST + i);
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].author.text, expected[i].author) << i;
        EXPECT_EQ(records[i].contents.text, expected[i].contents) << i;
        EXPECT_EQ(records[i].has_bounds, 1U);
        EXPECT_NEAR(records[i].rect.min_x, expected[i].rect.min_x, 1e-3) << i;
        EXPECT_NEAR(records[i].rect.min_y, expected[i].rect.min_y, 1e-3) << i;
        EXPECT_NEAR(records[i].rect.max_x, expected[i].rect.max_x, 1e-3) << i;
        EXPECT_NEAR(records[i].rect.max_y, expected[i].rect.max_y, 1e-3) << i;
    }
    EXPECT_EQ(by_page[2]->annotations.count, 3U);

    // Links: only page 5's, none for the failed page.
    const auto links = run.all<document::loader::PageLinks>();
    // One message for ten pages: a page without any links sends none, unlike annotations, where
    // empty pages report too.
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0]->page, 5U);
    EXPECT_EQ(links[0]->links.count, 1U);
}

// With the capture device, every page completes, the failed one included: with batches released
// as they fill, and through the page pipeline (tessellation, post-processing, page texts and the
// whole text once).
TEST(LoadJob, WithTheCaptureDeviceEveryPageCompletes) {
    // Each row is a way of handling finished pages. whole_texts also serves as a switch for the
    // page texts: times 10 it gives ten of them for the pipeline and none for the row that just
    // releases its batches.
    const struct {
        const char* work;
        std::function<PageWork(const CaptureStart&)> make;
        std::size_t whole_texts;
    } cases[] = {
        {"release only", [](const CaptureStart& start) { return release_only_page_work(start.progress); }, 0},
        {"pipeline", pipeline_page_work, 1},
    };
    for (const auto& c : cases) {
        const LoadRun run = run_load(testing::open_pdf(ten_page_pdf()), 3, SIZE_MAX, false, device_capture(c.make));
        ASSERT_NE(run.progress, nullptr) << c.work;
        // Includes page 4, which has nothing to draw. If it stayed incomplete, anything waiting
        // for the whole document would not finish.
        for (std::uint64_t page = 0; page < 10; ++page) EXPECT_TRUE(run.progress[page].is_complete()) << c.work << page;
        EXPECT_EQ(run.all<document::loader::Annotation>().size(), 4U) << c.work;
        EXPECT_EQ(run.all<document::loader::WholeText>().size(), c.whole_texts) << c.work;
        EXPECT_EQ(run.all<document::loader::PageText>().size(), c.whole_texts * 10) << c.work;
    }
}

TEST(LoadJob, ZeroPagesAndImages) {
    // A well-formed PDF whose page tree is empty, so it opens without error and the job itself has
    // to refuse it. It does so before sending anything, leaving a warning as the single trace.
    const LoadRun empty = run_load(testing::open_pdf(pdf_of_objects({"<</Type/Catalog/Pages 2 0 R>>",
                                                                      "<</Type/Pages/Count 0/Kids[]>>"})),
                                   0);
    EXPECT_TRUE(empty.messages.empty());
    EXPECT_EQ(empty.log, (std::vector<std::string>{" WARN Failed to open document because it had 0 pages"}));

    // Two by two pixels at three bytes each make the 12 bytes after the header. An image opens as
    // a document with one page and has no PDF annotations, so the page reports an empty list.
    const std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\x7f');
    // The handle is given a view of the string, which stays in scope until the load is over.
    auto image = mupdf::open_document_from_memory(std::as_bytes(std::span(ppm.data(), ppm.size())), "ppm");
    ASSERT_TRUE(image.has_value());
    const LoadRun run = run_load(std::move(*image), 0);
    EXPECT_TRUE(run.all<document::loader::Annotation>().empty());
    const auto pages = run.all<document::loader::PageAnnotations>();
    ASSERT_EQ(pages.size(), 1U);
    EXPECT_TRUE(pages[0]->annotations.records.empty());
    EXPECT_EQ(run.capture.runs_ended, 1U);
}

TEST(LoadJob, CancellingStopsAtTheNextCheck) {
    const std::string pdf = ten_page_pdf();
    // The cookie is already set when the job starts. The two messages about the document as a
    // whole still go out, and the first check comes before any page is aimed at.
    const LoadRun before = run_load(testing::open_pdf(pdf), 0, SIZE_MAX, true);
    EXPECT_EQ(before.messages.size(), 2U);  // DocumentInfo and Outline
    EXPECT_TRUE(before.capture.aimed_pages.empty());

    // Aborted while page 2 runs: its bounds went out, then nothing more of it or after it.
    const LoadRun during = run_load(testing::open_pdf(pdf), 0, 2);
    // Page 2 is listed because the capture notes it right after requesting the abort, but it is
    // missing from the finished pages.
    EXPECT_EQ(during.capture.aimed_pages, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(during.capture.finished_pages, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_TRUE(during.all<document::loader::Annotation>().empty());
    // Three bounds against two annotation messages show where the job stops: a page's bounds go
    // out ahead of its run and its annotations after it.
    EXPECT_EQ(during.all<document::loader::PageBounds>().size(), 3U);
    EXPECT_EQ(during.all<document::loader::PageAnnotations>().size(), 2U);
    for (std::uint64_t page = 0; page < 10; ++page) {
        // The flag must stay unset for the interrupted page as well as for those not begun, so
        // page 2 does not pass for finished.
        EXPECT_EQ(during.progress[page].capture_finished.load() != 0, page < 2) << page;
    }
}

// Every page links to every other page by named destination, so the links jobs resolve names on
// other workers while the load job runs the later pages (both under the load's document lock).
TEST(LoadJob, LinksResolveWhileTheLoadRuns) {
    constexpr std::size_t PAGES = 40;
    std::vector<std::string> extras(PAGES);
    std::vector<std::string> more;
    std::string names;
    for (std::size_t page = 0; page < PAGES; ++page) {
        // Gives page n the name pn and points it at object 3 + n, the page itself; p0 leads to 3 0
        // R.
        names += "(p" + std::to_string(page) + ")[" + std::to_string(3 + page) + " 0 R/Fit]";
    }
    // The pages take objects 3 to 42, so the first link is object 43.
    const std::size_t first_link = 3 + PAGES;
    for (std::size_t page = 0; page < PAGES; ++page) {
        std::string annots = "/Annots[";
        for (std::size_t target = 0; target < PAGES; ++target) {
            // The number is taken before the link is added, so it names the object about to be
            // pushed: page 0 gets 43 to 82 and page 1 starts at 83. The 40 pages hold 1600 links
            // in all, which keeps the workers busy while later pages run.
            annots += std::to_string(first_link + more.size()) + " 0 R ";
            more.push_back("<</Type/Annot/Subtype/Link/Rect[0 0 10 10]/Dest(p" + std::to_string(target) + ")>>");
        }
        extras[page] = annots + "]";
    }
    const std::string pdf =
        pdf_of_objects(pages_objects(PAGES, "/Names<</Dests<</Names[" + names + "]>>>>", extras, more));
    const LoadRun run = run_load(testing::open_pdf(pdf), 0);
    const auto links = run.all<document::loader::PageLinks>();
    ASSERT_EQ(links.size(), PAGES);
    for (const auto* page : links) {
        // A name that failed to resolve would lower the count of its page, so the full 40 on each
        // page shows that lookups from several threads did not disturb each other.
        EXPECT_EQ(page->links.count, PAGES) << page->page;
    }
}

// The library's tool, per page: its annotations, then its widgets (page, type, bounds, author,
// contents; the widgets of this tool version have no type and no author).
const char* const ANNOTATIONS_SCRIPT =
    "// Per page, the annotations then the widgets: page, type, bounds, author, contents.\n"
    "var doc = new Document(scriptArgs[0]);\n"
    "var n = doc.countPages();\n"
    "function text(f) { try { return f() || \"\"; } catch (e) { return \"\"; } }\n"
    "for (var i = 0; i < n; ++i) {\n"
    "  var page = doc.loadPage(i);\n"
    "  var lists = [page.getAnnotations(), page.getWidgets()];\n"
    "  for (var l = 0; l < 2; ++l) {\n"
    "    var list = lists[l];\n"
    "    for (var j = 0; j < list.length; ++j) {\n"
    "      var a = list[j];\n"
    "      var b = a.bound ? a.bound() : a.getRect();\n"
    "      var type = a.getType ? a.getType() : \"Widget\";\n"
    "      print(i + \"\\t\" + type + \"\\t\" + b[0] + \"\\t\" + b[1] + \"\\t\" + b[2] + \"\\t\" + b[3] + \"\\t\" +\n"
    "            JSON.stringify(text(function () { return a.getAuthor(); })) + \"\\t\" +\n"
    "            JSON.stringify(text(function () { return a.getContents(); })));\n"
    "    }\n"
    "  }\n"
    "}\n";

// JSON's string form, as the tool's script prints texts.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                // Backslash, u, four hex digits and the closing null take 7 of the 8 bytes.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Splitting at tabs works because JSON.stringify writes a tab inside a text as \t. getline yields
// no part for an empty last column, but an empty text arrives as two quotes, so eight columns
// remain eight.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
    return parts;
}

TEST(LoadJob, AnnotationsAsTheLibrarysToolReportsThem) {
    const std::filesystem::path script = std::filesystem::temp_directory_path() /
                                         ("annotations-" + std::to_string(::getpid()) + ".js");
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // before the tool reads it.
    std::ofstream(script) << ANNOTATIONS_SCRIPT;
    for (const char* name : {"annots.pdf", "annotated_pdf.pdf", "pdflatex-forms.pdf"}) {
        const std::filesystem::path path = std::filesystem::path(QX_SHARED_DIR "/corpus") / name;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        std::stringstream tool(testing::command_output("mutool run '" + script.string() + "' '" + path.string() + "'"));
        auto document = mupdf::open_document(path.string());
        ASSERT_TRUE(document.has_value()) << name;
        const LoadRun run = run_load(std::move(*document), 0);
        std::map<std::uint64_t, const document::loader::PageAnnotations*> pages;
        for (const auto* page : run.all<document::loader::PageAnnotations>()) pages[page->page] = page;
        std::size_t compared = 0;
        // Entries start at 0 on first use. The tool lists a page's annotations and then its
        // widgets, which is also the job's order, so lines and records are paired by position.
        std::map<std::uint64_t, std::size_t> next;  // the next record of each page
        for (std::string line; std::getline(tool, line);) {
            const std::vector<std::string> expected = fields(line);
            ASSERT_EQ(expected.size(), 8U) << line;
            const std::uint64_t page = std::stoull(expected[0]);
            // Checked before pages[page] is used, since the map would otherwise insert a null
            // pointer that the next line follows.
            ASSERT_TRUE(pages.contains(page)) << name << " page " << page;
            const auto& records = pages[page]->annotations.records;
            ASSERT_LT(next[page], records.size()) << name << " page " << page;
            const document::AnnotationRecord& record = records[next[page]++];
            const bool widget = expected[1] == "Widget";
            // Turns the tool's type name into the library's number for it, so the test needs no
            // table of its own.
            EXPECT_EQ(record.kind, pdf_annot_type_from_string(mupdf::thread_context(), expected[1].c_str())) << line;
            EXPECT_EQ(record.has_bounds, 1U) << line;
            const float x0 = std::stof(expected[2]), y0 = std::stof(expected[3]);
            const float x1 = std::stof(expected[4]), y1 = std::stof(expected[5]);
            EXPECT_NEAR(record.rect.min_x, x0, 1e-2) << line;
            // The tool's y is negated and its ends swap: 100 to 120 becomes -120 to -100. That is
            // why min_y is compared with y1 and max_y with y0.
            EXPECT_NEAR(record.rect.min_y, -y1, 1e-2) << line;
            EXPECT_NEAR(record.rect.max_x, x1, 1e-2) << line;
            EXPECT_NEAR(record.rect.max_y, -y0, 1e-2) << line;
            if (!widget) {
                EXPECT_EQ(json_text(record.author.text), expected[6]) << line;
            }
            EXPECT_EQ(json_text(record.contents.text), expected[7]) << line;
            ++compared;
        }
        // Counts the records of all pages, so that any the tool did not list are noticed; the loop
        // above would pass over them.
        std::size_t records = 0;
        for (const auto& [page, message] : pages) records += message->annotations.records.size();
        EXPECT_EQ(records, compared) << name;
        // Fails if the tool printed nothing, in which case both counts could agree at 0 without a
        // single comparison.
        EXPECT_GT(compared, 0U) << name;
    }
    std::filesystem::remove(script);
}

}  // namespace
}  // namespace qx::core::loading
