#pragma once
// Corpus documents loaded by the real load job (capture device, tessellation jobs, page
// post-processing, links and annotations jobs) into a Document, on the async-compute pool the
// caller has set up.

#include "../support/task_pool_options.hpp"
#include "capture/job_settings.hpp"
#include "document/document.hpp"
#include "document/loader_messages.hpp"
#include "loading/abort_cookie.hpp"
#include "loading/device_capture.hpp"
#include "loading/load_job.hpp"
#include "qx_engine/channel.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/document.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace qx::core::testing {

// A running load job of a corpus file, its messages arriving on `receiver`; the job ends by
// itself or once `cookie` asks it to stop.
struct CorpusLoad {
    engine::Receiver<document::LoaderMessage> receiver;
    std::shared_ptr<loading::AbortCookie> cookie;
    std::jthread job;
};

// Starts the load of corpus file `name` nearest `page` first. The error names a missing file or
// one that did not open.
inline std::expected<CorpusLoad, std::string> start_corpus_load(const std::string& name, std::uint64_t page) {
    const std::filesystem::path path = std::filesystem::path(QX_SHARED_DIR) / "corpus" / name;
    if (!std::filesystem::is_regular_file(path)) return std::unexpected("corpus file " + path.string() + " is missing");
    auto opened = mupdf::open_document(path.string());
    if (!opened) return std::unexpected("corpus file " + path.string() + " did not open");
    engine::set_focus_page(page);
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
    auto cookie = loading::AbortCookie::create().value();
    capture::JobSettings settings;
    settings.transparency_mode = 4;
    settings.max_texture_width = settings.max_texture_height = 4096;
    std::jthread job([input = loading::LoadJobInput{std::move(sender), std::move(*opened), settings, cookie,
                                                     loading::device_capture(loading::pipeline_page_work)}]() mutable {
        loading::run_load_job(std::move(input));
    });
    return CorpusLoad{std::move(receiver), std::move(cookie), std::move(job)};
}

// Every message of a whole load of corpus file `name` from page 0, in the order sent.
inline std::expected<std::vector<document::LoaderMessage>, std::string> corpus_messages(const std::string& name) {
    auto load = start_corpus_load(name, 0);
    if (!load) return std::unexpected(load.error());
    std::vector<document::LoaderMessage> messages;
    while (auto message = load->receiver.recv()) messages.push_back(std::move(*message));
    load->job.join();
    return messages;
}

// Loads the corpus file nearest `page` first into a Document showing `page`; with `whole` false
// the load stops once that page is complete and its links have arrived. The error names a missing
// file, one that did not open or a page that did not complete.
inline std::expected<document::Document, std::string> load_corpus_page(const std::string& name, std::uint64_t page,
                                                                       bool whole = false) {
    auto load = start_corpus_load(name, page);
    if (!load) return std::unexpected(load.error());
    document::Document doc;
    bool stopped = false;
    while (auto message = load->receiver.recv()) {
        document::apply_loader_message(doc, std::move(*message));
        if (!whole && !stopped && doc.page_complete(page) && page < doc.page_links.size() && doc.page_links[page]) {
            load->cookie->request_abort();
            stopped = true;
        }
    }
    load->job.join();
    if (!doc.page_complete(page)) return std::unexpected("page " + std::to_string(page) + " did not complete");
    doc.current_page = page;
    doc.load_status = whole ? document::LoadStatus::Loaded : document::LoadStatus::Canceled;
    return doc;
}

}  // namespace qx::core::testing
