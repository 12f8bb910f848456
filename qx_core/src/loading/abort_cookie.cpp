/*
 * Allocates and frees the cookie through the calling thread's library context; a failed allocation
 * returns its error before an AbortCookie exists.
 */
#include "loading/abort_cookie.hpp"

#include "qx_mupdf/context.hpp"

namespace qx::core::loading {

std::expected<std::shared_ptr<AbortCookie>, mupdf::MuPdfError> AbortCookie::create() {
    ErrorRecord* error = nullptr;
    fz_cookie* cookie = guarded_cookie_new(mupdf::thread_context(), &error);
    if (error != nullptr) return std::unexpected(mupdf::error_from_record(error));
    // std::make_shared cannot reach the private constructor.
    return std::shared_ptr<AbortCookie>(new AbortCookie(cookie));
}

AbortCookie::~AbortCookie() { fz_free(mupdf::thread_context(), cookie_); }

}  // namespace qx::core::loading
