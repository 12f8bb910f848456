#pragma once
// AbortCookie: the cancel flag of one load, shared by reference count between the Document and
// the load's jobs, which poll it between items.

#include <atomic>

namespace qx::core::loading {

struct AbortCookie {
    std::atomic<bool> abort{false};

    void request_abort() { abort.store(true, std::memory_order_release); }
    [[nodiscard]] bool is_aborted() const { return abort.load(std::memory_order_acquire); }
};

}  // namespace qx::core::loading
