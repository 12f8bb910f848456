#pragma once
// The annotations job: one page's annotations and widgets, as the load job read them, turned into
// AnnotationRecords with texts in display order and an R-tree over the records that have bounds,
// sent to the Document as one PageAnnotations message.
//
//   pool.spawn_for_page(page, [input = std::move(input)]() mutable {
//       annotations_job(std::move(input));
//   }).detach();

#include "capture/layered_rtree.hpp"
#include "document/annotations.hpp"
#include "document/loader_message.hpp"
#include "qx_mupdf/document.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::core::loading {

// One annotation or widget as the load job read it; a failed read left an empty text, has_bounds
// 0 or kind -1.
struct RawAnnotation {
    std::string author;
    std::string contents;
    std::uint64_t id = 0;          // 2^63 plus the running index in the load
    std::uint32_t has_bounds = 0;  // 1 when the library gave the rectangle
    capture::Box rect{};           // page space
    std::int32_t kind = -1;        // the library's annotation type, -1 to 25
};

// A record with bounds: its rectangle and its position in the page's list.
struct AnnotationIndexEntry {
    capture::Box rect{};
    std::uint64_t index = 0;
};

// What the load job hands the annotations job of one page.
struct AnnotationsJobInput {
    std::vector<RawAnnotation> annotations;          // the page's annotations, then its widgets
    std::vector<AnnotationIndexEntry> index_entries;  // one per record with bounds, in the same order
    std::uint64_t page = 0;
    document::LoaderSender sender;
    std::optional<mupdf::DocumentHandle> document;  // kept while the job runs
};

// Always sends the page's PageAnnotations, also once the load was cancelled. Each leaf of the tree
// holds a record's position, which is also its layer; the count is the number of index entries.
void annotations_job(AnnotationsJobInput input);

}  // namespace qx::core::loading
