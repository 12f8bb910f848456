#pragma once
// Shared test helpers: a temporary folder, whole-file I/O, a shell command's output and a
// capture of the log lines of chosen targets.

#include "log/log_facility.hpp"
#include "log/log_file_sink.hpp"

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::testing {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What a shell command writes to its standard output; empty when it cannot be started (its exit
// status is not looked at: callers check the output).
inline std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The file and line of the panic line "ERROR [panic] file:line:col: message" in a log text;
// none when the text holds no such line for this message.
struct PanicLocation {
    std::string file;
    int line = 0;
    int count = 0;  // how many such lines the text holds
};
inline std::optional<PanicLocation> find_panic_line(const std::string& log, std::string_view message) {
    constexpr std::string_view START = "ERROR [panic] ";
    std::optional<PanicLocation> found;
    for (std::size_t pos = log.find(START); pos != std::string::npos; pos = log.find(START, pos + 1)) {
        const std::size_t end = log.find('\n', pos);
        const std::string line = log.substr(pos + START.size(), end - pos - START.size());
        const std::string suffix = ": " + std::string(message);
        if (!line.ends_with(suffix)) continue;
        const std::string location = line.substr(0, line.size() - suffix.size());  // file:line:col
        const std::size_t column_colon = location.rfind(':');
        const std::size_t line_colon = location.rfind(':', column_colon - 1);
        if (column_colon == std::string::npos || line_colon == std::string::npos) continue;
        const int count = found ? found->count + 1 : 1;
        found = PanicLocation{location.substr(0, line_colon),
                              std::stoi(location.substr(line_colon + 1, column_colon - line_colon - 1)), count};
    }
    return found;
}

// Collects the lines that the given targets log while it lives.
class LogCapture {
public:
    explicit LogCapture(std::initializer_list<std::string_view> targets)
        : LogCapture(std::span<const std::string_view>(targets.begin(), targets.size())) {}
    explicit LogCapture(std::span<const std::string_view> targets) {
        sink_ = std::make_shared<Sink>();
        for (std::string_view target : targets) {
            auto logger = log::logger(target);
            logger->sinks().push_back(sink_);
            loggers_.push_back(std::move(logger));
        }
    }
    ~LogCapture() {
        for (auto& logger : loggers_) {
            std::erase(logger->sinks(), sink_);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines as the log file would hold them, without their line feeds.
    std::vector<std::string> lines() const {
        std::lock_guard lock(sink_->lines_mutex);
        return sink_->lines;
    }

private:
    struct Sink final : spdlog::sinks::base_sink<std::mutex> {
        mutable std::mutex lines_mutex;  // guards lines
        std::vector<std::string> lines;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::string line = log::format_log_line(msg.level, {msg.payload.data(), msg.payload.size()});
            line.pop_back();
            std::lock_guard lock(lines_mutex);
            lines.push_back(std::move(line));
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_;
    std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

}  // namespace qx::core::testing
