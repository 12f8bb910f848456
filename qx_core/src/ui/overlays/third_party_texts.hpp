#pragma once
// The two texts of the about panel about the components the program links or embeds, generated
// when the program is built from the committed manifest `qx_core/licences/components.txt` and the
// licence texts beside it (qx_core/licences/generate_third_party_texts.cmake). Both are UTF-8 with
// CRLF line ends and no line end after the last line.
//
// components_list_text: three lines of preamble, three empty lines, then one line per component
// ("name - rights holders - SPDX expression"), groups separated by an empty line, the program
// first.
// licence_texts_text: one section per licence or exception identifier the expressions use, in
// byte order: the identifier centred on an 80-column line, a line of 80 "-", the text and a line
// of 80 "-"; two empty lines before the next section, so the text ends with a line of 80 "-".

#include <string_view>

// Both views end just before a terminating zero, so the toolkit's editors can read them in place.

namespace qx::core::ui {

std::string_view components_list_text();
std::string_view licence_texts_text();

}  // namespace qx::core::ui
