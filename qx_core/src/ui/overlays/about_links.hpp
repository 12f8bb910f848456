#pragma once
// The maker's links of the about panel: shown text and target. Placeholders under the reserved
// ".example" top-level domain, which never resolves.

#include <string_view>

namespace qx::core::ui {

struct AboutLink {
    std::string_view text;
    std::string_view target;
};

inline constexpr AboutLink WEBSITE_LINK{"nimbrel.example", "https://nimbrel.example/"};
inline constexpr AboutLink DOCUMENTATION_LINK{"nimbrel.example/documentation", "https://nimbrel.example/documentation/"};
inline constexpr AboutLink CONTACT_LINK{"contact@nimbrel.example", "mailto:contact@nimbrel.example"};

}  // namespace qx::core::ui
