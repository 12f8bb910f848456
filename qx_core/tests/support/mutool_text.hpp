#pragma once
// The library's own text of a page (`mutool draw -F txt`), compared word by word.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::testing {

// The words of `text`: its white space collapsed.
inline std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The text of page `page` (counted from 1) of `path`; empty when mutool fails.
inline std::string mutool_text(const std::string& path, int page) {
    const std::string command = "mutool draw -F txt -o - '" + path + "' " + std::to_string(page) + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline bool have_mutool() { return std::system("mutool -v > /dev/null 2>&1") == 0; }

}  // namespace qx::core::testing
