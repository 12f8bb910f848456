/*
 * Formats a log event as one line of text and writes it to the file whose descriptor the sink
 * owns.
 */
#include "log/log_file_sink.hpp"

#include "utils/text_file.hpp"

#include <unistd.h>

#include <array>

namespace qx::core::log {

std::string format_log_line(spdlog::level::level_enum level, std::string_view message) {
    static constexpr std::array<std::string_view, 7> NAMES{"TRACE", "DEBUG", " INFO", " WARN",
                                                           "ERROR", "ERROR", "  OFF"};
    const auto index = static_cast<std::size_t>(level);
    std::string line;
    // Seven more than the message: five for the level, one space, one newline.
    line.reserve(message.size() + 7);
    // spdlog's critical is index 5 and reads ERROR, as does a level outside the table.
    line.append(index < NAMES.size() ? NAMES[index] : NAMES[4]);
    line.push_back(' ');
    line.append(message);
    line.push_back('\n');
    return line;
}

LogFileSink::LogFileSink(int fd) : fd_(fd) {}

LogFileSink::~LogFileSink() { ::close(fd_); }

void LogFileSink::log(const spdlog::details::log_msg& message) {
    const std::string line = format_log_line(
        message.level, std::string_view(message.payload.data(), message.payload.size()));
    std::lock_guard lock(write_mutex_);
    (void)utils::write_all(fd_, line);
}

}  // namespace qx::core::log
