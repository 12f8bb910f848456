/*
 * Flattens the library's outline tree into a vector, parents before children and children before
 * the next sibling, with each item's depth. An explicit stack keeps deep nesting off the call
 * stack.
 */
#include "qx_mupdf/outline.hpp"

#include "qx_base/utf8.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <utility>

namespace qx::mupdf {

Result<std::vector<OutlineItem>> read_outline_items(const DocumentHandle& document)
{
    fz_context* ctx = thread_context();
    ErrorRecord* error = nullptr;
    fz_outline* root = guarded_outline(ctx, document.get(), &error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});

    std::vector<OutlineItem> items;
    // Pending subtrees, the next one on top: a node's children go above its next sibling.
    std::vector<std::pair<const fz_outline*, std::uint32_t>> pending;
    if (root)
        pending.emplace_back(root, 0);
    while (!pending.empty()) {
        // A copy, because pop_back destroys the entry on the stack.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        OutlineItem& item = items.emplace_back();
        if (node->title)
            item.title = base::to_lossy_utf8(node->title);
        if (node->uri)
            item.uri = node->uri;
        item.depth = depth;
        // For A with child B and sibling C, C goes in first and B on top: A 0, B 1, C 0.
        if (node->next)
            pending.emplace_back(node->next, depth);
        if (node->down)
            pending.emplace_back(node->down, depth + 1);
    }
    // The stack points into this tree, so it goes only after the walk.
    fz_drop_outline(ctx, root);
    return items;
}

}  // namespace qx::mupdf
