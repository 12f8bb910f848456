#pragma once
// A page's links and the resolution of link URIs, through the calling thread's context.
//
//   auto links = qx::mupdf::load_links(page);              // the page's list, possibly empty
//   for (fz_link* link = links->get(); link; link = link->next) ...
//   auto dest = qx::mupdf::resolve_link_dest(document, link->uri);

#include "qx_mupdf/document.hpp"

#include <mupdf/fitz.h>

#include <utility>

namespace qx::mupdf {

// Owns one reference to the head of a page's link list (null for a page without links); dropping
// the head releases the whole list. May be moved to and released on any thread.
class LinkList {
public:
    explicit LinkList(fz_link* head) : head_(head) {}
    LinkList(LinkList&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
    LinkList& operator=(LinkList&& other) noexcept;
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;
    ~LinkList();

    fz_link* get() const { return head_; }

private:
    fz_link* head_;
};

Result<LinkList> load_links(const Page& page);

// The library's test for a URI that leaves the document: a scheme (a letter, then letters, digits,
// '+', '-' or '.') followed by ':'.
bool is_external_link(const char* uri);

// The destination of an internal link's URI. A destination the library cannot find comes back as a
// value with chapter -1; a failure while resolving is an error.
Result<fz_link_dest> resolve_link_dest(const DocumentHandle& document, const char* uri);

}  // namespace qx::mupdf
