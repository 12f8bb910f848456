// The annotations job: records in input order with texts in display order, and an R-tree over the
// records that have bounds; on hand-made lists and on the corpus files' annotations and widgets.
#include "loading/annotations_job.hpp"

#include "../support/test_support.hpp"
#include "written_documents.hpp"

#include "document/display_text.hpp"
#include "qx_engine/channel.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <mupdf/pdf.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::loading {
namespace {

// Runs the annotations job on hand-made records and on annotations read from corpus PDFs, and
// checks the single message it sends. Both tests go through run_annotations_job, after which
// expect_tree_of compares the tree in the message with the index entries passed in. For the
// corpus, read_raw_page builds the job's input through the guarded calls while tool_items gets a
// second reading of the same file from mutool, so the input is checked against the tool and the
// output against the input. Ids count up from bit 63 across a document's pages, in step with the
// tool's lines.
constexpr std::uint64_t ANNOTATION_ID = std::uint64_t{1} << 63;

// The job is called directly on this thread, so its message is already in the channel when
// try_recv looks and no waiting is needed. std::get throws if the message is of another kind.
document::loader::PageAnnotations run_annotations_job(std::vector<RawAnnotation> annotations,
                                                      std::vector<AnnotationIndexEntry> entries, std::uint64_t page) {
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
    annotations_job({std::move(annotations), std::move(entries), page, std::move(sender), std::nullopt});
    auto message = receiver.try_recv();
    EXPECT_TRUE(message.has_value()) << "the job always sends";
    EXPECT_FALSE(receiver.try_recv().has_value()) << "exactly one message";
    // EXPECT_TRUE lets the function go on, so a missing message has to be caught before it is
    // dereferenced.
    if (!message) return {};
    return std::move(std::get<document::loader::PageAnnotations>(*message));
}

// The tree's leaves as (box, layer, value) match the index entries, each value its own layer.
void expect_tree_of(const document::PageAnnotations& page, const std::vector<AnnotationIndexEntry>& entries) {
    EXPECT_EQ(page.count, entries.size());
    // The sizes must agree before leaves are indexed. A failed ASSERT leaves only this helper; the
    // calling test carries on.
    ASSERT_EQ(page.tree.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& leaf = page.tree.leaves()[i];
        EXPECT_EQ(leaf.box, entries[i].rect);
        // Layer and value are the record's index, not the position in the entries: with records 0
        // and 2 bounded, the second leaf carries 2.
        EXPECT_EQ(leaf.layer, entries[i].index);
        EXPECT_EQ(leaf.value, entries[i].index);
    }
    EXPECT_TRUE(page.scratch.scratch.empty());
}

TEST(AnnotationsJob, RecordsKeepInputOrderWithTextsInDisplayOrderAndOnlyBoundedOnesInTheTree) {
    // The boxes overlap where x is 30 to 40 and y is -40 to -20, which the point queries below
    // rely on.
    const capture::Box first{10, -50, 40, -20}, third{30, -40, 90, -10};
    const std::vector<AnnotationIndexEntry> entries{{first, 0}, {third, 2}};
    const auto sent = run_annotations_job(
        {
            {"\u05E9\u05DC\u05D5\u05DD", "Plain note", ANNOTATION_ID + 7, 1, first, 0},
            {"", "", ANNOTATION_ID + 8, 0, {}, -1},  // a widget whose bounds failed
            {"Alice", "\u0645\u0631\u062D\u0628\u0627 1", ANNOTATION_ID + 9, 1, third, 20},
        },
        entries, 4);
    EXPECT_EQ(sent.page, 4U);
    const auto& records = sent.annotations.records;
    ASSERT_EQ(records.size(), 3U);
    // The number in each DisplayText is 1 for the texts holding right-to-left letters and 0 for
    // the plain and empty ones. In the third record the contents end with a digit in reading
    // order, so the digit comes first in display order.
    const struct {
        document::DisplayText author, contents;
        std::uint32_t has_bounds;
        std::int32_t kind;
    } expected[] = {
        {{1, "\u05DD\u05D5\u05DC\u05E9"}, {0, "Plain note"}, 1, 0},  // right-to-left author reversed
        {{0, ""}, {0, ""}, 0, -1},
        {{0, "Alice"}, {1, "1 \u0627\u0628\u062D\u0631\u0645"}, 1, 20},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(records[i].author, expected[i].author);
        EXPECT_EQ(records[i].contents, expected[i].contents);
        EXPECT_EQ(records[i].id, ANNOTATION_ID + 7 + i);
        EXPECT_EQ(records[i].has_bounds, expected[i].has_bounds);
        EXPECT_EQ(records[i].kind, expected[i].kind);
    }
    EXPECT_EQ(records[0].rect, first);
    EXPECT_EQ(records[2].rect, third);
    expect_tree_of(sent.annotations, entries);

    // Where both bounded records lie under the point, the later one (greater layer) is hit.
    capture::LayeredRTreeScratch scratch;
    // The point lies in both boxes: 35 is within 10 to 40 and 30 to 90, and -30 is within -50 to
    // -20 and -40 to -10. The filter accepts every leaf, so the layer alone decides.
    const auto* hit = sent.annotations.tree.query_point(35, -30, scratch, [](const auto&) { return true; });
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->value, 2U);
    EXPECT_EQ(sent.annotations.tree.query_point(5, -5, scratch, [](const auto&) { return true; }), nullptr);

