#pragma once
// A fake xdg-open first on PATH while it lives.

#include "test_support.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qx::core::testing {

// A fake xdg-open that appends one line per run: its argument count and its arguments.
struct FakeXdgOpen {
    TempDir dir;
    std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    std::filesystem::path record = dir.path() / "runs";

    FakeXdgOpen() {
        const std::filesystem::path script = dir.path() / "xdg-open";
        write_file(script, "#!/bin/sh\nprintf '%s' \"$#\" >> '" + record.string() +
                                        "'\nfor a in \"$@\"; do printf ' %s' \"$a\" >> '" + record.string() +
                                        "'; done\necho >> '" + record.string() + "'\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
    }
    ~FakeXdgOpen() { ::setenv("PATH", old_path.c_str(), 1); }
    std::string runs() const { return std::filesystem::exists(record) ? read_file(record) : std::string{}; }
};

}  // namespace qx::core::testing
