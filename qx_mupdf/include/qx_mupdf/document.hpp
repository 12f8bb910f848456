#pragma once
// Documents and pages: owning handles over the library's objects and the guarded calls that the
// loader needs, with failures as BindingError values. Every call uses thread_context() of the
// calling thread; handles may be moved to and released on any thread.
//
//   auto document = qx::mupdf::open_document("/path/file.pdf");
//   if (!document) log(format_binding_error(document.error()));
//   auto pages = qx::mupdf::page_count(*document);
//   auto page = qx::mupdf::load_page(*document, 0);

#include "qx_mupdf/errors.hpp"

#include <mupdf/fitz.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qx::mupdf {

template <class T>
using Result = std::expected<T, BindingError>;

// The shared holder of one library document (reference counted, shared between threads).
struct DocumentHolder {
    std::atomic<std::uint32_t> refs;
    fz_document* document;
};

// Releases one reference of a holder; the last one drops the library document through the calling
// thread's context and frees the holder.
void release_document_handle(DocumentHolder* holder);

// A counted reference to a library document: copies share the document.
class DocumentHandle {
public:
    // Takes over the caller's reference to document (non-null).
    explicit DocumentHandle(fz_document* document);
    DocumentHandle(const DocumentHandle& other) noexcept;
    DocumentHandle(DocumentHandle&& other) noexcept;
    DocumentHandle& operator=(DocumentHandle other) noexcept;
    ~DocumentHandle();

    fz_document* get() const { return holder_->document; }

private:
    DocumentHolder* holder_;
};

// One loaded page (owns one library reference).
class Page {
public:
    explicit Page(fz_page* page) : page_(page) {}
    Page(Page&& other) noexcept : page_(std::exchange(other.page_, nullptr)) {}
    Page& operator=(Page&& other) noexcept;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page();

    fz_page* get() const { return page_; }

private:
    fz_page* page_;
};

// text as the library takes it (NUL-terminated): Nul when it holds a NUL byte.
Result<std::string> checked_c_string(std::string_view text);

// Opens a document by path (PDF, or an image by its extension or content).
Result<DocumentHandle> open_document(std::string_view path);
// Opens a document from bytes; magic is a MIME type or file extension ("application/pdf", "png").
Result<DocumentHandle> open_document_from_memory(std::span<const std::byte> bytes,
                                                 std::string_view magic);

Result<bool> needs_password(const DocumentHandle& document);
// true when the password is accepted.
Result<bool> check_password(const DocumentHandle& document, std::string_view password);

Result<std::int32_t> chapter_count(const DocumentHandle& document);
Result<std::int32_t> chapter_page_count(const DocumentHandle& document, std::int32_t chapter);
// Pages over all chapters.
Result<std::int32_t> page_count(const DocumentHandle& document);
// number: absolute, counted over all chapters from 0.
Result<Page> load_page(const DocumentHandle& document, std::int32_t number);
Result<fz_rect> page_bounds(const Page& page);

}  // namespace qx::mupdf
