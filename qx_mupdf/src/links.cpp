/*
 * Reads a page's links into an owning list and resolves link targets, handing library failures
 * back as BindingError values.
 */
#include "qx_mupdf/links.hpp"

#include "qx_mupdf/context.hpp"
#include "qx_mupdf/guarded_calls.h"

namespace qx::mupdf {

LinkList& LinkList::operator=(LinkList&& other) noexcept
{
    // The old list ends up in other and is dropped by its destructor; self-assignment changes
    // nothing.
    std::swap(head_, other.head_);
    return *this;
}

LinkList::~LinkList()
{
    if (head_)
        fz_drop_link(thread_context(), head_);
}

Result<LinkList> load_links(const Page& page)
{
    ErrorRecord* error = nullptr;
    fz_link* head = guarded_page_links(thread_context(), page.get(), &error);
    // Only the record tells of failure: a null head without one is a valid, empty list.
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    return LinkList(head);
}

bool is_external_link(const char* uri)
{
    return fz_is_external_link(thread_context(), uri) != 0;
}

Result<fz_link_dest> resolve_link_dest(const DocumentHandle& document, const char* uri)
{
    ErrorRecord* error = nullptr;
    const fz_link_dest dest = guarded_resolve_link_dest(thread_context(), document.get(), uri, &error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    return dest;
}

}  // namespace qx::mupdf
