/*
 * Moves one page's raw annotations into records, builds the tree from the prepared index entries
 * and sends both in one message.
 */
#include "loading/annotations_job.hpp"

#include "document/display_text.hpp"

#include <utility>

namespace qx::core::loading {

void annotations_job(AnnotationsJobInput input) {
    document::loader::PageAnnotations message;
    document::PageAnnotations& page = message.annotations;
    page.records.reserve(input.annotations.size());
    for (RawAnnotation& raw : input.annotations) {
        page.records.push_back({document::display_text_of(std::move(raw.author)),
                                document::display_text_of(std::move(raw.contents)), raw.id,
                                raw.has_bounds, raw.rect, raw.kind});
    }
    input.annotations = {};

    using Leaf = capture::LayeredRTree<std::uint64_t>::Leaf;
    std::vector<Leaf> leaves;
    leaves.reserve(input.index_entries.size());
    // The leaf takes entry.index, not the loop's count, because records without bounds have no
    // entry: of three records whose second has no bounds, the leaves hold 0 and 2.
    for (const AnnotationIndexEntry& entry : input.index_entries) {
        leaves.push_back({entry.rect, entry.index, entry.index});
    }
    input.index_entries = {};
    // Read before the next line moves the leaves away.
    page.count = leaves.size();
    page.tree = capture::LayeredRTree<std::uint64_t>(std::move(leaves));
    message.page = input.page;
    input.sender.send(document::LoaderMessage(std::move(message)));
}

}  // namespace qx::core::loading
