#pragma once
// AbortCookie: the library cookie of one load (zero-filled by the library's allocator), shared by
// reference count between the Document and the load's jobs. Its first field, abort, is the
// library's cancel flag: every library call handed the cookie stops at its next check once it is
// nonzero, and the jobs poll it between items. The last holder frees the cookie through its own
// thread's library context.

#include "qx_mupdf/errors.hpp"

#include <mupdf/fitz.h>

#include <atomic>
#include <expected>
#include <memory>

namespace qx::core::loading {

class AbortCookie {
public:
    // A fresh cookie, not aborted.
    static std::expected<std::shared_ptr<AbortCookie>, mupdf::MuPdfError> create();

    AbortCookie(const AbortCookie&) = delete;
    AbortCookie& operator=(const AbortCookie&) = delete;
    ~AbortCookie();

    // The cookie to hand to library calls.
    [[nodiscard]] fz_cookie* get() const { return cookie_; }

    // Sets the abort field to 1; stored with release order, read with acquire order.
    void request_abort() { std::atomic_ref<int>(cookie_->abort).store(1, std::memory_order_release); }
    [[nodiscard]] bool is_aborted() const {
        return std::atomic_ref<int>(cookie_->abort).load(std::memory_order_acquire) != 0;
    }

private:
    explicit AbortCookie(fz_cookie* cookie) : cookie_(cookie) {}
    fz_cookie* cookie_;
};

}  // namespace qx::core::loading
