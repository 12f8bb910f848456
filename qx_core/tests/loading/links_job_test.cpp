// The links job and link targets: the library's destinations turned into page locations in page
// space, on PDFs and an EPUB the tests write and on the corpus against the library's own tool.
#include "loading/links_job.hpp"

#include "../support/test_support.hpp"
#include "written_documents.hpp"

#include "loading/abort_cookie.hpp"
#include "qx_engine/channel.hpp"
#include "qx_mupdf/links.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::loading {
namespace {

using document::DestinationFit;
using document::LinkTarget;
using document::PageDestination;
using testing::chapter_offsets;
using testing::open_pdf;
using testing::pages_objects;
using testing::pdf_of_objects;

// In the expected targets NaN means that the destination leaves this coordinate or zoom open.
// Compare it through same_float, because NaN is not equal to itself.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Values a fit does not use stay 0. same_target compares all four, so a conversion that leaves
// stray numbers in unused places fails the tests.
LinkTarget page_target(std::uint64_t page, DestinationFit fit, float a = 0, float b = 0, float c = 0, float d = 0) {
    return PageDestination{page, fit, {a, b, c, d}};
}

// The first test is needed for infinities, since INF - INF is NaN and would fail the tolerance. A
// NaN against a number fails all three tests.
bool same_float(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-3F; }

// CorpusLinksAgreeWithTheLibrarysTool parses this text again: the first word tells the kind, and
// the page number or URI comes right after it. Changing the wording or order here breaks that
// test, not just the failure messages.
std::string describe(const std::optional<LinkTarget>& target) {
    if (!target) return "none";
    if (const auto* uri = std::get_if<std::string>(&*target)) return "external " + *uri;
    const auto& page = std::get<PageDestination>(*target);
    std::ostringstream text;
    text << "page " << page.page << " fit " << int(page.fit) << " (" << page.values[0] << ", " << page.values[1]
         << ", " << page.values[2] << ", " << page.values[3] << ")";
    return text.str();
}

bool same_target(const std::optional<LinkTarget>& a, const std::optional<LinkTarget>& b) {
    if (!a || !b) return !a && !b;
    // The kinds are compared before std::get is used on b, which would throw if b held the other
    // alternative.
    if (a->index() != b->index()) return false;
    if (const auto* uri = std::get_if<std::string>(&*a)) return *uri == std::get<std::string>(*b);
    const auto& x = std::get<PageDestination>(*a);
    const auto& y = std::get<PageDestination>(*b);
    return x.page == y.page && x.fit == y.fit &&
           std::ranges::equal(x.values, y.values, [](float p, float q) { return same_float(p, q); });
}

fz_link_dest dest(int chapter, int page, fz_link_dest_type type, float x, float y, float w, float h, float zoom) {
    return {{chapter, page}, type, x, y, w, h, zoom};
}

TEST(TargetFromDest, FitsValuesAndChaptersFollowTheRules) {
    // Chapter 0 starts at page 0 and chapter 1 at page 10, so page 50 of chapter 1 becomes 60.
    // That page is not checked against the document's length.
    const std::vector<std::uint64_t> offsets{0, 10};
    // FitR turns a corner and a size into minimum and maximum. With x 10, y 20, width 30 and
    // height 40, x runs from 10 to 40 and y from 20 to 60, which negated is -60 to -20. Starting
    // from 40, 60 with -30 and -40 covers the same area and must give the same target.
    const struct {
        const char* name;
        fz_link_dest dest;
        // Given apart from the offsets because a chapter must lie below both limits. With count 1,
        // chapter 1 is refused although it has an offset; with count 3, chapter 2 is refused
        // because there are two offsets.
        std::uint64_t chapter_count;
        std::optional<LinkTarget> expected;
    } cases[] = {
        {"Fit", dest(0, 2, FZ_LINK_DEST_FIT, 1, 2, 3, 4, 5), 2, page_target(2, DestinationFit::Fit)},
        {"FitB", dest(0, 0, FZ_LINK_DEST_FIT_B, NaN, NaN, NaN, NaN, NaN), 2, page_target(0, DestinationFit::Fit)},
        {"second chapter", dest(1, 0, FZ_LINK_DEST_FIT, 0, 0, 0, 0, 0), 2, page_target(10, DestinationFit::Fit)},
        {"FitH", dest(0, 1, FZ_LINK_DEST_FIT_H, 7, 40, 0, 0, 0), 2, page_target(1, DestinationFit::FitH, -40)},
        {"FitBH", dest(0, 1, FZ_LINK_DEST_FIT_BH, 7, 41, 0, 0, 0), 2, page_target(1, DestinationFit::FitH, -41)},
        {"FitV", dest(0, 1, FZ_LINK_DEST_FIT_V, 30, 9, 0, 0, 0), 2, page_target(1, DestinationFit::FitV, 30)},
        {"FitBV", dest(0, 1, FZ_LINK_DEST_FIT_BV, 31, 9, 0, 0, 0), 2, page_target(1, DestinationFit::FitV, 31)},
        {"FitR", dest(0, 0, FZ_LINK_DEST_FIT_R, 10, 20, 30, 40, 0), 2,
         page_target(0, DestinationFit::FitR, 10, -60, 40, -20)},
        {"FitR of negative width and height", dest(0, 0, FZ_LINK_DEST_FIT_R, 40, 60, -30, -40, 0), 2,
         page_target(0, DestinationFit::FitR, 10, -60, 40, -20)},
        {"XYZ zoom 0 keeps the zoom", dest(0, 3, FZ_LINK_DEST_XYZ, 5, 6, 0, 0, 0), 2,
         page_target(3, DestinationFit::XYZ, 5, -6, NaN)},
        {"XYZ zoom 150", dest(0, 3, FZ_LINK_DEST_XYZ, 5, 6, 0, 0, 150), 2,
         page_target(3, DestinationFit::XYZ, 5, -6, 1.5F)},
        {"XYZ unset", dest(0, 3, FZ_LINK_DEST_XYZ, NaN, NaN, NaN, NaN, NaN), 2,
         page_target(3, DestinationFit::XYZ, NaN, NaN, NaN)},
        {"XYZ infinite zoom", dest(0, 3, FZ_LINK_DEST_XYZ, 5, 6, 0, 0, INF), 2,
         page_target(3, DestinationFit::XYZ, 5, -6, INF)},
        {"page past the end kept", dest(1, 50, FZ_LINK_DEST_FIT, 0, 0, 0, 0, 0), 2,
         page_target(60, DestinationFit::Fit)},
        {"chapter -1", dest(-1, -1, FZ_LINK_DEST_XYZ, NaN, NaN, NaN, NaN, NaN), 2, std::nullopt},
        {"chapter at the count", dest(1, 0, FZ_LINK_DEST_FIT, 0, 0, 0, 0, 0), 1, std::nullopt},
        {"chapter past the offsets", dest(2, 0, FZ_LINK_DEST_FIT, 0, 0, 0, 0, 0), 3, std::nullopt},
        {"negative page", dest(0, -1, FZ_LINK_DEST_FIT, 0, 0, 0, 0, 0), 2, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto target = target_from_dest(c.dest, offsets, c.chapter_count);
        EXPECT_TRUE(same_target(target, c.expected))
            << c.name << ": got " << describe(target) << ", expected " << describe(c.expected);
    }
}

// Three pages of 200 x 800 points; page 0 holds the given link annotations (objects from 6 on).
std::string pdf_with_links(const std::vector<std::string>& links) {
    std::string annots;
    // Objects 1 and 2 are the catalog and the page tree and 3 to 5 are the pages, so the first
    // link is object 6. An empty list yields an empty Annots array.
    for (std::size_t i = 0; i < links.size(); ++i) {
        annots += std::to_string(6 + i) + " 0 R ";
    }
    return pdf_of_objects(pages_objects(3, "", {"/Annots[" + annots + "]"}, links));
}

TEST(LinkTarget, ResolvesUrisAndLeavesOutWhatTheLibraryCannotResolve) {
    // The document needs no links of its own, since link_target is handed the URIs directly; its
    // three pages are what the page numbers are resolved against.
    const mupdf::DocumentHandle document = open_pdf(pdf_with_links({}));
    const std::vector<std::uint64_t> offsets{0};
    // Page numbers in these fragments count from 1 and those in the targets from 0, so page=2
    // gives page 1. In zoom=200,12,34 the zoom comes first, giving the factor 2 at x 12 and y -34.
    // The byte 0xFF is not valid UTF-8 and becomes U+FFFD, three bytes long.
    const struct {
        const char* uri;
        std::optional<LinkTarget> expected;
    } cases[] = {
        {"#page=2&view=FitH,40", page_target(1, DestinationFit::FitH, -40)},
        {"#page=3&zoom=200,12,34", page_target(2, DestinationFit::XYZ, 12, -34, 2)},
        {"https://example.com/a?b#c", LinkTarget("https://example.com/a?b#c")},
        {"mailto:someone@example.com", LinkTarget("mailto:someone@example.com")},
        {"https://example.com/\xff", LinkTarget("https://example.com/\xEF\xBF\xBD")},
        {"#page=0", std::nullopt},  // the library's chapter -1
        {"#page=9", std::nullopt},  // the library raises: no such page in the tree
    };
    for (const auto& c : cases) {
        const auto target = link_target(document, offsets, 1, c.uri);
        EXPECT_TRUE(same_target(target, c.expected))
            << c.uri << ": got " << describe(target) << ", expected " << describe(c.expected);
    }
}

// The flag tells a job that sent nothing from one that sent a message with no links; the message
// means something only when it is set.
struct SentLinks {
    bool sent = false;
    document::loader::PageLinks message;
};

// Runs one links job to its end on the calling thread, so whatever it sent is already in the
// channel when it is read. The number of offsets serves as the chapter count, and a null cookie
// means a load that cannot be cancelled.
SentLinks run_links_job(mupdf::LinkList links, const mupdf::DocumentHandle& document,
                        const std::vector<std::uint64_t>& offsets, std::uint64_t page,
                        std::shared_ptr<AbortCookie> cookie = nullptr) {
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
    // The lock is new for each call, which is enough because no other thread uses the document in
    // these tests.
    links_job({std::move(links), document, utils::SharedArray<std::uint64_t>::copy_of(offsets), offsets.size(),
               page, std::move(sender), std::move(cookie), std::make_shared<capture::DocumentCallsLock>()});
    SentLinks result;
    if (auto message = receiver.try_recv()) {
        result.sent = true;
        // std::get throws if the job sends some other kind of message, which fails the test.
        result.message = std::move(std::get<document::loader::PageLinks>(*message));
    }
    EXPECT_FALSE(receiver.try_recv().has_value()) << "at most one message";
    return result;
}

mupdf::LinkList page_links(const mupdf::DocumentHandle& document, std::int32_t page) {
    auto loaded = mupdf::load_page(document, page);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. The returned list outlives the page it was loaded from, which is
    // released on return.
    EXPECT_TRUE(loaded.has_value());
    auto links = mupdf::load_links(*loaded);
    EXPECT_TRUE(links.has_value());
    return std::move(*links);
}

// The records in index order, each checked against its tree leaf (box = rect, layer = index).
std::vector<const document::LinkRecord*> records_of(const document::PageLinks& links) {
    // The pointers refer to leaves inside the given tree, so the message must outlive the returned
    // vector. Callers keep it in a named variable for that reason.
    std::vector<const document::LinkRecord*> records;
    for (const auto& leaf : links.tree.leaves()) {
        EXPECT_EQ(leaf.box, leaf.value.rect);
        EXPECT_EQ(leaf.layer, leaf.value.index);
        records.push_back(&leaf.value);
    }
    // The order of the leaves belongs to the tree, so the records are sorted back into list order
    // before anything is compared by position.
    std::ranges::sort(records, {}, &document::LinkRecord::index);
    EXPECT_EQ(links.count, records.size());
    EXPECT_TRUE(links.scratch.scratch.empty());
    return records;
}

struct ExpectedLink {
    std::uint64_t index;
    capture::Box rect;
    LinkTarget target;
};

void expect_links(const document::PageLinks& links, const std::vector<ExpectedLink>& expected) {
    const auto records = records_of(links);
    // This ASSERT leaves the helper and not the calling test; it is there so that the loop does
    // not read past the end of the shorter list.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(records[i]->index, expected[i].index);
        EXPECT_EQ(records[i]->rect, expected[i].rect);
        EXPECT_TRUE(same_target(records[i]->target, expected[i].target))
            << "got " << describe(records[i]->target) << ", expected " << describe(expected[i].target);
    }
}

// Follows each kind of destination from PDF text through the library's link list and the job to
// the record. Objects 3, 4 and 5 are pages 0, 1 and 2, so a destination of 4 0 R must arrive as
// page 1.
TEST(LinksJob, DestinationTableOfAWrittenPdf) {
    // Link i's rectangle is (10, 700 - 20 i) .. (60, 710 - 20 i) in PDF space: page space
    // (10, -100 - 20 i) .. (60, -90 - 20 i) on these 800-point pages.
    const auto link = [](int i, const std::string& action, bool reversed = false) {
        // Reversed swaps both corners, so link 13 is written as 60 450 10 440. The record must
        // still have its minimum below its maximum: x 10 to 60 and y -360 to -350.
        const std::string x0 = reversed ? "60" : "10", x1 = reversed ? "10" : "60";
        const std::string y0 = std::to_string(reversed ? 710 - 20 * i : 700 - 20 * i);
        const std::string y1 = std::to_string(reversed ? 700 - 20 * i : 710 - 20 * i);
        return "<</Type/Annot/Subtype/Link/Rect[" + x0 + " " + y0 + " " + x1 + " " + y1 + "]" + action + ">>";
    };
    const mupdf::DocumentHandle document = open_pdf(pdf_with_links({
        link(0, "/Dest[4 0 R/Fit]"),
        link(1, "/Dest[4 0 R/FitB]"),
        link(2, "/Dest[4 0 R/FitH 700]"),
        link(3, "/Dest[4 0 R/FitBH 600]"),
        link(4, "/Dest[4 0 R/FitV 50]"),
        link(5, "/Dest[4 0 R/FitBV 60]"),
        link(6, "/Dest[5 0 R/FitR 50 600 150 700]"),
        link(7, "/Dest[4 0 R/XYZ 10 700 0]"),
        link(8, "/Dest[4 0 R/XYZ 10 700 1.5]"),
        link(9, "/Dest[4 0 R/XYZ null null null]"),
        link(10, "/A<</S/URI/URI(https://example.com/a)>>"),
        link(11, "/Dest(missing)"),  // a named destination the document lacks
        link(12, "/Dest[9/Fit]"),    // a page past the end
        link(13, "/Dest[3 0 R/Fit]", true),
    }));
    // The boxes come from the PDF rectangles by taking off the page height of 800: link 2 spans
    // 660 to 670 and so -140 to -130.
    const auto box = [](int i) {
        return capture::Box{10, -100 - 20.0F * static_cast<float>(i), 60, -90 - 20.0F * static_cast<float>(i)};
    };
    // Destination heights follow the same rule: FitH 700 becomes 700 - 800 = -100 and FitH 600
    // becomes -200. FitR is the exception, where 600 and 700 are negated without the page height
    // and arrive as -700 and -600.
    const auto sent = run_links_job(page_links(document, 0), document, {0}, 0);
    ASSERT_TRUE(sent.sent);
    EXPECT_EQ(sent.message.page, 0U);
    // The library itself drops the two links it cannot resolve when it loads the list, so the link
    // with the reversed rectangle is the twelfth of the list. It reads a zoom of 0 as 100 %, and
    // hands on FitR corners in the PDF's own coordinates (y up from the bottom).
    expect_links(sent.message.links,
                 {
                     {0, box(0), page_target(1, DestinationFit::Fit)},
                     {1, box(1), page_target(1, DestinationFit::Fit)},
                     {2, box(2), page_target(1, DestinationFit::FitH, -100)},
                     {3, box(3), page_target(1, DestinationFit::FitH, -200)},
                     {4, box(4), page_target(1, DestinationFit::FitV, 50)},
                     {5, box(5), page_target(1, DestinationFit::FitV, 60)},
                     {6, box(6), page_target(2, DestinationFit::FitR, 50, -700, 150, -600)},
                     {7, box(7), page_target(1, DestinationFit::XYZ, 10, -100, 1)},
                     {8, box(8), page_target(1, DestinationFit::XYZ, 10, -100, 1.5F)},
                     {9, box(9), page_target(1, DestinationFit::XYZ, NaN, NaN, NaN)},
                     {10, box(10), LinkTarget("https://example.com/a")},
                     {11, box(13), page_target(0, DestinationFit::Fit)},
                 });
}

TEST(LinksJob, SecondChapterStartsAfterTheFirstChaptersPages) {
    core::testing::TempDir dir;
    // The order in the text is next, lost, web. Listed last first, web has index 0, lost 1 and
    // next 2, so leaving out lost makes a gap and the last record keeps index 2.
    std::string first = "<p><a href=\"ch2.xhtml\">next</a> <a href=\"ch2.xhtml#nowhere\">lost</a> "
                        "<a href=\"https://example.com/\">web</a></p>";
    // The filler pushes the second chapter's start beyond page 1. A job that forgot to add the
    // chapter offset would then give page 0, which differs clearly from the expected page.
    for (int i = 0; i < 120; ++i) {
        first += "<p>Paragraph " + std::to_string(i) + " of the first chapter.</p>";
    }
    testing::write_epub(dir.path() / "two.epub", first, "<p>Second</p>");
    auto document = mupdf::open_document((dir.path() / "two.epub").string());
    ASSERT_TRUE(document.has_value());
    const auto offsets = chapter_offsets(*document);
    ASSERT_EQ(offsets.size(), 2U);
    ASSERT_GT(offsets[1], 1U) << "the first chapter should run over several pages";

    const auto sent = run_links_job(page_links(*document, 0), *document, offsets, 0);
    ASSERT_TRUE(sent.sent);
    // The library lists the page's links last first; the one to a missing anchor is left out and
    // the others keep their list positions.
    const auto records = records_of(sent.message.links);
    // The count is asserted first, since the checks after it index both records.
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0]->index, 0U);
    EXPECT_TRUE(same_target(records[0]->target, LinkTarget("https://example.com/")));
    EXPECT_EQ(records[1]->index, 2U);
    EXPECT_TRUE(same_target(records[1]->target, page_target(offsets[1], DestinationFit::XYZ, 0, 0, NaN)))
        << describe(records[1]->target);
}

