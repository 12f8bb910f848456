#pragma once
// The binding's errors (free of <expected>, so the fuzzer's clang build can use it). A failed guarded call hands back an ErrorRecord; error_from_record turns
// it into a MuPdfError, which callers wrap as BindingError. format_binding_error gives the text
// that log lines and error windows show; to_string gives the short form.

#include "qx_mupdf/guarded_calls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qx::mupdf {

// A library failure: the library's error code (2 ordinary failure, 6 abort) and its message.
struct MuPdfError {
    std::int32_t code = 0;
    std::string message;
    bool operator==(const MuPdfError&) const = default;
};

namespace binding_error {
struct Io {
    std::string message;  // the I/O error's text
    bool operator==(const Io&) const = default;
};
struct InvalidLanguage {
    std::string text;
    bool operator==(const InvalidLanguage&) const = default;
};
struct InvalidPdfDocument {
    bool operator==(const InvalidPdfDocument&) const = default;
};
// A text rejected because it holds a NUL byte.
struct Nul {
    std::string bytes;
    std::size_t position = 0;  // of the first NUL
    bool operator==(const Nul&) const = default;
};
}  // namespace binding_error

// The binding's error, variants in this order: Io, InvalidLanguage, InvalidPdfDocument, MuPdf, Nul.
// A plain owned value; destroying it releases what it holds.
using BindingError = std::variant<binding_error::Io, binding_error::InvalidLanguage,
                                  binding_error::InvalidPdfDocument, MuPdfError, binding_error::Nul>;

// Takes ownership of a record from a guarded call: copies the code and the message (invalid UTF-8
// replaced by U+FFFD), then frees the message and the record with the C runtime's free.
MuPdfError error_from_record(ErrorRecord* record);

// The message form: "IO Error: ...", "Invalid Language: ...", "Invalid PDF Document",
// "Error <code>: <message>", "Null Error: ...".
std::string format_binding_error(const BindingError& error);

// The short form: "...", "invalid language ...", "invalid pdf document",
// "MuPDF error, code: <code>, message: <message>", "nul byte found in provided data at position: N".
std::string to_string(const BindingError& error);

}  // namespace qx::mupdf
