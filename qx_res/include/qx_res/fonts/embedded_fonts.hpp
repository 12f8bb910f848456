#pragma once
// The font files compiled into the program: Noto faces of many scripts, a CJK collection, Noto
// Emoji, Noto Sans Mono and the Phosphor icon font, in the order the font set inserts them. The
// bytes live in the program's read-only data and are used in place.

#include <cstddef>
#include <span>
#include <string_view>

namespace qx::res::fonts {

struct EmbeddedFont {
    std::string_view key;  // the face's family name without spaces ("NotoSansAdlam")
    std::span<const std::byte> data;
};

std::span<const EmbeddedFont> embedded_fonts();

}  // namespace qx::res::fonts
