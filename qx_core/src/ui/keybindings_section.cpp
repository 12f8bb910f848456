// The Keybindings section: one row per key combination in the settings' declaration order, each
// with its key-combination button, and the conflict table rebuilt before the first row.

#include "ui/keybinding_editor.hpp"
#include "ui/settings_panel.hpp"

#include <array>

namespace qx::core::ui {

namespace {

using settings::AppSettings;
using settings::Keybinding;

// One table entry. The views point at string literals, so they stay valid for the whole program.
// QX_KB_ROW fills the members by position, so their order here and in the macro must change
// together.
struct KeybindingRow {
    // A pointer to member instead of a reference, so that the constexpr table is tied to no
    // particular AppSettings object; the object is supplied when the row is drawn.
    Keybinding AppSettings::*field;
    std::string_view key;
    std::string_view title;
    std::string_view description;
};

// Takes the member pointer and the key from the same token, so the two cannot drift apart:
// kb_pick_document gives &AppSettings::kb_pick_document and "kb_pick_document". Renaming the field
// therefore renames the key as well.
#define QX_KB_ROW(name, title, description) KeybindingRow{&AppSettings::name, #name, title, description}

// The array order is the drawing order. More rows than KEYBINDING_COUNT do not compile, but fewer
// do: the missing ones at the end are value-initialised, with a null field and empty texts, and
// the loop below would still pass them on. Add a row and raise the count together.
constexpr std::array<KeybindingRow, KEYBINDING_COUNT> KEYBINDING_ROWS{{
    QX_KB_ROW(kb_pick_document, "Open File", "Opens the file picker"),
    QX_KB_ROW(kb_reload_document, "Reload File", "Reloads the current file"),
    QX_KB_ROW(kb_toggle_toolbar, "Toolbar", "Toggles the toolbar"),
    QX_KB_ROW(kb_toggle_settings, "Settings", "Toggles the Settings panel"),
    QX_KB_ROW(kb_toggle_outline, "Outline", "Toggles the Outline panel"),
    QX_KB_ROW(kb_toggle_layers, "Layers", "Toggles the Layers panel"),
    QX_KB_ROW(kb_toggle_annotations, "Annotations", "Toggles the Annotations panel"),
    QX_KB_ROW(kb_show_find, "Find", "Opens the Find panel"),
    QX_KB_ROW(kb_show_screenshot, "Screenshot", "Opens the Screenshot window"),
    QX_KB_ROW(kb_toggle_dark_mode, "Dark Mode", "Toggles Dark Mode"),
    QX_KB_ROW(kb_cycle_mouse_mode, "Cycle Mode", "Cycles between the Select and Pan modes"),
    QX_KB_ROW(kb_prev_page, "Previous Page", "Goes to the previous page"),
    QX_KB_ROW(kb_next_page, "Next Page", "Goes to the next page"),
    QX_KB_ROW(kb_jump_to_page, "Jump To Page", "Jump to a page by typing its page number"),
    QX_KB_ROW(kb_jump_backward, "Back", "Go back to the previous page you viewed"),
    QX_KB_ROW(kb_jump_backward_secondary, "Back (Secondary)", "Secondary keybinding to go back to the previous page you viewed"),
    QX_KB_ROW(kb_jump_forward, "Forward", "Go forward to the next page you viewed"),
    QX_KB_ROW(kb_jump_forward_secondary, "Forward (Secondary)", "Secondary keybinding to go forward to the next page you viewed"),
    QX_KB_ROW(kb_fit_page, "Fit Page", "Fits the page in the window"),
    QX_KB_ROW(kb_fill_page, "Fill Page", "Fills the window with the page"),
    QX_KB_ROW(kb_center_horizontally, "Center Horizontally", "Centers the page horizontally"),
    QX_KB_ROW(kb_center_vertically, "Center Vertically", "Centers the page vertically"),
    QX_KB_ROW(kb_pan_up_step, "Pan Up", "Pans up"),
    QX_KB_ROW(kb_pan_down_step, "Pan Down", "Pans down"),
    QX_KB_ROW(kb_pan_left_step, "Pan Left", "Pans left"),
    QX_KB_ROW(kb_pan_right_step, "Pan Right", "Pans right"),
    QX_KB_ROW(kb_pan_up_smooth, "Pan Up (Smooth)", "Pans up continuously"),
    QX_KB_ROW(kb_pan_down_smooth, "Pan Down (Smooth)", "Pans down continuously"),
    QX_KB_ROW(kb_pan_left_smooth, "Pan Left (Smooth)", "Pans left continuously"),
    QX_KB_ROW(kb_pan_right_smooth, "Pan Right (Smooth)", "Pans right continuously"),
    QX_KB_ROW(kb_zoom_out_step, "Zoom Out", "Zooms out"),
    QX_KB_ROW(kb_zoom_in_step, "Zoom In", "Zooms in"),
    QX_KB_ROW(kb_zoom_out_smooth, "Zoom Out (Smooth)", "Zooms out continuously"),
    QX_KB_ROW(kb_zoom_in_smooth, "Zoom In (Smooth)", "Zooms in continuously"),
    QX_KB_ROW(kb_set_zoom_100, "Actual Size", "Sets the zoom to 100%"),
    QX_KB_ROW(kb_rotate_left_step, "Rotate Counterclockwise", "Rotates the page counterclockwise"),
    QX_KB_ROW(kb_rotate_right_step, "Rotate Clockwise", "Rotates the page clockwise"),
    QX_KB_ROW(kb_rotate_left_smooth, "Rotate Counterclockwise (Smooth)", "Rotates the page counterclockwise continuously"),
    QX_KB_ROW(kb_rotate_right_smooth, "Rotate Clockwise (Smooth)", "Rotates the page clockwise continuously"),
    QX_KB_ROW(kb_set_rotation_0, "Set Rotation To 0\u00B0", "Sets the rotation to 0\u00B0"),
    QX_KB_ROW(kb_set_rotation_90, "Set Rotation To 90\u00B0", "Sets the rotation to 90\u00B0"),
    QX_KB_ROW(kb_set_rotation_180, "Set Rotation To 180\u00B0", "Sets the rotation to 180\u00B0"),
    QX_KB_ROW(kb_set_rotation_270, "Set Rotation To 270\u00B0", "Sets the rotation to 270\u00B0"),
    QX_KB_ROW(kb_toggle_annotations_visibility, "Toggle Annotations", "Toggles the visibility of all annotations in the document"),
    QX_KB_ROW(kb_select_all_text, "Select All", "Selects all text on the current page"),
    QX_KB_ROW(kb_copy_selected_text, "Copy", "Copies the selected text"),
    QX_KB_ROW(kb_copy_raw_selected_text, "Copy Raw", "Copies the selected text without reordering right-to-left text"),
    QX_KB_ROW(kb_toggle_fullscreen, "Fullscreen", "Toggles fullscreen mode"),
    QX_KB_ROW(kb_toggle_render_stats, "Render Stats", "Toggles the render stats"),
}};

#undef QX_KB_ROW

}  // namespace

// Draws the section in one pass over KEYBINDING_ROWS. The rows share the conflict table and one
// capture object, both prepared before the grid starts.
void keybindings_settings_section(SectionContext& section, std::string_view grid_id) {
    // Done once, ahead of the rows, so that they are all coloured from the same table. A binding
    // captured while the rows are drawn enters the table at the next call at the earliest.
    if (section.conflicts != nullptr) update_keybinding_conflicts(*section.conflicts, section.live);
    // One object for the whole pass, not one per row: a button that loses the keyboard to Tab sets
    // tab_passes_focus and the next button drawn takes it. Made anew for each row, the flag would
    // be lost. It starts false on each call, so a Tab on the last row does not wrap round to the
    // first.
    KeybindingCapture capture{section.keys, section.mouse, section.conflicts, false};
    settings_section_grid(grid_id, [&] {
        for (const KeybindingRow& row : KEYBINDING_ROWS) {
            // The lambda holds capture by reference, so it must run during this call and not be
            // stored.
            setting_row(section, row.field, row.key, row.title, row.description,
                        [&](Keybinding& binding) { keybinding_capture_button(capture, binding); });
        }
    });
}

}  // namespace qx::core::ui
