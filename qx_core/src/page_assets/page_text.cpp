/*
 * Assembles the text of a page from its spans, and turns finished text into the tables used for
 * searching. Spans and page records are first sorted by key, then append_span_text copies each one
 * to the end of a common builder and renumbers its offsets. build_page_text also joins
 * neighbouring spans, while build_document_search_table puts page records one after another
 * without joins. Both table builders index a lowercase copy of the text with a suffix array and
 * add glyph trees whose entries are numbered in the table's glyph list.
 */
#include "page_assets/page_text.hpp"

#include "qx_base/panic.hpp"

#include <divsufsort.h>
#include <divsufsort64.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

namespace qx::core::page_assets {
namespace {

std::uint32_t count_of(std::size_t n) { return static_cast<std::uint32_t>(n); }

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx: in C3 A9, A9 is a
// continuation byte and C3 is not.
bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the text counts as a boundary, so a segment may end there; a position beyond it does
// not.
bool on_boundary(const std::string& text, std::uint32_t at) {
    return at == text.size() || (at < text.size() && !is_continuation_byte(text[at]));
}

// The glyph tree of `glyphs`, entry i naming glyph `first + i`.
document::GlyphTree glyph_tree(const std::vector<document::TextGlyph>& glyphs, std::uint32_t first) {
    std::vector<document::GlyphQuadEntry> entries;
    entries.reserve(glyphs.size());
    for (std::uint32_t i = 0; i < glyphs.size(); ++i) {
        const auto& glyph = glyphs[i];
        entries.push_back({glyph.origin, glyph.u_axis, glyph.v_axis, first + i});
    }
    return document::GlyphTree(std::move(entries));
}

// The sort is not stable, so spans with equal keys may end in either order.
void sort_by_key(std::vector<TextSpan>& spans) {
    std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.key < b.key; });
}

// Reads data.text, which must be set before the call. Lowercasing keeps the byte count, so a
// position found in search_text is also valid in text and byte_segments.
void fill_search_text(document::TextData& data) {
    data.search_text = ascii_lowercase(data.text);
    data.suffix_array = build_suffix_array(data.search_text);
    if (data.suffix_array.empty()) data.search_text.clear();  // nothing to find in an unindexed text
}

}  // namespace

void append_span_text(TextBuilder& builder, TextSpan& span) {
    const TextBuilder& source = span.builder;
    std::vector<TextSegment> segments = std::move(span.builder.segments);
    span.builder.segments.clear();
    for (const TextSegment& segment : segments) {
        QX_ASSERT(segment.text_start <= segment.text_end && segment.text_end <= source.text.size() &&
                      on_boundary(source.text, segment.text_start) && on_boundary(source.text, segment.text_end),
                  "span segment text {}..{} outside a text of {} bytes", segment.text_start, segment.text_end,
                  source.text.size());
        QX_ASSERT(segment.glyph_start <= segment.glyph_end && segment.glyph_end <= source.glyphs.size(),
                  "span segment glyphs {}..{} outside {} glyphs", segment.glyph_start, segment.glyph_end,
                  source.glyphs.size());
        // Taken before the push below, so it is the number this segment is about to get; its bytes
        // and glyphs are tagged with it.
        const std::uint32_t index = count_of(builder.segments.size());
        const std::uint32_t text_start = count_of(builder.text.size());
        const std::uint32_t glyph_start = count_of(builder.glyphs.size());
        builder.text.append(source.text, segment.text_start, segment.text_end - segment.text_start);
        // One entry per byte keeps byte_segments as long as the text it describes.
        builder.byte_segments.insert(builder.byte_segments.end(), segment.text_end - segment.text_start, index);
        for (std::uint32_t g = segment.glyph_start; g < segment.glyph_end; ++g) {
            TextGlyph glyph = source.glyphs[g];
            glyph.segment = index;
            builder.glyphs.push_back(glyph);
        }
        builder.segments.push_back({text_start, count_of(builder.text.size()), glyph_start,
                                    count_of(builder.glyphs.size()), segment.layer});
    }
}

TextBuilder build_page_text(std::vector<TextSpan> spans) {
    sort_by_key(spans);
    std::size_t bytes = 0, glyphs = 0, segments = 0;
    for (const TextSpan& span : spans) {
        bytes += span.builder.text.size() + 1;
        glyphs += span.builder.glyphs.size() + 1;
        segments += span.builder.segments.size() + 1;
    }
    TextBuilder page = new_text_builder(bytes, glyphs, segments);
    for (TextSpan& span : spans) {
        TextBuilder& source = span.builder;
        // The join has to come before append_span_text, which empties source.segments and copies
        // the glyphs: joins_previous is set on the source glyph so that the copy carries it. A
        // span without a segment, or whose first segment starts past its glyphs, is appended
        // without a join.
        if (!source.segments.empty() && source.segments.front().glyph_start < source.glyphs.size()) {
            TextGlyph& next = source.glyphs[source.segments.front().glyph_start];
            const TextJoin join = classify_text_join(page.glyphs, {next.origin, next.u_axis, next.v_axis},
                                                     join_size(page, source.reference_size));
            next.joins_previous = join.same_line;
            join_text_segments(page, join, source.segments.front().layer);
        }
        const float span_last_size = source.last_size;
        append_span_text(page, span);
        // append_span_text does not carry last_size over. A span without a positive size leaves
        // the value of an earlier span in place.
        if (span_last_size > 0.0f) page.last_size = span_last_size;
    }
    return page;
}

