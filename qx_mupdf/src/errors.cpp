/*
 * Turns C failure records into C++ errors and errors into text. error_from_record takes ownership
 * of a record, so each one may be passed in only once. The two formatting functions then pick the
 * wording by the variant's alternative.
 */
#include "qx_mupdf/errors.hpp"

#include "qx_base/utf8.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace qx::mupdf {
namespace {

// Merges the lambdas' call operators into one overload set, so std::visit picks by type and an
// alternative without a matching lambda fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;  // clang 15 (the fuzzer's build) deduces no aggregates

std::string nul_text(const binding_error::Nul& nul)
{
    return fmt::format("nul byte found in provided data at position: {}", nul.position);
}

}  // namespace

MuPdfError error_from_record(ErrorRecord* record)
{
    // Copies the message before the record is freed below.
    MuPdfError error{record->code, record->message ? base::to_lossy_utf8(record->message) : ""};
    // The shared out-of-memory record is a static object, so passing it to free would be undefined
    // behaviour.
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

// Same cases in other words: code 2 with message x reads "MuPDF error, code: 2, message: x" here
// and "Error 2: x" above.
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
