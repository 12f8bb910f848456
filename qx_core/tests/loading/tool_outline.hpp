#pragma once
// The outline as the library's own tool prints it.

#include "written_documents.hpp"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::loading::testing {

// `mutool show FILE outline` prints one line per item in pre-order: '|', '+' or '-', one tab per
// level (depth + 1), the quoted title, a tab and the URI.
struct ToolOutlineLine {
    std::uint32_t depth = 0;
    std::string title, uri;
};

inline std::vector<ToolOutlineLine> tool_outline(const std::string& pdf) {
    std::vector<ToolOutlineLine> lines;
    std::istringstream text(command_output("mutool show '" + pdf + "' outline"));
    std::string line;
    while (std::getline(text, line)) {
        ToolOutlineLine item;
        std::size_t at = 1;
        while (at < line.size() && line[at] == '\t') ++at;
        item.depth = static_cast<std::uint32_t>(at - 2);
        const std::size_t close = line.rfind("\"\t");
        for (std::size_t i = at + 1; i < close; ++i) {
            if (line[i] == '\\') ++i;
            item.title += line[i];
        }
        item.uri = line.substr(close + 2);
        lines.push_back(std::move(item));
    }
    return lines;
}

}  // namespace qx::core::loading::testing
