/*
 * Opens a document on the caller's thread, reduces the result to one OpenOutcome and sends it; the
 * page count used for that check also serves the load job.
 */
#include "loading/open_task.hpp"

#include <algorithm>
#include <string>

namespace qx::core::loading {

mupdf::BindingError no_pages_error() { return mupdf::MuPdfError{2, std::string(NO_PAGES_MESSAGE)}; }

ChapterPages count_chapter_pages(const mupdf::DocumentHandle& document) {
    ChapterPages count;
    const std::int32_t chapters = mupdf::chapter_count(document).value_or(0);
    for (std::int32_t chapter = 0; chapter < chapters; ++chapter) {
        // Taken before adding, so chapters of 3, 0 and 2 pages get the offsets 0, 3 and 3, and
        // pages ends at 5.
        count.offsets.push_back(count.pages);
        count.pages +=
            static_cast<std::uint64_t>(std::max(0, mupdf::chapter_page_count(document, chapter).value_or(0)));
    }
    return count;
}

namespace {

OpenOutcome open_outcome(const std::filesystem::path& path) {
    auto document = mupdf::open_document(path.native());
    if (!document) return std::move(document.error());
    auto needs_password = mupdf::needs_password(*document);
    if (!needs_password) return std::move(needs_password.error());
    // Pages are not counted while a password is needed; such a document is passed on without this
    // check.
    if (!*needs_password && count_chapter_pages(*document).pages == 0) return no_pages_error();
    return OpenedDocument{*needs_password, std::move(*document)};
}

}  // namespace

void open_document_task(const std::filesystem::path& path, const engine::Sender<OpenOutcome>& sender,
                        const std::function<void()>& wake) {
    (void)sender.send(open_outcome(path));
    if (wake) wake();
}

}  // namespace qx::core::loading