    // Empty input still produces a message, and a tree without leaves reports the empty box as its
    // envelope.
    const auto empty = run_annotations_job({}, {}, 1);
    EXPECT_TRUE(empty.annotations.records.empty());
    expect_tree_of(empty.annotations, {});
    EXPECT_EQ(empty.annotations.tree.envelope().box, capture::Box::empty());
}

// The page's annotations then its widgets, read as the load job reads them; ids continue `next_id`.
struct RawPage {
    std::vector<RawAnnotation> annotations;
    std::vector<AnnotationIndexEntry> entries;
};

// Adds a record for each annotation and widget even when some of its calls fail; a failed call
// costs that field alone. The caller's next_id is advanced in place, so numbering runs on from
// page to page.
RawPage read_raw_page(const mupdf::Page& page, std::uint64_t& next_id) {
    fz_context* ctx = mupdf::thread_context();
    RawPage raw;
    // Null means the page does not belong to a PDF. The result is then empty and no ids are used
    // up.
    pdf_page* pdf = pdf_page_from_fz_page(ctx, page.get());
    if (pdf == nullptr) return raw;
    // A failed call and a null string both become empty text, since building a std::string from
    // null is undefined. The copy also frees the record from the library's own string memory.
    const auto text = [](const char* value, ErrorRecord* error) {
        if (error) {
            (void)mupdf::error_from_record(error);
            return std::string();
        }
        return std::string(value ? value : "");
    };
    const auto add = [&](pdf_annot* annotation) {
        RawAnnotation record;
        ErrorRecord* error = nullptr;
        // The author is asked for only where the annotation can have one; for other kinds the
        // library raises an error.
        if (guarded_annotation_has_author(ctx, annotation, &error) == 1) {
            const char* author = guarded_annotation_author(ctx, annotation, &error);
            record.author = text(author, error);
        } else if (error) {
            (void)mupdf::error_from_record(error);
        }
        // Success is judged by this pointer, so it is cleared before the next call; a leftover
        // error would make a good result look failed.
        error = nullptr;
        const char* contents = guarded_annotation_contents(ctx, annotation, &error);
        record.contents = text(contents, error);
        error = nullptr;
        const std::int32_t kind = guarded_annotation_type(ctx, annotation, &error);
        // Kinds outside -1 to 25 fold into -1: 20 stays 20, while 26 becomes -1.
        record.kind = (error || kind < -1 || kind > 25) ? -1 : kind;
        if (error) (void)mupdf::error_from_record(error);
        error = nullptr;
        fz_rect bounds{};
        guarded_annotation_bounds(&bounds, ctx, annotation, &error);
        if (error) {
            (void)mupdf::error_from_record(error);
        } else {
            record.has_bounds = 1;
            // Negating y turns the page's downward axis upward and swaps which edge is lower: 20
            // and 50 become -20 and -50.
            record.rect = capture::Box::from_corners(bounds.x0, -bounds.y0, bounds.x1, -bounds.y1);
            // The record is appended further down, so the current size is the index it will get.
            // Appending it first would shift the entries by one.
            raw.entries.push_back({record.rect, raw.annotations.size()});
        }
        record.id = next_id++;
        raw.annotations.push_back(std::move(record));
    };
    for (pdf_annot* a = pdf_first_annot(ctx, pdf); a != nullptr; a = pdf_next_annot(ctx, a)) add(a);
    for (pdf_annot* w = pdf_first_widget(ctx, pdf); w != nullptr; w = pdf_next_widget(ctx, w)) add(w);
    return raw;
}

