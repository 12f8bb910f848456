// Text search: matches against a naive search of the lowercased text on random page texts (per page
// and whole-document), the quads of each match, and the search upkeep's task handling and
// current-match keeping.

#include "document/selection.hpp"
#include "document/text_search.hpp"
#include "text_fixture.hpp"
#include "task_pool_options.hpp"
#include "text_search_checks.hpp"
#include "worker_gate.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qx::core::document {
namespace {

using testing::HandText;
using testing::lower_ascii;

// A page of random characters from a small alphabet (ASCII capitals, a two-byte capital and its
// lowercase form, spaces), one glyph per character on one line; some glyphs have no width.
HandText random_page(std::mt19937& random, int length) {
    // The naive search lowers ASCII letters alone, so the two-byte capital and its lowercase form
    // stay different characters; a search that folded one into the other would disagree with it.
    // Both start with the same byte, which also gives near misses halfway through a character.
    static const char* const alphabet[] = {"a", "A", "b", "B", " ", "\xC3\x89", "\xC3\xA9", "a", "b"};
    std::uniform_int_distribution<int> pick(0, 8);
    std::uniform_int_distribution<int> degenerate(0, 7);
    HandText t;
    int last_line = -1;  // of the last glyph with a quad: joins are judged against it, as the builder does
    for (int i = 0; i < length; ++i) {
        testing::Quad q{{5.0F * static_cast<float>(i % 40), 12.0F * static_cast<float>(i / 40)}};
        const bool flat = degenerate(random) == 0;
        if (flat) q.u = {0, 0};
        // A glyph on a new line, or with i divisible by 7, starts a new run, so matches get one or
        // several quads. If glyph 40 has no width, last_line stays 0 and glyph 41 is not joined
        // either.
        t.glyph(alphabet[pick(random)], q, last_line == i / 40 && i % 7 != 0);
        if (!flat) last_line = i / 40;
    }
    return t;
}

// Searches the same random pages as per-page texts and as one whole-document text, and expects the
// naive answer from both. The fixed seed makes a failing round repeat on the next run.
TEST(TextSearch, AgreesWithNaiveSearchOnRandomTexts) {
    std::mt19937 random(106);
    // The cancel flag for search_task: false lets the search run to its end.
    const std::atomic<bool> running{false};
    for (int round = 0; round < 60; ++round) {
        // Length 0 is possible, so empty pages occur and must not shift the page numbers or
        // offsets of later matches.
        std::uniform_int_distribution<int> length(0, 90);
        const int page_count = 1 + round % 4;
        std::vector<HandText> pages;
        std::vector<std::string> texts;
        for (int p = 0; p < page_count; ++p) {
            pages.push_back(random_page(random, length(random)));
            texts.push_back(pages.back().builder.text);
        }
        PerPageText slots;
        std::vector<page_assets::TextSpan> records;
        for (int p = 0; p < page_count; ++p) {
            slots.pages.push_back(SharedTextData(pages[p].page(p)));
            records.push_back({static_cast<std::uint64_t>(p), pages[p].builder});
        }
        // Every slot is filled here, so the count of arrived pages equals the slot count, as
        // install_per_page would compute it.
        slots.installed = slots.pages.size();
        const DocumentText per_page = std::move(slots);
        const DocumentText whole =
            WholeDocumentText{std::make_shared<TextData>(page_assets::build_document_search_table(std::move(records)))};

        for (int q = 0; q < 12; ++q) {
            // A piece of a page's text (with its case swapped at times) or a few random characters.
            std::string query;
            const std::string& source = texts[q % page_count];
            if (q % 3 != 2 && !source.empty()) {
                // Start and length count bytes, so a query may begin or end inside a two-byte
                // character and must still match byte for byte. The start lies within the text, so
                // at least one byte is taken; substr cuts a length that runs past the end.
                std::uniform_int_distribution<std::size_t> at(0, source.size() - 1);
                const std::size_t start = at(random);
                query = source.substr(start, 1 + at(random) % 4);
                if (q % 2 == 0) {
                    for (char& c : query) {
                        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                    }
                }
            } else {
                // "aa" can overlap itself. The second literal is split because b is a hex digit
                // and would otherwise be read as part of the \x89 escape.
                query = q % 2 ? "aa" : "\xC3\x89" "b";
            }
            // The matches come in page order, then by offset, so the comparison below checks the
            // order of the results too.
            const auto expected = testing::naive_search(texts, query);
            // The binary search for texts beyond the suffix sorter's reach finds the same.
            for (const SharedTextData& page : std::get<PerPageText>(per_page).pages) {
                // find_occurrences gets the query already lowered, while search_task below takes
                // it as typed.
                EXPECT_EQ(find_occurrences(*page, lower_ascii(query), 0), find_occurrences(*page, lower_ascii(query)));
            }
            for (const DocumentText* searched : {&per_page, &whole}) {
                SCOPED_TRACE(::testing::Message() << "round " << round << " query \"" << query << "\" "
                                                  << (searched == &whole ? "whole" : "per page"));
                const auto result = search_task(query, *searched, running);
                ASSERT_TRUE(result.has_value());
                // checked_matches subtracts the start of the page's text, so the whole-document
                // matches compare equal to the same per-page offsets.
                EXPECT_EQ(testing::checked_matches(*result), expected);
            }
        }
    }
}

TEST(TextSearch, EdgeCasesOfMatches) {
    const std::atomic<bool> running{false};
    HandText aaa;
    aaa.glyph("a", {{0, 0}}, false).glyph("a", {{5, 0}}, true).glyph("a", {{10, 0}}, true);
    HandText degenerate;
    // Both glyphs have zero width, and the "y" between them has no glyph at all.
    degenerate.glyph("x", {{0, 0}, {0, 0}}, false).text_only("y").glyph("z", {{9, 0}, {0, 0}}, true);
    const DocumentText overlapping = PerPageText{{SharedTextData(aaa.page(0))}, 1};
    const DocumentText flat = PerPageText{{SharedTextData(degenerate.page(0))}, 1};

    const auto overlaps = search_task("AA", overlapping, running);
    ASSERT_EQ(overlaps->matches.size(), 2U);
    EXPECT_EQ(overlaps->matches[0].start, 0U);
    EXPECT_EQ(overlaps->matches[1].start, 1U);
    // Each match has six indices, one quad merged from its two joined glyphs. The middle glyph
    // belongs to both matches and is covered once for each.
    EXPECT_EQ(overlaps->highlights.at(0).match_ranges,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 6}, {6, 12}}));

    const auto corners = search_task("xyz", flat, running);
    ASSERT_EQ(corners->matches.size(), 1U);
    // Zero-width glyphs still count for the bounds: x runs from 0 to 9 and the default v axis
    // gives the height of 10.
    EXPECT_EQ(corners->matches[0].bounds.min_x, 0.0F);
    EXPECT_EQ(corners->matches[0].bounds.max_x, 9.0F);
    EXPECT_EQ(corners->matches[0].bounds.max_y, 10.0F);
    EXPECT_TRUE(corners->highlights.empty()) << "a page whose matches have no quad gets no entry";

    const auto text_only = search_task("y", flat, running);
    ASSERT_EQ(text_only->matches.size(), 1U);
    // With no glyph to extend them, the bounds keep their inverted start, minimum above maximum;
    // checked_matches recognizes a match without glyphs by this.
    EXPECT_EQ(text_only->matches[0].bounds.min_x, std::numeric_limits<float>::infinity());

    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(search_task("a", overlapping, cancelled).has_value()) << "a cancelled task sends nothing";
}

