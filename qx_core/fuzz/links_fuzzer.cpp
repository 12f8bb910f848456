// Arbitrary bytes opened as a document (the first byte picks PDF or EPUB, the rest is the file); its
// outline is read and every page's links go through the links job. Library failures must come back
// as values: no crash, no hang, no sanitizer report, and the jobs never raise. Plain HTML is left
// out: the library's own HTML parser (1.21.1) reads a null text on malformed markup while opening.
#include "document/loader_message.hpp"
#include "loading/links_job.hpp"
#include "loading/read_outline.hpp"
#include "qx_engine/channel.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/links.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace qx::core;

// Enough pages for every link road; a forged page count must not turn one input into a hang.
constexpr std::int32_t MAX_PAGES = 64;

const char* document_type(std::uint8_t selector)
{
    return selector < 0xC0 ? "application/pdf" : "application/epub+zip";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    auto document = qx::mupdf::open_document_from_memory(
        std::as_bytes(std::span(data + 1, size - 1)), document_type(data[0]));
    if (!document)
        return 0;
    if (auto needs = qx::mupdf::needs_password(*document); needs && *needs)
        (void)qx::mupdf::check_password(*document, "");

    std::vector<std::uint64_t> offsets;
    std::uint64_t pages = 0;
    const std::int32_t chapters = qx::mupdf::chapter_count(*document).value_or(0);
    for (std::int32_t chapter = 0; chapter < chapters; ++chapter) {
        offsets.push_back(pages);
        pages += static_cast<std::uint64_t>(std::max(qx::mupdf::chapter_page_count(*document, chapter).value_or(0), 0));
    }
    const auto outline = loading::read_outline(*document, offsets, offsets.size());
    for (std::size_t i = 0; i < outline.size(); ++i) {
        if (outline[i].end != document::OUTLINE_TO_END && (outline[i].end <= i || outline[i].end > outline.size()))
            __builtin_trap();  // an end must lie after its entry, within the list
    }

    const auto shared_offsets = utils::SharedArray<std::uint64_t>::copy_of(offsets);
    auto [sender, receiver] = qx::engine::make_channel<document::LoaderMessage>();
    for (std::int32_t number = 0; number < static_cast<std::int32_t>(std::min<std::uint64_t>(pages, MAX_PAGES));
         ++number) {
        auto page = qx::mupdf::load_page(*document, number);
        if (!page)
            continue;
        auto links = qx::mupdf::load_links(*page);
        if (!links || links->get() == nullptr)
            continue;
        loading::links_job({std::move(*links), *document, shared_offsets, offsets.size(),
                            static_cast<std::uint64_t>(number), sender, nullptr,
                            std::make_shared<qx::core::capture::DocumentCallsLock>()});
        (void)receiver.try_recv();
    }
    fz_empty_store(qx::mupdf::thread_context());  // the store is unlimited; keep every run independent
    return 0;
}
