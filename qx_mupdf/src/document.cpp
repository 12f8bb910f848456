/*
 * Opens documents from a path or from memory, and answers questions about them, their pages and
 * their passwords. Each operation calls a guarded C function with the calling thread's context and
 * an ErrorRecord pointer that starts null; a record set on return becomes a BindingError. A
 * DocumentHandle shares one counted holder with its copies, and the last one to go drops the
 * library document. A Page owns its library page alone.
 */
#include "qx_mupdf/document.hpp"

#include "qx_mupdf/context.hpp"
#include "releases.hpp"

#include <utility>

namespace qx::mupdf {
namespace {

// Runs one guarded call: its result, or the caught failure as a BindingError.
template <class Call>
auto guarded(Call&& call) -> Result<decltype(call(std::declval<ErrorRecord**>()))>
{
    // Must start null: the guarded calls write it only on failure, and it alone tells a failure
    // from a real 0 or false.
    ErrorRecord* error = nullptr;
    auto value = call(&error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    return value;
}

Result<DocumentHandle> adopt_document(fz_document* document, ErrorRecord* error)
{
    // Tested first, since a failed open returns a null document as well. Null without a record
    // gets an error of its own below, so a handle is never made from null.
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    if (!document)
        return std::unexpected(BindingError{MuPdfError{FZ_ERROR_GENERIC, "no document"}});
    return DocumentHandle(document);
}

}  // namespace

void release_document_handle(DocumentHolder* holder)
{
    // fetch_sub returns the count before the decrease, so 1 means this was the last reference. The
    // acquire-release order makes the other threads' earlier use of the holder visible before it
    // is deleted.
    if (holder && holder->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        drop_library_document(holder->document);
        delete holder;
    }
}

DocumentHandle::DocumentHandle(fz_document* document) : holder_(new DocumentHolder{{1}, document}) {}

DocumentHandle::DocumentHandle(const DocumentHandle& other) noexcept : holder_(other.holder_)
{
    // Relaxed is enough, as the source handle already keeps the holder alive. The source must not
    // be a moved-from handle, whose holder is null.
    holder_->refs.fetch_add(1, std::memory_order_relaxed);
}

DocumentHandle::DocumentHandle(DocumentHandle&& other) noexcept
    : holder_(std::exchange(other.holder_, nullptr))
{
}

// Taking the argument by value serves both copy and move. After the swap it carries the old
// holder, which its destructor releases; self-assignment works too.
DocumentHandle& DocumentHandle::operator=(DocumentHandle other) noexcept
{
    std::swap(holder_, other.holder_);
    return *this;
}

DocumentHandle::~DocumentHandle()
{
    release_document_handle(holder_);
}

Page& Page::operator=(Page&& other) noexcept
{
    // The old page moves into other and is dropped when that object is destroyed.
    std::swap(page_, other.page_);
    return *this;
}

Page::~Page()
{
    // Uses the context of whichever thread destroys the page, not the one that loaded it.
    if (page_)
        fz_drop_page(thread_context(), page_);
}

Result<std::string> checked_c_string(std::string_view text)
{
    // C code would stop reading at the first nul and so use a shorter text. For the bytes a, nul,
    // b the error carries position 1.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return std::unexpected(BindingError{binding_error::Nul{std::string(text), nul}});
    return std::string(text);
}

Result<DocumentHandle> open_document(std::string_view path)
{
    const auto name = checked_c_string(path);
    if (!name)
        return std::unexpected(name.error());
    ErrorRecord* error = nullptr;
    fz_document* document = guarded_document_open(thread_context(), name->c_str(), &error);
    return adopt_document(document, error);
}

Result<DocumentHandle> open_document_from_memory(std::span<const std::byte> bytes,
                                                 std::string_view magic)
{
    const auto type = checked_c_string(magic);
    if (!type)
        return std::unexpected(type.error());
    fz_context* ctx = thread_context();
    ErrorRecord* error = nullptr;
    fz_buffer* buffer = guarded_buffer_from_bytes(ctx, bytes.data(), bytes.size(), &error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    fz_document* document = guarded_document_open_memory(ctx, buffer, type->c_str(), &error);
    // Dropped whether or not the open succeeded; the stream opened over the buffer holds a
    // reference of its own.
    drop_library_buffer(buffer);
    return adopt_document(document, error);
}

Result<bool> needs_password(const DocumentHandle& document)
{
    return guarded([&](ErrorRecord** e) {
        return guarded_password_needed(thread_context(), document.get(), e) != 0;
    });
}

Result<bool> check_password(const DocumentHandle& document, std::string_view password)
{
    const auto text = checked_c_string(password);
    if (!text)
        return std::unexpected(text.error());
    return guarded([&](ErrorRecord** e) {
        return guarded_password_check(thread_context(), document.get(), text->c_str(), e) != 0;
    });
}

Result<std::int32_t> chapter_count(const DocumentHandle& document)
{
    return guarded([&](ErrorRecord** e) {
        return guarded_chapter_count(thread_context(), document.get(), e);
    });
}

Result<std::int32_t> chapter_page_count(const DocumentHandle& document, std::int32_t chapter)
{
    return guarded([&](ErrorRecord** e) {
        return guarded_chapter_page_count(thread_context(), document.get(), chapter, e);
    });
}

Result<std::int32_t> page_count(const DocumentHandle& document)
{
    const auto chapters = chapter_count(document);
    if (!chapters)
        return chapters;
    std::int32_t total = 0;
    // Chapters of 10, 5 and 7 pages give 22. The first chapter that cannot be counted ends the
    // sum, and its error is returned instead of a partial total.
    for (std::int32_t chapter = 0; chapter < *chapters; ++chapter) {
        const auto pages = chapter_page_count(document, chapter);
        if (!pages)
            return pages;
        total += *pages;
    }
    return total;
}

Result<Page> load_page(const DocumentHandle& document, std::int32_t number)
{
    ErrorRecord* error = nullptr;
    fz_page* page = guarded_page_at(thread_context(), document.get(), number, &error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    // The Page takes over the reference that the guarded call returned.
    return Page(page);
}

Result<fz_rect> page_bounds(const Page& page)
{
    fz_rect bounds = fz_empty_rect;
    ErrorRecord* error = nullptr;
    guarded_page_bounds(&bounds, thread_context(), page.get(), &error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    return bounds;
}

}  // namespace qx::mupdf
