/*
 * Checks links against a short list of schemes and passes accepted ones to xdg-open in a separate
 * process. A link travels from spawn_open_external_link to a pool task running open_external_link,
 * which decides and then calls open_with_shell. A detached thread waits for the child and reports
 * a bad exit through a callback. open_with_shell does not look at the scheme itself, so callers
 * with links from documents must go through open_external_link.
 */
#include "app/external_link.hpp"

#include "log/log_facility.hpp"
#include "qx_engine/task_pool.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

// POSIX leaves this declaration to the program. It is passed on so that xdg-open gets the same
// environment.
extern char** environ;

namespace qx::core::app {

namespace {

// The text of xdg-open's end when it failed, none when it exited with status 0.
std::optional<std::string> exit_failure(int status) {
    // WEXITSTATUS has a meaning only after WIFEXITED is true, so that test comes first.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    if (WIFEXITED(status)) return fmt::format("xdg-open exited with status {}", WEXITSTATUS(status));
    return std::string("xdg-open was ended by a signal");
}

}  // namespace

// The waiting thread keeps `failed` and may call it long after this function returned, so it must
// own what it captures. It is not called when the start itself fails.
std::expected<void, std::string> open_with_shell(std::string_view target, ExitFailure failed) {
    std::string program = "xdg-open";
    // A string_view need not end in a null byte and argv wants mutable pointers, hence the owned
    // copies.
    std::string argument(target);
    std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0) return std::unexpected(fmt::format("xdg-open could not be started: {}", std::strerror(spawned)));
    // A launcher may stay in the foreground as long as what it started runs: its exit is waited
    // for by a thread of its own, never by the caller (a pool worker or the frame).
    std::thread([pid, failed = std::move(failed)] {
        int status = 0;
        // A signal can interrupt the wait; giving up then would leave the child unreaped.
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                if (failed) failed(fmt::format("waiting for xdg-open failed: {}", std::strerror(errno)));
                return;
            }
        }
        if (auto failure = exit_failure(status); failure && failed) failed(std::move(*failure));
    }).detach();
    return {};
}

bool is_allowed_external_link(std::string_view link) {
    const auto colon = link.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(link.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == "mailto") return true;
    return (scheme == "http" || scheme == "https") && link.substr(colon + 1).starts_with("//");
}

std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall under the 0x20
        // test; as unsigned they pass through unchanged. Byte 0x1b becomes \x1b.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\x{:02x}", c);
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

void open_external_link(std::string link, bool disable_external_links) {
    const auto& log = log::logger(UTILS_TARGET);
    if (disable_external_links) {
        log->warn("Not following external link \"{}\": external links are disabled", escape_control_characters(link));
        return;
    }
    if (!is_allowed_external_link(link)) {
        log->warn("Not following external link \"{}\": only http, https and mailto links are opened",
                  escape_control_characters(link));
        return;
    }
    // Holds its own escaped copy and looks the logger up again, because it may run on the waiting
    // thread after this function's locals are gone.
    const auto report = [shown = escape_control_characters(link)](const std::string& why) {
        log::logger(UTILS_TARGET)->warn("Failed to follow external link \"{}\": {}", shown, why);
    };
    // A failed start is reported here and a failed exit through the callback, so one link never
    // logs both.
    if (auto opened = open_with_shell(link, report); !opened) report(opened.error());
}

void spawn_open_external_link(std::string link, bool disable_external_links) {
    engine::AsyncComputeTaskPool::get()
        .spawn_with_priority(SHELL_LINK_PRIORITY,
                             [link = std::move(link), disable_external_links]() mutable {
                                 open_external_link(std::move(link), disable_external_links);
                             })
        .detach();
}

}  // namespace qx::core::app