TEST(TextSearch, CurrentMatchKeepsPageAndOffsetAcrossWholeText) {
    const std::atomic<bool> running{false};
    HandText first;
    first.glyph("a", {{0, 0}}, false).glyph("b", {{5, 0}}, true);
    HandText second;
    second.glyph("b", {{0, 0}}, false).glyph("a", {{5, 0}}, true).glyph("b", {{10, 0}}, true);
    std::vector<page_assets::TextSpan> records{{0, first.builder}, {1, second.builder}};
    const DocumentText per_page = PerPageText{{SharedTextData(first.page(0)), SharedTextData(second.page(1))}, 2};
    const DocumentText whole =
        WholeDocumentText{std::make_shared<TextData>(page_assets::build_document_search_table(std::move(records)))};

    Document document;
    apply_search_results(document, *search_task("b", per_page, running));
    ASSERT_EQ(document.highlights.search.matches.size(), 3U);
    // "b" is found at page 0 offset 1, page 1 offset 0 and page 1 offset 2, so index 2 is the last
    // of them.
    document.current_match = 2;  // page 1, offset 2
    apply_search_results(document, *search_task("b", whole, running));
    ASSERT_EQ(document.current_match, 2U);
    const SearchMatch& kept = document.highlights.search.matches[2];
    EXPECT_EQ(kept.page, 1U);
    // Offsets now count from the start of the document: page 0 holds two bytes, so offset 2 of
    // page 1 becomes 4.
    EXPECT_EQ(kept.start, 4U);

    apply_search_results(document, *search_task("a", whole, running));
    EXPECT_EQ(document.current_match, std::nullopt) << "no match at or after page 1, offset 2";
    document.current_match = 1;  // page 1, offset 1
    apply_search_results(document, *search_task("b", whole, running));
    EXPECT_EQ(document.current_match, 2U) << "the first match at or after page 1, offset 1";
}


