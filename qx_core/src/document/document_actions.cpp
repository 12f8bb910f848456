/*
 * Turns the commands of one frame into changes of the Document and clipboard writes.
 * handle_actions empties the four Action resources into a plain DocumentCommands value, and
 * run_document_commands works through it, with the clipboard passed in as a callback. Nothing is
 * rebuilt here: the steps that change what is shown set dirty flags on the Document.
 */
#include "document/document_actions.hpp"

#include "document/document_update.hpp"
#include "document/selection.hpp"
#include "log/log_facility.hpp"
#include "qx_shell/window/clipboard.hpp"

#include <algorithm>

namespace qx::core::document {

void run_document_commands(Document& document, const DocumentCommands& commands,
                           const std::function<void(const std::string&)>& set_clipboard) {
    if (commands.toggle_annotations) {
        // The new flag overwrites each annotation's own visibility. It also seeds annotations
        // whose loader messages arrive later, so they follow the toggle.
        document.annotations_visible = !document.annotations_visible;
        std::fill(document.annotation_visibility.begin(), document.annotation_visibility.end(),
                  document.annotations_visible);
        document.selection_dirty = true;
        document.highlight_meshes_dirty = true;
        document.draw_lists_dirty = true;
        document.highlight_rends_dirty = true;
    }
    if (commands.select_all) {
        const std::uint64_t page = document.current_page;
        // Without text for the current page the old selection stays; the highlight flags below are
        // set regardless.
        if (const auto found = page_text(document.highlights.text, page)) {
            const PageTextRange& range = found->page_range();
            selection_text(document.highlights, page, range.glyph_start, range.glyph_end, layer_visibility(document));
        }
        document.highlight_meshes_dirty = true;
        document.highlight_rends_dirty = true;
    }
    if (commands.copy) {
        if (auto text = selected_text(document)) set_clipboard(*text);
    }
    if (commands.copy_raw && document.highlights.selection) {
        set_clipboard(document.highlights.selection->text);
    }
}

void handle_actions(engine::ResMut<Document> document,
                    engine::ResMut<utils::Action<ToggleAnnotationsVisibility>> toggle_annotations,
                    engine::ResMut<utils::Action<SelectAllText>> select_all,
                    engine::ResMut<utils::Action<CopySelectedText>> copy,
                    engine::ResMut<utils::Action<CopyRawSelectedText>> copy_raw, engine::MainThread) {
    // Filled by position, so the order must match the fields of DocumentCommands; as all are bool,
    // a swap would still compile.
    const DocumentCommands commands{toggle_annotations->take().has_value(), select_all->take().has_value(),
                                    copy->take().has_value(), copy_raw->take().has_value()};
    run_document_commands(*document, commands, [](const std::string& text) {
        if (auto set = shell::set_clipboard_text(text); !set) {
            log::logger(DOCUMENT_TARGET)->warn("Failed to set the clipboard text: {}", set.error());
        }
    });
}

}  // namespace qx::core::document
