/*
 * Reports a failure through one process-wide hook, then lets the calling thread's catch depth
 * choose between throwing and ending the process. Reporters copy the hook's shared pointer under
 * the mutex and call it after unlocking, so a hook may itself replace the hook, and the old one
 * lives until its last call returns.
 */
#include "qx_base/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace qx::base {
namespace {

std::mutex hook_mutex;
std::shared_ptr<const PanicHook> installed_hook;  // guarded by hook_mutex
// Per thread, so a scope on one thread leaves a panic on another fatal; a count rather than a flag
// lets scopes nest.
thread_local int catch_depth = 0;

void default_hook(const PanicInfo& info) {
    std::fprintf(stderr, "[panic] %s: %.*s\n", format_location(info.location).c_str(),
                 static_cast<int>(info.message.size()), info.message.data());
    std::fflush(stderr);
}

std::shared_ptr<const PanicHook> current_hook() {
    std::lock_guard lock(hook_mutex);
    return installed_hook;
}

}  // namespace

void set_panic_hook(PanicHook hook) {
    auto next = hook ? std::make_shared<const PanicHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(hook_mutex);
    installed_hook = std::move(next);
}

std::string format_location(const std::source_location& location) {
    return fmt::format("{}:{}:{}", location.file_name(), location.line(), location.column());
}

PanicCatchScope::PanicCatchScope() { ++catch_depth; }
PanicCatchScope::~PanicCatchScope() { --catch_depth; }

void report_panic(std::string_view message, std::source_location location) {
    const PanicInfo info{message, location};
    if (auto hook = current_hook()) {
        (*hook)(info);
    } else {
        default_hook(info);
    }
}

void panic(std::string message, std::source_location location) {
    report_panic(message, location);
    if (catch_depth > 0) {
        throw PanicUnwind{std::move(message), location};
    }
    // _Exit runs no destructors or atexit handlers, so buffered stdio output is flushed first.
    std::fflush(nullptr);
    std::_Exit(PANIC_EXIT_STATUS);
}

}  // namespace qx::base
