#pragma once
// Runs code that must panic, catching the panic instead of ending the test process.

#include "qx_base/panic.hpp"

#include <functional>
#include <optional>
#include <string>

namespace qx::tess::testing {

// The panic message of `body`, or nothing when it returned normally.
inline std::optional<std::string> panic_message(const std::function<void()>& body) {
    base::set_panic_hook([](const base::PanicInfo&) {});
    base::PanicCatchScope scope;
    std::optional<std::string> message;
    try {
        body();
    } catch (const base::PanicUnwind& unwind) {
        message = unwind.message;
    }
    base::set_panic_hook({});
    return message;
}

inline bool starts_with(const std::optional<std::string>& message, const std::string& prefix) {
    return message && message->rfind(prefix, 0) == 0;
}

}  // namespace qx::tess::testing
