#pragma once
// Runs a callable as a task would and returns the message it panicked with ("" when it did not).

#include "panic.hpp"

#include <string>
#include <utility>

namespace qx::core::testing {

template <class F>
std::string panic_message(F&& body) {
    engine::set_panic_hook([](const engine::PanicInfo&) {});
    std::string message;
    try {
        engine::PanicCatchScope scope;
        std::forward<F>(body)();
    } catch (const engine::PanicUnwind& unwind) {
        message = unwind.message;
    }
    engine::set_panic_hook(nullptr);
    return message;
}

}  // namespace qx::core::testing
