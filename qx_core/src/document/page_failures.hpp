#pragma once
// What the user is told of the pages of a load that failed (PageFailed): once the load has
// ended, a document none of whose pages loaded gets the open-error wording with the reason; a
// document with some failed pages gets a notice naming them. Shown until closed.

#include "document/document.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qx::core::document {

struct PageFailureNotice {
    std::string message;  // "An error occured while trying to open the document", or the pages named
    std::string reason;   // the first failed page's reason
};

// The pages as the user counts them (from 1), runs joined: "3", "37-117", "2, 5-6".
std::string page_ranges_text(const std::map<std::uint64_t, std::string>& failed_pages);

// The notice of a loaded Document with failed pages whose notice was not closed; none otherwise.
std::optional<PageFailureNotice> page_failure_notice(const Document& document);

}  // namespace qx::core::document
