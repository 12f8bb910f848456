// The binding's errors: records from guarded calls and the two text forms.
#include "qx_mupdf/errors.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qx::mupdf {
namespace {

ErrorRecord* new_record(std::int32_t code, const char* message)
{
    auto* record = static_cast<ErrorRecord*>(std::malloc(sizeof(ErrorRecord)));
    record->code = code;
    record->message = strdup(message);
    return record;
}

TEST(BindingErrors, TextForms)
{
    struct Case {
        BindingError error;
        std::string message;
        std::string short_form;
    };
    const Case cases[] = {
        {binding_error::Io{"disk on fire"}, "IO Error: disk on fire", "disk on fire"},
        {binding_error::InvalidLanguage{"xx"}, "Invalid Language: xx", "invalid language xx"},
        {binding_error::InvalidPdfDocument{}, "Invalid PDF Document", "invalid pdf document"},
        {MuPdfError{2, "x"}, "Error 2: x", "MuPDF error, code: 2, message: x"},
        {binding_error::Nul{std::string("a\0b", 3), 1},
         "Null Error: nul byte found in provided data at position: 1",
         "nul byte found in provided data at position: 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_binding_error(c.error), c.message);
        EXPECT_EQ(to_string(c.error), c.short_form);
    }
}

TEST(BindingErrors, RecordsBecomeErrorsWithValidText)
{
    struct Case {
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        {"Page not found: 3", "Page not found: 3"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // valid UTF-8 kept
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                                // invalid byte
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},                              // truncated sequence: one
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // surrogate: each byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // overlong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The record and its message are freed (checked by the address sanitizer).
        EXPECT_EQ(error_from_record(new_record(6, c.message)), (MuPdfError{6, c.text}));
    }
    // The static record of an allocation failure is read, never freed.
    const MuPdfError oom = error_from_record(const_cast<ErrorRecord*>(&GUARDED_OUT_OF_MEMORY_RECORD));
    EXPECT_EQ(oom.code, FZ_ERROR_MEMORY);
    EXPECT_EQ(GUARDED_OUT_OF_MEMORY_RECORD.code, FZ_ERROR_MEMORY);
}

}  // namespace
}  // namespace qx::mupdf
