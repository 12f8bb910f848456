#pragma once
// The text of a page and of the whole document: the batches' text spans joined into one page text
// (with a space or a break between spans where the glyphs show a gap or a new line), and the
// search tables made from it (the Document's TextData): the ASCII-lowercased text with its sorted
// suffix positions, the text with its segments and glyphs, where each page lies in it, and one
// glyph R-tree per page.

#include "document/text.hpp"
#include "page_assets/text_builder.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::core::page_assets {

// Moves the span's segments, with their bytes and glyphs, to the end of `builder`; the span is
// left without segments. A segment whose ranges do not lie within the span's text (on character
// boundaries) and glyphs is a broken invariant.
void append_span_text(TextBuilder& builder, TextSpan& span);

// The page's text from its spans, joined in key order; consumes the spans.
TextBuilder build_page_text(std::vector<TextSpan> spans);

// The page's table: one page range, one glyph tree; the builder is left as it is.
document::TextData build_page_search_table(const TextBuilder& builder, std::uint64_t page);

// The whole document's table from one record per page (key: page index), joined in page order
// with nothing between pages; consumes the records.
document::TextData build_document_search_table(std::vector<TextSpan> records);

// `text` with 0x20 added to every byte from 'A' to 'Z'; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);

// The start positions of all suffixes of `text` in ascending byte-wise order. Texts of
// `wide_from` bytes or more (by default those beyond the 32-bit interface of the suffix sorter)
// go through its 64-bit one; a text of more than `max_bytes` bytes (positions must fit u32) gets
// an empty table and one warning.
std::vector<std::uint32_t> build_suffix_array(std::string_view text, std::uint64_t max_bytes = std::uint64_t{1} << 32,
                                              std::uint64_t wide_from = std::uint64_t{1} << 31);

}  // namespace qx::core::page_assets
