#pragma once
// The open task: opens one requested document on a worker of the async compute pool, asks whether
// it needs a password, counts the pages of one that needs none, and sends exactly one OpenOutcome
// into its channel before it wakes the event loop.
//
//   auto [sender, receiver] = engine::make_channel<OpenOutcome>();
//   pool.spawn([=] { open_document_task(path, sender, wake); }).detach();

#include "qx_engine/channel.hpp"
#include "qx_mupdf/document.hpp"

#include <filesystem>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

namespace qx::core::loading {

inline constexpr std::string_view NO_PAGES_MESSAGE = "Failed to open document because it had 0 pages";

struct OpenedDocument {
    bool needs_password = false;
    mupdf::DocumentHandle document;  // dropping the outcome releases it
};
using OpenOutcome = std::variant<OpenedDocument, mupdf::BindingError>;

// The error of a document without pages: MuPdf {2, NO_PAGES_MESSAGE}.
mupdf::BindingError no_pages_error();

// The absolute index of each chapter's first page and the pages over all chapters; a failing
// count of chapters or of a chapter's pages is 0, without a log.
struct ChapterPages {
    std::vector<std::uint64_t> offsets;
    std::uint64_t pages = 0;
};
ChapterPages count_chapter_pages(const mupdf::DocumentHandle& document);

// Opens `path` (a NUL byte in it is the Nul error), then asks for a password; a document that needs
// none and has no pages is no_pages_error. Sends the outcome (dropped with its document when the
// receiver is gone) and then runs `wake` in every case.
void open_document_task(const std::filesystem::path& path, const engine::Sender<OpenOutcome>& sender,
                        const std::function<void()>& wake);

}  // namespace qx::core::loading
