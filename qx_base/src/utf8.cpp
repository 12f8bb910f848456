/*
 * Checks, decodes and encodes UTF-8 on top of one decoder that reads a single sequence at a
 * position. The check and the lossy decoder both advance by the length it returns, which is at
 * least 1 even for ill-formed input, so their loops end. Lossy conversion copies valid input
 * unchanged and sends the rest through code points and back.
 */
#include "qx_base/utf8.hpp"

#include <cstdint>

namespace qx::base {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the well-formed sequence at `pos` and its code point, or 0 and the length of the
// maximal ill-formed subpart to replace.
struct Decoded {
    std::size_t length;
    char32_t code_point;
    bool valid;
};

// pos must lie inside s. For E2 82 78 the byte 82 is accepted and 78 refused, so the result is an
// invalid part of length 2 and decoding resumes at 78.
Decoded decode_one(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(pos);
    if (b0 < 0x80) {
        return {1, b0, true};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    // Four lead bytes narrow this range: E0 and F0 to shut out overlong forms, ED surrogates, F4
    // values above U+10FFFF. ED A0 80 therefore fails at A0 and yields three replacements, one per
    // byte.
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so one byte is consumed
        // alone.
        return {1, REPLACEMENT, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= s.size()) {
            return {i, REPLACEMENT, false};
        }
        const std::uint8_t b = byte(pos + i);
        const std::uint8_t min = i == 1 ? lo : 0x80;
        const std::uint8_t max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            // i bytes were accepted so far; the refused byte is not counted, as it may start a
            // sequence of its own.
            return {i, REPLACEMENT, false};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return {need + 1, cp, true};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = REPLACEMENT;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decode_one(bytes, pos);
        if (!d.valid) {
            return false;
        }
        pos += d.length;
    }
    return true;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
    std::u32string out;
    // Each step consumes at least one byte, so code points never outnumber bytes and this
    // reservation suffices.
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decode_one(bytes, pos);
        out.push_back(d.code_point);
        pos += d.length;
    }
    return out;
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t cp : code_points) {
        append_utf8(out, cp);
    }
    return out;
}

std::string to_lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    return encode_utf8(decode_utf8_lossy(bytes));
}

}  // namespace qx::base
