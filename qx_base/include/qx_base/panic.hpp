#pragma once
// Panics: broken invariants and programming errors.
//
// A panic calls the process-wide hook once (it logs), then either unwinds the current task (on a
// thread that runs tasks, see PanicCatchScope) or ends the process with status 101.
// Recoverable failures are values (std::expected), never panics.

#include <fmt/format.h>

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace qx::base {

inline constexpr int PANIC_EXIT_STATUS = 101;

struct PanicInfo {
    std::string_view message;
    std::source_location location;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the hook; safe to call from any thread. An empty hook restores the default, which
// writes "[panic] file:line:col: message" to standard error.
void set_panic_hook(PanicHook hook);

// "file:line:col", the location part of every panic line.
std::string format_location(const std::source_location& location);

// Thrown through a task after its panic was reported; deliberately not a std::exception so that
// ordinary error handling never swallows it.
struct PanicUnwind {
    std::string message;
    std::source_location location;
};

// While alive on a thread, a panic on that thread throws PanicUnwind instead of ending the
// process. Task workers hold one around every task they run. Scopes nest.
class PanicCatchScope {
public:
    PanicCatchScope();
    ~PanicCatchScope();
    PanicCatchScope(const PanicCatchScope&) = delete;
    PanicCatchScope& operator=(const PanicCatchScope&) = delete;
};

// Reports a failure through the hook without ending anything: for a task that threw an ordinary
// exception, which its worker then drops like a panicked task.
void report_panic(std::string_view message,
                  std::source_location location = std::source_location::current());

[[noreturn]] void panic(std::string message,
                        std::source_location location = std::source_location::current());

}  // namespace qx::base

// QX_PANIC("format {}", args...): panic with a formatted message at this source location.
#define QX_PANIC(...) ::qx::base::panic(::fmt::format(__VA_ARGS__))

// QX_ASSERT(condition, "format {}", args...): panic with the message when condition is false.
#define QX_ASSERT(condition, ...)                                    \
    do {                                                             \
        if (!(condition)) [[unlikely]] {                             \
            ::qx::base::panic(::fmt::format(__VA_ARGS__));         \
        }                                                            \
    } while (false)
