#pragma once
// Runs a callable as a task would and returns the message it panicked with ("" when it did not).

#include "qx_base/panic.hpp"

#include <string>
#include <utility>

namespace qx::core::testing {

template <class F>
std::string panic_message(F&& body) {
    base::set_panic_hook([](const base::PanicInfo&) {});
    std::string message;
    try {
        base::PanicCatchScope scope;
        std::forward<F>(body)();
    } catch (const base::PanicUnwind& unwind) {
        message = unwind.message;
    }
    base::set_panic_hook(nullptr);
    return message;
}

}  // namespace qx::core::testing
