#pragma once
// The document commands: select all text of the current page, copy the selection in display order
// or as stored, and show or hide every annotation.

#include "document/document.hpp"
#include "qx_engine/system_param.hpp"
#include "utils/action.hpp"

#include <functional>
#include <string>

namespace qx::core::document {

struct SelectAllText {};
struct CopySelectedText {};
struct CopyRawSelectedText {};
struct ToggleAnnotationsVisibility {};

// The commands pending in one frame.
struct DocumentCommands {
    bool toggle_annotations = false;
    bool select_all = false;
    bool copy = false;
    bool copy_raw = false;
};

// Carries out the pending commands in the order toggle, select-all, copy, raw copy (so a select-all
// and a copy of one frame copy the new selection); copies go to `set_clipboard`.
void run_document_commands(Document& document, const DocumentCommands& commands,
                           const std::function<void(const std::string&)>& set_clipboard);

// HandleActions, while the Document exists: takes the four commands and runs them, copying to the
// system clipboard (a failure is logged and ignored).
void handle_actions(engine::ResMut<Document> document,
                    engine::ResMut<utils::Action<ToggleAnnotationsVisibility>> toggle_annotations,
                    engine::ResMut<utils::Action<SelectAllText>> select_all,
                    engine::ResMut<utils::Action<CopySelectedText>> copy,
                    engine::ResMut<utils::Action<CopyRawSelectedText>> copy_raw, engine::MainThread);

}  // namespace qx::core::document
