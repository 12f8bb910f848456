#pragma once
// The library's own text of a page (`mutool draw -F txt`), compared word by word.

#include "test_support.hpp"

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
    return shell_output("mutool draw -F txt -o - '" + path + "' " + std::to_string(page) + " 2>/dev/null");
}

// The text of every page of `path`, in page order (the library ends each page with a form feed).
inline std::vector<std::string> mutool_pages_text(const std::string& path) {
    const std::string out = shell_output("mutool draw -F txt -o - '" + path + "' 2>/dev/null");
    std::vector<std::string> pages;
    for (std::size_t start = 0, end; (end = out.find('\f', start)) != std::string::npos; start = end + 1) {
        pages.push_back(out.substr(start, end - start));
    }
    return pages;
}

inline bool have_mutool() { return std::system("mutool -v > /dev/null 2>&1") == 0; }

}  // namespace qx::core::testing