std::string ascii_lowercase(std::string_view text) {
    std::string lower(text);
    for (char& byte : lower) {
        // Bytes of multi-byte UTF-8 characters lie outside A to Z and stay as they are, so only
        // ASCII letters match regardless of case.
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte + 0x20);
    }
    return lower;
}

// Returns the start offsets of all suffixes in byte order: "banana" gives 5, 3, 1, 0, 4, 2. A text
// over max_bytes gives an empty array, just as an empty text does. Offsets are stored in 32 bits,
// so max_bytes must not exceed 2^32.
std::vector<std::uint32_t> build_suffix_array(std::string_view text, std::uint64_t max_bytes, std::uint64_t wide_from) {
    const std::uint64_t n = text.size();
    if (n > max_bytes) {
        spdlog::warn("A text of {} bytes is too long to be searched", n);
        return {};
    }
    std::vector<std::uint32_t> positions(n);
    if (n == 0) return positions;
    const auto* bytes = reinterpret_cast<const sauchar_t*>(text.data());
    // The narrow sorter takes its length as a signed saidx_t, so a longer text goes to the 64-bit
    // one whatever wide_from says.
    if (n < wide_from && n <= static_cast<std::uint64_t>(std::numeric_limits<saidx_t>::max())) {
        std::vector<saidx_t> sorted(n);
        QX_ASSERT(divsufsort(bytes, sorted.data(), static_cast<saidx_t>(n)) == 0, "suffix sort of {} bytes", n);
        std::copy(sorted.begin(), sorted.end(), positions.begin());
    } else {
        std::vector<saidx64_t> sorted(n);
        QX_ASSERT(divsufsort64(bytes, sorted.data(), static_cast<saidx64_t>(n)) == 0, "suffix sort of {} bytes",
                  n);
        std::transform(sorted.begin(), sorted.end(), positions.begin(),
                       [](saidx64_t at) { return static_cast<std::uint32_t>(at); });
    }
    return positions;
}

// The builder is copied from, not consumed, so the caller can still use it afterwards. The single
// page range covers the whole text, and glyph numbers start at 0.
document::TextData build_page_search_table(const TextBuilder& builder, std::uint64_t page) {
    document::TextData data;
    data.text = builder.text;
    fill_search_text(data);
    data.byte_segments = builder.byte_segments;
    data.glyphs = builder.glyphs;
    data.segments = builder.segments;
    data.page_ranges.push_back({page, 0, count_of(builder.text.size()), 0, count_of(builder.glyphs.size())});
    data.glyph_trees.push_back(glyph_tree(builder.glyphs, 0));
    return data;
}

document::TextData build_document_search_table(std::vector<TextSpan> records) {
    sort_by_key(records);
    std::size_t bytes = 0, glyphs = 0, segments = 0;
    for (const TextSpan& record : records) {
        bytes += record.builder.text.size();
        glyphs += record.builder.glyphs.size();
        segments += record.builder.segments.size();
    }
    TextBuilder whole = new_text_builder(bytes, glyphs, segments);
    document::TextData data;
    data.page_ranges.reserve(records.size());
    data.glyph_trees.reserve(records.size());
    for (TextSpan& record : records) {
        const std::uint32_t text_start = count_of(whole.text.size());
        const std::uint32_t glyph_start = count_of(whole.glyphs.size());
        // Entry i is named glyph_start + i, which matches the copied glyphs only if the record's
        // segments cover its glyphs in order and without gaps. After a first record of 3 glyphs,
        // the second one's tree starts at glyph 3.
        data.glyph_trees.push_back(glyph_tree(record.builder.glyphs, glyph_start));
        append_span_text(whole, record);
        data.page_ranges.push_back({record.key, text_start, count_of(whole.text.size()), glyph_start,
                                    count_of(whole.glyphs.size())});
    }
    // The text moves first because fill_search_text reads it from data.
    data.text = std::move(whole.text);
    fill_search_text(data);
    data.byte_segments = std::move(whole.byte_segments);
    data.glyphs = std::move(whole.glyphs);
    data.segments = std::move(whole.segments);
    return data;
}

}  // namespace qx::core::page_assets
