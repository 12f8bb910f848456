#pragma once
// The log file output: each event becomes one complete line, formatted on the emitting thread
// and written with one write loop under the file lock, so lines never interleave.

#include <spdlog/sinks/sink.h>

#include <mutex>
#include <string>
#include <string_view>

namespace qx::core::log {

// "LEVEL message\n": the level right-aligned in five characters ("TRACE", "DEBUG", " INFO",
// " WARN", "ERROR"), a space, the message. No time, target, thread or colour.
std::string format_log_line(spdlog::level::level_enum level, std::string_view message);

class LogFileSink final : public spdlog::sinks::sink {
public:
    // Takes ownership of the open descriptor; it stays open for the life of the sink.
    explicit LogFileSink(int fd);
    ~LogFileSink() override;
    LogFileSink(const LogFileSink&) = delete;
    LogFileSink& operator=(const LogFileSink&) = delete;

    // A failed write loses that line silently; later lines are still attempted.
    void log(const spdlog::details::log_msg& message) override;
    void flush() override {}
    // The line format is fixed; patterns and formatters are ignored.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::mutex write_mutex_;  // serialises writes to fd_
    int fd_;
};

}  // namespace qx::core::log