// Two results that must not be confused: a cancelled job sends no message at all, while a finished
// job whose links were all left out still sends one, with an empty tree.
TEST(LinksJob, CancelledLoadSendsNothingAndAPageOfNoResolvedLinksSendsAnEmptyTree) {
    const mupdf::DocumentHandle document =
        open_pdf(pdf_with_links({"<</Type/Annot/Subtype/Link/Rect[0 0 10 10]/Dest[4 0 R/Fit]>>"}));
    // The abort is requested before the job starts, so the job has to notice it although the page
    // has a link that would resolve.
    auto cookie = AbortCookie::create();
    ASSERT_TRUE(cookie.has_value());
    (*cookie)->request_abort();
    EXPECT_FALSE(run_links_job(page_links(document, 0), document, {0}, 0, *cookie).sent);

    // An EPUB link whose anchor is missing is the one link of its page: the record is left out.
    core::testing::TempDir dir;
    testing::write_epub(dir.path() / "lost.epub", "<p><a href=\"ch2.xhtml#nowhere\">lost</a></p>", "<p>2</p>");
    auto epub = mupdf::open_document((dir.path() / "lost.epub").string());
    ASSERT_TRUE(epub.has_value());
    // The link is present in the list handed to the job and drops out when its target is resolved,
    // unlike the PDF case above, where the library shortens the list itself.
    const auto sent = run_links_job(page_links(*epub, 0), *epub, chapter_offsets(*epub), 0);
    ASSERT_TRUE(sent.sent);
    EXPECT_EQ(sent.message.links.count, 0U);
    EXPECT_EQ(sent.message.links.tree.size(), 0U);
    // With no leaves the tree's bounds are the empty box, not a box of size zero at the origin.
    EXPECT_EQ(sent.message.links.tree.envelope().box, capture::Box::empty());
}

