#pragma once
// The process-wide log: one spdlog logger per target (a module path such as
// "qx_core::utils::directories"), each filtered by level_for_target, all writing to
// the one log file "Log.txt" in the data folder. Nothing goes to a console.
//
// Usage: log::logger(SETTINGS_TARGET)->info("Saved settings to ...");
// Loggers may be taken before set-up; their events are dropped until set_up_logging() runs.

#include "qx_base/panic.hpp"
#include "utils/directories.hpp"

#include <spdlog/logger.h>

#include <expected>
#include <memory>
#include <string_view>

namespace qx::core::log {

inline constexpr std::string_view LOG_TARGET = "qx_core::plugins::log";

// The logger of `target`, created on first use with the target's level. Thread-safe; the
// returned reference stays valid for the life of the process.
const std::shared_ptr<spdlog::logger>& logger(std::string_view target);

// Opens the log file for writing, emptied, every write appended at its end (so a second running
// instance cannot leave holes). Creates a missing data folder and retries once. Only a regular
// file is taken, and the open never waits: anything else (a FIFO) fails with Io "not a regular file".
std::expected<int, utils::FileError> open_log_file(const utils::OptionalPath& path);

// Gives every logger, existing and future, `output` (null: events are filtered and dropped), and
// makes the target "" logger spdlog's default, so libraries that log through spdlog's plain
// interface pass the same filter into the same file. Once per process, at start-up before any
// other thread logs; a second call panics.
void install_log_output(std::shared_ptr<spdlog::sinks::sink> output);

// The whole set-up: installs log_panic_hook, opens the log file at `path` and installs it as the
// output. Without a file it logs the failure (which reaches no file) and reports that one line
// on standard error.
void set_up_logging(const utils::OptionalPath& path);

// The panic hook: one error event "[panic] file:line:col: message".
void log_panic_hook(const base::PanicInfo& info);

}  // namespace qx::core::log
