/*
 * Turns one page's list of library links into a searchable tree of link records and sends it to
 * the loader. links_job walks the list under the load's document lock, and link_target sorts each
 * URI into an external address or a place in the document. Links whose target can't be resolved
 * are left out. Rectangles and destinations have y negated, so both use the same y-up page space.
 */
#include "loading/links_job.hpp"

#include "qx_base/panic.hpp"
#include "qx_base/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace qx::core::loading {

// Maps a chapter and page to one page number for the whole document: with offsets 0 and 10, page 3
// of chapter 1 becomes 13. A negative location, or a chapter without an offset, gives no target.
std::optional<document::LinkTarget> target_from_dest(const fz_link_dest& dest,
                                                     std::span<const std::uint64_t> chapter_offsets,
                                                     std::uint64_t chapter_count) {
    if (dest.loc.chapter < 0 || dest.loc.page < 0) {
        return std::nullopt;
    }
    const auto chapter = static_cast<std::uint64_t>(dest.loc.chapter);
    if (chapter >= chapter_count || chapter >= chapter_offsets.size()) {
        return std::nullopt;
    }
    document::PageDestination target;
    target.page = chapter_offsets[chapter] + static_cast<std::uint64_t>(dest.loc.page);
    switch (dest.type) {
    case FZ_LINK_DEST_FIT:
    case FZ_LINK_DEST_FIT_B:
        target.fit = document::DestinationFit::Fit;
        break;
    case FZ_LINK_DEST_FIT_H:
    case FZ_LINK_DEST_FIT_BH:
        target.fit = document::DestinationFit::FitH;
        target.values[0] = -dest.y;
        break;
    case FZ_LINK_DEST_FIT_V:
    case FZ_LINK_DEST_FIT_BV:
        target.fit = document::DestinationFit::FitV;
        target.values[0] = dest.x;
        break;
    case FZ_LINK_DEST_FIT_R: {
        target.fit = document::DestinationFit::FitR;
        // Negating y swaps top and bottom: x 10, y 20, w 30, h 40 gives the corners (10, -20) and
        // (40, -60), so the second corner has the smaller y.
        const capture::Box box = capture::Box::from_corners(dest.x, -dest.y, dest.x + dest.w, -dest.y - dest.h);
        target.values[0] = box.min_x;
        target.values[1] = box.min_y;
        target.values[2] = box.max_x;
        target.values[3] = box.max_y;
        break;
    }
    case FZ_LINK_DEST_XYZ:
    // Types not listed above are read as a position with zoom.
    default:
        target.fit = document::DestinationFit::XYZ;
        target.values[0] = dest.x;
        target.values[1] = -dest.y;
        // Zoom 0 keeps the current zoom; percent becomes a factor; NaN and infinities stay.
        if (dest.zoom == 0.0F) {
            target.values[2] = std::numeric_limits<float>::quiet_NaN();
        } else if (std::isfinite(dest.zoom)) {
            // 150 percent becomes 1.5.
            target.values[2] = dest.zoom / 100.0F;
        } else {
            target.values[2] = dest.zoom;
        }
        break;
    }
    return target;
}

std::optional<document::LinkTarget> link_target(const mupdf::DocumentHandle& document,
                                                std::span<const std::uint64_t> chapter_offsets,
                                                std::uint64_t chapter_count, const char* uri) {
    // External links are settled first and never go to the document's resolver.
    if (mupdf::is_external_link(uri)) {
        return document::LinkTarget(base::to_lossy_utf8(uri));
    }
    const auto dest = mupdf::resolve_link_dest(document, uri);
    if (!dest) {
        return std::nullopt;
    }
    return target_from_dest(*dest, chapter_offsets, chapter_count);
}

void links_job(LinksJobInput input) {
    QX_ASSERT(input.document_calls != nullptr, "The links job needs the load's document lock");
    // An aborted job sends no message.
    if (input.abort_cookie && input.abort_cookie->is_aborted()) {
        return;
    }
    std::unique_lock document_calls(input.document_calls->mutex);
    using Leaf = capture::LayeredRTree<document::LinkRecord>::Leaf;
    std::vector<Leaf> leaves;
    std::uint64_t index = 0;
    // The index advances for skipped links too, so it is the link's place in the library's list:
    // if the first of three has no URI, the records get 1 and 2 while the count is 2.
    for (const fz_link* link = input.links.get(); link != nullptr; link = link->next, ++index) {
        if (link->uri == nullptr) {
            continue;
        }
        std::optional<document::LinkTarget> target =
            link_target(input.document, input.chapter_offsets.span(), input.chapter_count, link->uri);
        if (!target) {
            continue;
        }
        const fz_rect& r = link->rect;
        const capture::Box rect = capture::Box::from_corners(r.x0, -r.y0, r.x1, -r.y1);
        leaves.push_back({rect, index, document::LinkRecord{std::move(*target), rect, index}});
    }
    // The list is released while the lock is still held; the tree below needs nothing from the
    // library, so it is built after unlocking.
    input.links = mupdf::LinkList(nullptr);
    document_calls.unlock();

    document::loader::PageLinks message;
    // Read before the leaves are moved into the tree. A page without usable links still sends a
    // message, with count 0.
    message.links.count = leaves.size();
    message.links.tree = capture::LayeredRTree<document::LinkRecord>(std::move(leaves));
    message.page = input.page;
    input.sender.send(document::LoaderMessage(std::move(message)));
}

}  // namespace qx::core::loading
