#include "qx_mupdf/errors.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace qx::mupdf {
namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;  // clang 14 (the fuzzer's build) deduces no aggregates

std::string nul_text(const binding_error::Nul& nul)
{
    return fmt::format("nul byte found in provided data at position: {}", nul.position);
}

// The sequence at the start of bytes: its length, and whether it is valid UTF-8. An invalid one is
// its maximal subpart (the lead byte and the continuation bytes that could still have completed
// it), which one U+FFFD replaces.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence next_sequence(std::string_view bytes)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size())
            return {i, false};
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
            return {i, false};
    }
    return {length, true};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const Sequence sequence = next_sequence(bytes);
        if (sequence.valid)
            text.append(bytes.substr(0, sequence.length));
        else
            text.append("\xEF\xBF\xBD");
        bytes.remove_prefix(sequence.length);
    }
    return text;
}

MuPdfError error_from_record(ErrorRecord* record)
{
    MuPdfError error{record->code, record->message ? decode_utf8_lossy(record->message) : ""};
    if (record != &GUARDED_OUT_OF_MEMORY_RECORD) {
        std::free(record->message);
        std::free(record);
    }
    return error;
}

std::string format_binding_error(const BindingError& error)
{
    return std::visit(
        Overloaded{
            [](const binding_error::Io& io) { return "IO Error: " + io.message; },
            [](const binding_error::InvalidLanguage& l) { return "Invalid Language: " + l.text; },
            [](const binding_error::InvalidPdfDocument&) { return std::string("Invalid PDF Document"); },
            [](const MuPdfError& e) { return fmt::format("Error {}: {}", e.code, e.message); },
            [](const binding_error::Nul& nul) { return "Null Error: " + nul_text(nul); },
        },
        error);
}

std::string to_string(const BindingError& error)
{
    return std::visit(
        Overloaded{
            [](const binding_error::Io& io) { return io.message; },
            [](const binding_error::InvalidLanguage& l) { return "invalid language " + l.text; },
            [](const binding_error::InvalidPdfDocument&) { return std::string("invalid pdf document"); },
            [](const MuPdfError& e) {
                return fmt::format("MuPDF error, code: {}, message: {}", e.code, e.message);
            },
            [](const binding_error::Nul& nul) { return nul_text(nul); },
        },
        error);
}

}  // namespace qx::mupdf
