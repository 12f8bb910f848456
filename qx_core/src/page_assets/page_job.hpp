#pragma once
// What every post-processing job of a page holds: the load's settings, the page, the progress
// records, the cancel flag and a sender of the loader channel. Jobs copy it; the shared parts are
// reference counted.

#include "capture/job_settings.hpp"
#include "capture/page_progress.hpp"
#include "document/loader_message.hpp"
#include "loading/abort_cookie.hpp"
#include "qx_base/panic.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qx::engine {
class TaskPool;
}

namespace qx::core::page_assets {

struct PageJobContext {
    capture::JobSettings settings;
    std::uint64_t page = 0;
    capture::PageProgressArray progress;
    std::size_t progress_count = 0;
    std::shared_ptr<loading::AbortCookie> abort;
    document::LoaderSender sender;

    [[nodiscard]] bool aborted() const { return abort->is_aborted(); }

    [[nodiscard]] capture::PageProgress& page_progress() const {
        QX_ASSERT(page < progress_count, "page {} beyond the {} progress records", page, progress_count);
        return progress[page];
    }

    // One stage of the page's post-processing is over.
    void count_done() const { page_progress().post_done.fetch_add(1, std::memory_order_acq_rel); }

    // The result of a send is not looked at: a closed channel drops the message.
    void send(document::LoaderMessage message) const { (void)sender.send(std::move(message)); }
};

// Runs a page's job somewhere: on the async compute pool, tagged with the page, in the program;
// at once in tests.
using SpawnPageJob = std::function<void(std::uint64_t page, std::function<void()> job)>;

// Spawns each job on `pool`, detached and tagged with its page.
SpawnPageJob pool_page_jobs(engine::TaskPool& pool);

}  // namespace qx::core::page_assets