// Runs the search upkeep with a single async worker that the gate keeps busy, so a started search
// stays running until run_to_idle opens the gate. The pools are declared first, hence made before
// the gate needs them and destroyed after it.
struct SearchUpkeep : ::testing::Test {
    engine::TaskPools pools{core::testing::one_async_worker()};
    engine::test_support::WorkerGate gate;
    Document document;

    SearchUpkeep() {
        HandText t;
        t.glyph("a", {{0, 0}}, false).glyph("b", {{5, 0}}, true).glyph("c", {{10, 0}}, true);
        testing::install_per_page(document, {SharedTextData(t.page(0)), nullptr});
        document.load_status = LoadStatus::Loaded;
        gate.occupy(engine::AsyncComputeTaskPool::get());
    }
    void query(std::string text) {
        document.search_query = std::move(text);
        document.search_dirty = true;
        search_upkeep(document);
    }
    // Keeps calling the upkeep until no job is running; a pending query has had its turn by then.
    void run_to_idle() {
        gate.open();
        while (document.search_job.running) search_upkeep(document);
    }
};

// "a" is held at the gate, "b" waits behind it and "c" takes the place of "b". The one match at
// offset 2 of "abc" belongs to "c".
TEST_F(SearchUpkeep, OnlyTheNewestPendingQuerySurvives) {
    query("a");
    ASSERT_TRUE(document.search_job.running.has_value());
    query("b");
    query("c");
    ASSERT_TRUE(document.search_job.pending.has_value());
    EXPECT_EQ(document.search_job.pending->query, "c");
    EXPECT_TRUE(is_search_pending(document));
    run_to_idle();
    EXPECT_FALSE(is_search_pending(document));
    ASSERT_EQ(document.highlights.search.matches.size(), 1U);
    EXPECT_EQ(document.highlights.search.matches[0].start, 2U);
}

TEST_F(SearchUpkeep, AnEmptyQueryStopsTheTaskAndClearsTheResults) {
    query("b");
    run_to_idle();
    ASSERT_EQ(document.highlights.search.matches.size(), 1U);
    document.current_match = 0;
    // A gate once opened stays open: a second one holds the worker while "c" runs.
    engine::test_support::WorkerGate held;
    held.occupy(engine::AsyncComputeTaskPool::get());
    query("c");
    ASSERT_TRUE(document.search_job.running);
    // Taken out beforehand because the empty query removes the running job, and the flag has to be
    // read after that.
    const auto cancel = document.search_job.running->cancel;
    query("");
    EXPECT_TRUE(cancel->load());
    EXPECT_FALSE(document.search_job.running || document.search_job.pending);
    EXPECT_TRUE(document.highlights.search.matches.empty());
    EXPECT_EQ(document.current_match, std::nullopt);
    EXPECT_FALSE(is_search_pending(document));
}

}  // namespace
}  // namespace qx::core::document
