#pragma once
// The links job: one page's library link list turned into LinkRecords with resolved targets and an
// R-tree over their rectangles, sent to the Document as one PageLinks message. link_target also
// resolves the targets of outline items.
//
//   pool.spawn_for_page(page, [input = std::move(input)]() mutable { links_job(std::move(input)); })
//       .detach();

#include "capture/load_context.hpp"
#include "document/links.hpp"
#include "document/loader_message.hpp"
#include "loading/abort_cookie.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/links.hpp"
#include "utils/shared_array.hpp"

#include <mupdf/fitz.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace qx::core::loading {

// What the load job hands the links job of one page.
struct LinksJobInput {
    mupdf::LinkList links;                              // the page's list, in the library's order
    mupdf::DocumentHandle document;                     // kept for resolving the links' URIs
    utils::SharedArray<std::uint64_t> chapter_offsets;  // the absolute index of each chapter's first page
    std::uint64_t chapter_count = 0;
    std::uint64_t page = 0;
    document::LoaderSender sender;
    std::shared_ptr<AbortCookie> abort_cookie;
    // The load's lock of library calls on `document` (non-null): the load job runs pages meanwhile.
    std::shared_ptr<capture::DocumentCallsLock> document_calls;
};

// The target of a resolved library destination: the chapter's offset plus the page within it, and
// the fit in page space (y negated). None when the destination names no chapter of the document
// (the library's chapter -1 for what it cannot find, or a chapter at or past the count) or a
// negative page. A page past the document's end is kept as it is.
std::optional<document::LinkTarget> target_from_dest(const fz_link_dest& dest,
                                                     std::span<const std::uint64_t> chapter_offsets,
                                                     std::uint64_t chapter_count);

// An external target holding the URI (as UTF-8, invalid sequences replaced) when the library calls
// it external, else the target of its resolved destination. None when the destination cannot be
// resolved, including a failure inside the library's resolution.
std::optional<document::LinkTarget> link_target(const mupdf::DocumentHandle& document,
                                                std::span<const std::uint64_t> chapter_offsets,
                                                std::uint64_t chapter_count, const char* uri);

// Sends the page's PageLinks unless the load was cancelled before the job started. A link whose
// target cannot be resolved is left out; the others keep their position in the library's list as
// their index (and as their layer in the tree), and the count is that of the records kept.
void links_job(LinksJobInput input);

}  // namespace qx::core::loading