// Every link of the corpus PDFs (but those that need a password) as the library's tool lists and
// resolves it: "page x0 y0 x1 y1" (library coordinates) then "uri URI" for an external link, "none"
// or "to CHAPTER PAGE".
constexpr const char* LINKS_SCRIPT = R"(var doc = new Document(scriptArgs[0]);
var n = doc.countPages();
for (var p = 0; p < n; ++p) {
  var links = doc.loadPage(p).getLinks();
  for (var i = 0; i < links.length; ++i) {
    var b = links[i].bounds, uri = links[i].uri;
    var line = p + " " + b[0] + " " + b[1] + " " + b[2] + " " + b[3] + " ";
    if (/^[A-Za-z][A-Za-z0-9+.-]*:/.test(uri)) { print(line + "uri " + uri); continue; }
    var d = doc.resolveLink(uri);
    print(line + (d.chapter < 0 ? "none" : "to " + d.chapter + " " + d.page));
  }
}
)";

// For each PDF the job's links are written as text lines, and the tool's output is then walked
// alongside them. Both sides go by page and then by list position, so links are paired by order
// and not searched for.
TEST(LinksJob, CorpusLinksAgreeWithTheLibrarysTool) {
    core::testing::TempDir dir;
    core::testing::write_file(dir.path() / "links.js", LINKS_SCRIPT);
    std::size_t total = 0;
    const std::filesystem::path corpus = QX_SHARED_DIR "/corpus";
    ASSERT_TRUE(std::filesystem::is_regular_file(corpus / "libre-office-link.pdf"))
        << "corpus file " << (corpus / "libre-office-link.pdf") << " is missing";
    std::vector<std::filesystem::path> pdfs;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes runs repeatable and failures easy to compare.
    std::ranges::sort(pdfs);
    for (const auto& path : pdfs) {
        SCOPED_TRACE(path.filename().string());
        auto document = mupdf::open_document(path.string());
        ASSERT_TRUE(document.has_value());
        // Pages of such a file cannot be loaded without the password, so it is left out of the
        // comparison.
        if (mupdf::needs_password(*document).value()) continue;
        std::istringstream tool(
            testing::command_output("mutool run '" + (dir.path() / "links.js").string() + "' '" + path.string() + "'"));
        const auto offsets = chapter_offsets(*document);
        const auto pages = mupdf::page_count(*document).value();
        // Holds the lines of all pages in one list, because the tool prints the whole document as
        // one stream.
        std::vector<std::string> ours;
        for (std::int32_t page = 0; page < pages; ++page) {
            const auto sent = run_links_job(page_links(*document, page), *document, offsets, page);
            for (const auto* record : records_of(sent.message.links)) {
                // Negating y swaps its ends: a record from -110 to -100 is printed as 100 and 110,
                // so the tool's upper edge comes from max_y and its lower edge from min_y.
                std::ostringstream line;
                // Back to library coordinates: page space is y negated.
                line << page << " " << record->rect.min_x << " " << -record->rect.max_y << " " << record->rect.max_x
                     << " " << -record->rect.min_y << " " << describe(record->target);
                ours.push_back(line.str());
            }
        }
        // Counts the job's lines used so far and is the index of the next. Lines the tool marks as
        // none do not advance it, since the job has no record for them.
        std::size_t matched = 0;
        std::string line;
        while (std::getline(tool, line)) {
            std::istringstream fields(line);
            std::int64_t page = 0;
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            std::string kind;
            fields >> page >> x0 >> y0 >> x1 >> y1 >> kind;
            if (kind == "none") continue;  // left out by the job
            // Guards the index in the next statement: if the job has fewer links than the tool,
            // the test stops here with the line that has no partner.
            ASSERT_LT(matched, ours.size()) << "the job lost the link " << line;
            std::istringstream mine(ours[matched++]);
            std::int64_t my_page = 0;
            float mx0 = 0, my0 = 0, mx1 = 0, my1 = 0;
            std::string my_kind;
            mine >> my_page >> mx0 >> my0 >> mx1 >> my1 >> my_kind;
            EXPECT_EQ(my_page, page) << line;
            EXPECT_TRUE(same_float(mx0, x0) && same_float(my0, y0) && same_float(mx1, x1) && same_float(my1, y1))
                << line << " against " << ours[matched - 1];
            if (kind == "uri") {
                std::string uri;
                fields >> uri;
                // The first word has been read into my_kind, so after the blanks are skipped the
                // rest of the stream is the URI.
                EXPECT_EQ(my_kind + " " + std::string(std::istreambuf_iterator<char>(mine >> std::ws), {}),
                          "external " + uri);
            } else {
                std::int64_t chapter = 0, within = 0;
                fields >> chapter >> within;
                std::uint64_t target_page = 0;
                mine >> target_page;
                EXPECT_EQ(my_kind, "page") << line;
                // The tool gives a page within its chapter and the job a page of the whole
                // document; adding the chapter's offset makes them comparable. at() throws for a
                // chapter without an offset.
                EXPECT_EQ(target_page, offsets.at(static_cast<std::size_t>(chapter)) + within) << line;
            }
        }
        // The loop finds links the job lost; this finds links it has beyond the tool's.
        EXPECT_EQ(matched, ours.size());
        total += matched;
    }
    // Keeps the test from passing when the tool printed little or nothing, which would leave the
    // loops above with nothing to compare.
    EXPECT_GT(total, 500U) << "the corpus should hold the links of its link, outline and annotation files";
}

}  // namespace
}  // namespace qx::core::loading
