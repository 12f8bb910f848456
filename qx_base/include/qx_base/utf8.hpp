#pragma once
// UTF-8 checks and lossy decoding for text that comes from outside (paths, files).

#include <string>
#include <string_view>

namespace qx::base {

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text; each ill-formed sequence becomes U+FFFD (maximal subparts, as
// Unicode recommends).
std::string to_lossy_utf8(std::string_view bytes);

// Decodes bytes to code points, ill-formed sequences as U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);

// Encodes code points as UTF-8; values that are not scalar values become U+FFFD.
std::string encode_utf8(std::u32string_view code_points);

}  // namespace qx::base