// The library's tool lists each annotation, then each widget, of every page: "PAGE AUTHOR
// CONTENTS" apart by tabs, texts percent-encoded, "?" where a widget does not tell.
constexpr const char* ANNOTATIONS_SCRIPT = R"(var doc = new Document(scriptArgs[0]);
for (var p = 0; p < doc.countPages(); ++p) {
  var page = doc.loadPage(p);
  var items = page.getAnnotations().concat(page.getWidgets());
  for (var i = 0; i < items.length; ++i) {
    var a = items[i];
    var author = a.hasAuthor ? encodeURIComponent(a.hasAuthor() ? a.getAuthor() : "") : "?";
    var contents = a.getContents ? encodeURIComponent(a.getContents() || "") : "?";
    print(p + "\t" + author + "\t" + contents);
  }
}
)";

// Undoes encodeURIComponent byte by byte, so "%D7%A9" becomes the two UTF-8 bytes of one letter. A
// percent sign without two characters after it is copied as it stands.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct ToolItem {
    std::int32_t page = 0;
    std::string author, contents;  // "?" when the tool does not tell
};

// Items keep the order of the output lines over all pages, so a running counter can index them.
// The encoding keeps tabs and line breaks inside texts from splitting fields.
std::vector<ToolItem> tool_items(const std::string& script, const std::string& pdf) {
    std::vector<ToolItem> items;
    std::istringstream lines(testing::command_output("mutool run '" + script + "' '" + pdf + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ToolItem item;
        std::string page;
        std::getline(fields, page, '\t');
        std::getline(fields, item.author, '\t');
        // With empty contents this read finds nothing and the field stays empty, as it should.
        std::getline(fields, item.contents, '\t');
        item.page = std::stoi(page);
        // A question mark in a real text arrives as %3F, so a bare one is the script's marker and
        // is kept as it is.
        if (item.author != "?") item.author = percent_decoded(item.author);
        if (item.contents != "?") item.contents = percent_decoded(item.contents);
        items.push_back(std::move(item));
    }
    return items;
}

TEST(AnnotationsJob, CorpusRecordsFollowTheLibrarysOrderWithConsecutiveIds) {
    core::testing::TempDir dir;
    core::testing::write_file(dir.path() / "annotations.js", ANNOTATIONS_SCRIPT);
    for (const char* name : {"annots.pdf", "annotated_pdf.pdf", "pdflatex-forms.pdf"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(QX_SHARED_DIR "/corpus/") + name;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "corpus file " << path << " is missing";
        const auto tool = tool_items((dir.path() / "annotations.js").string(), path);
        auto document = mupdf::open_document(path);
        ASSERT_TRUE(document.has_value());
        std::uint64_t next_id = ANNOTATION_ID;
        std::size_t item = 0;
        for (std::int32_t number = 0; number < mupdf::page_count(*document).value(); ++number) {
            auto page = mupdf::load_page(*document, number);
            ASSERT_TRUE(page.has_value());
            RawPage raw = read_raw_page(*page, next_id);
            // Copied first, because the vectors are moved into the job and the results are
            // compared with them afterwards.
            const RawPage input = raw;
            const auto sent = run_annotations_job(std::move(raw.annotations), std::move(raw.entries),
                                                  static_cast<std::uint64_t>(number));
            ASSERT_EQ(sent.annotations.records.size(), input.annotations.size());
            for (std::size_t i = 0; i < input.annotations.size(); ++i, ++item) {
                const auto& record = sent.annotations.records[i];
                ASSERT_LT(item, tool.size()) << "the tool lists fewer annotations";
                EXPECT_EQ(tool[item].page, number);
                EXPECT_EQ(record.id, ANNOTATION_ID + item);
                // The job reorders texts for display, so its output is compared with the converted
                // input, while the tool's texts are compared with the raw input.
                EXPECT_EQ(record.author, document::display_text_of(input.annotations[i].author));
                EXPECT_EQ(record.contents, document::display_text_of(input.annotations[i].contents));
                if (tool[item].author != "?") {
                    EXPECT_EQ(input.annotations[i].author, tool[item].author);
                }
                if (tool[item].contents != "?") {
                    EXPECT_EQ(input.annotations[i].contents, tool[item].contents);
                }
                EXPECT_EQ(record.has_bounds, input.annotations[i].has_bounds);
                EXPECT_EQ(record.rect, input.annotations[i].rect);
                EXPECT_EQ(record.kind, input.annotations[i].kind);
            }
            expect_tree_of(sent.annotations, input.entries);
        }
        // Catches annotations the tool lists but the walk missed; the check below keeps a file
        // without annotations from passing emptily.
        EXPECT_EQ(item, tool.size());
        EXPECT_GT(item, 0U);
    }
}

}  // namespace
}  // namespace qx::core::loading
