#include "document/page_failures.hpp"

#include <fmt/format.h>

namespace qx::core::document {

std::string page_ranges_text(const std::map<std::uint64_t, std::string>& failed_pages) {
    std::string text;
    for (auto it = failed_pages.begin(); it != failed_pages.end();) {
        const std::uint64_t first = it->first;
        std::uint64_t last = first;
        for (++it; it != failed_pages.end() && it->first == last + 1; ++it) last = it->first;
        if (!text.empty()) text += ", ";
        text += first == last ? fmt::format("{}", first + 1) : fmt::format("{}-{}", first + 1, last + 1);
    }
    return text;
}

std::optional<PageFailureNotice> page_failure_notice(const Document& document) {
    if (document.load_status != LoadStatus::Loaded || document.page_failures_closed || document.failed_pages.empty()) {
        return std::nullopt;
    }
    const std::string& reason = document.failed_pages.begin()->second;
    if (document.failed_pages.size() >= document.page_count_value) {
        return PageFailureNotice{"An error occured while trying to open the document", reason};
    }
    const bool one = document.failed_pages.size() == 1;
    return PageFailureNotice{fmt::format("{} {} could not be shown", one ? "Page" : "Pages",
                                         page_ranges_text(document.failed_pages)),
                             reason};
}

}  // namespace qx::core::document
