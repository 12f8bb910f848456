// The bodies of the settings panel's sections: their rows in order, with each editor's
// parameters.

#include "ui/settings_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include <fmt/format.h>

namespace qx::core::ui {

namespace {

using settings::CenteringMode;
using settings::GraphicsBackend;
using settings::TransparencyMode;
using settings::UiScaling;

// Gives an empty text for a value that is not among the choices, so the closed combo box would
// show nothing. A new enumerator therefore needs an entry in its list, or a case of its own like
// Metal in `backend_text`.
template <class E, std::size_t N>
std::string_view shown_text(E value, const std::array<Choice<E>, N>& choices) {
    for (const Choice<E>& choice : choices) {
        if (choice.value == value) return choice.text;
    }
    return {};
}

// Turns a fixed list of choices into an editor for `setting_row`. The shown text is looked up from
// the live value each time the row is drawn, so it follows a discard or reset without any extra
// step.
template <class E, std::size_t N>
auto combo_of(const std::array<Choice<E>, N>& choices) {
    // The lambda holds a reference to the array, so the array has to outlive it; the callers pass
    // constants at namespace scope.
    return [&choices](E& value) { choice_combo(value, shown_text(value, choices), std::span<const Choice<E>>(choices)); };
}

// Steps of 25 from 100 to 400 make (400 - 100) / 25 + 1 = 13 entries. The array size has to match
// the list: a larger size would compile and add blank entries at the end of the combo.
constexpr std::array<Choice<UiScaling>, 13> UI_SCALING_CHOICES{{
    {UiScaling::X100, "100%", {}}, {UiScaling::X125, "125%", {}}, {UiScaling::X150, "150%", {}},
    {UiScaling::X175, "175%", {}}, {UiScaling::X200, "200%", {}}, {UiScaling::X225, "225%", {}},
    {UiScaling::X250, "250%", {}}, {UiScaling::X275, "275%", {}}, {UiScaling::X300, "300%", {}},
    {UiScaling::X325, "325%", {}}, {UiScaling::X350, "350%", {}}, {UiScaling::X375, "375%", {}},
    {UiScaling::X400, "400%", {}},
}};

// These small lambdas fix an editor's parameters once, so rows of the same kind share one range
// and one behaviour. Changing a number here changes each row that uses the lambda.
constexpr auto margin_row = [](float& value) { margin_slider(value); };
constexpr auto checkbox_row = [](bool& value) { checkbox_editor(value); };
// Generic so that the field's type picks the overload: an `Srgb` field gets the picker without
// alpha, an `Srgba` field the one with it. An overloaded function name could not be passed to
// `setting_row` directly.
constexpr auto color_row = [](auto& value) { color_editor(value); };
// The lower end of 0.01 keeps a multiplier from reaching 0, which would stop the movement
// altogether. The speed of 0.01 makes the field show at least two decimals.
constexpr auto sensitivity_row = [](float& value) { float_field(value, {.min = 0.01F, .max = 100.0F, .speed = 0.01, .suffix = {}}); };
// A linear slider, so equal travel changes the thickness by equal amounts across 1 to 40.
constexpr auto thickness_row = [](float& value) { slider_editor(value, 1.0F, 40.0F, false); };
constexpr auto item_count_row = [](std::uint64_t& value) { item_count_field(value); };

// The three hover texts of a centring combo's choices.
struct CenteringTexts {
    // These are views, not copies: the strings they point to must live until the row has been
    // drawn. `selection_rows` takes them from texts that are kept in static storage.
    std::string_view always;
    std::string_view when_hidden;
    std::string_view never;
};

// Differs from `combo_of` in that the hover texts depend on the target, so the choices cannot be
// one shared constant. The lambda copies the three views and does not depend on the `texts`
// argument afterwards.
auto centering_combo(const CenteringTexts& texts) {
    return [texts](CenteringMode& value) {
        // Built anew on each call and used up within it. The order of the three entries is also
        // the order in the open combo, and each entry's position serves as its widget id.
        const std::array<Choice<CenteringMode>, 3> choices{{{CenteringMode::Always, "Always", texts.always},
                                                            {CenteringMode::WhenHidden, "If Not Visible", texts.when_hidden},
                                                            {CenteringMode::Never, "Never", texts.never}}};
        choice_combo(value, shown_text(value, choices), std::span<const Choice<CenteringMode>>(choices));
    };
}

// The rows of how the view moves to a selected target (a match, an annotation): centring in both
// directions, keeping rotation and zoom, and the margin. Their texts name the target.
struct SelectionFields {
    // Each member pointer is followed by its key because `QX_SETTING` expands to exactly that
    // pair, so five macro uses fill the ten members. Keep this order when adding a field.
    CenteringMode settings::AppSettings::*horizontal;
    std::string_view horizontal_key;
    CenteringMode settings::AppSettings::*vertical;
    std::string_view vertical_key;
    // Rotation and zoom have the same type, as do the two centering fields. Swapping such a pair
    // in an initializer would still compile and tie a row's title to the other setting.
    bool settings::AppSettings::*rotation;
    std::string_view rotation_key;
    bool settings::AppSettings::*zoom;
    std::string_view zoom_key;
    float settings::AppSettings::*margin;
    std::string_view margin_key;
};

// The settings behind the rows for a selected match. The key comes from the same name as the
// member pointer, so the two cannot drift apart.
constexpr SelectionFields FIND_SELECTION_FIELDS{
    QX_SETTING(find_match_horizontal_centering), QX_SETTING(find_match_vertical_centering),
    QX_SETTING(find_match_maintain_rotation), QX_SETTING(find_match_maintain_zoom), QX_SETTING(find_match_margin)};
// The same five settings for a selected annotation, in the same order as for a match.
constexpr SelectionFields ANNOTATION_SELECTION_FIELDS{
    QX_SETTING(annotations_selection_horizontal_centering), QX_SETTING(annotations_selection_vertical_centering),
    QX_SETTING(annotations_selection_maintain_rotation), QX_SETTING(annotations_selection_maintain_zoom),
    QX_SETTING(annotations_selection_margin)};

struct SelectionTexts {
    // Owned strings, as they are formatted at run time; the rows and combos only take views of
    // them.
    std::string horizontal, vertical, rotation, zoom, margin;  // descriptions
    // Indexed by centering choice: 0 is Always, 1 is If Not Visible, 2 is Never.
    std::array<std::string, 3> horizontal_choices, vertical_choices;
};

// `a_target` with its article ("a match"), `target` without ("match").
SelectionTexts selection_texts(std::string_view a_target, std::string_view target) {
    // Makes the hover texts for one direction. With "match" and "horizontally" the first is
    // "Always center the selected match horizontally". The order must stay Always, when hidden,
    // Never, since `selection_rows` hands them on by index.
    auto choices = [&](std::string_view direction) {
        return std::array<std::string, 3>{
            fmt::format("Always center the selected {} {}", target, direction),
            fmt::format("Center the selected {} {} only if it is not fully visible", target, direction),
            fmt::format("Do not center the selected {} {}; adjust the view as little as possible", target, direction)};
    };
    // Most sentences need the article, the margin's needs both forms: "When a match is selected,
    // how much space to leave between the match and the window's edge".
    return SelectionTexts{
        .horizontal = fmt::format("When {} is selected, should it be centered horizontally in the window?", a_target),
        .vertical = fmt::format("When {} is selected, should it be centered vertically in the window?", a_target),
        .rotation = fmt::format("Should the current rotation be preserved when {} is selected?", a_target),
        .zoom = fmt::format("Should the current zoom be preserved when {} is selected?", a_target),
        .margin = fmt::format("When {} is selected, how much space to leave between the {} and the window's edge, as a "
                              "percentage of the window's size",
                              a_target, target),
        .horizontal_choices = choices("horizontally"),
        .vertical_choices = choices("vertically"),
    };
}

const SelectionTexts& find_selection_texts() {
    // Formatted on the first call and then kept, so drawing the section each frame does not format
    // the texts again, and the views handed to the rows stay valid.
    static const SelectionTexts texts = selection_texts("a match", "match");
    return texts;
}

const SelectionTexts& annotation_selection_texts() {
    // Kept for the same reasons as the match texts. The article is passed in separately because it
    // differs: "an annotation" but "a match".
    static const SelectionTexts texts = selection_texts("an annotation", "annotation");
    return texts;
}

// Adds the five rows to the grid that is already open, so it has to be called from within a
// `settings_section_grid` callback. Both target sections use it, which keeps their titles, order
// and editors alike.
void selection_rows(SectionContext& s, const SelectionFields& f, const SelectionTexts& t) {
    // Ties the indexed hover texts to the named ones; this is where the order made in
    // `selection_texts` matters.
    auto combo = [](const std::array<std::string, 3>& hovers) {
        return centering_combo(CenteringTexts{hovers[0], hovers[1], hovers[2]});
    };
    setting_row(s, f.horizontal, f.horizontal_key, "Center Selected Horizontally", t.horizontal, combo(t.horizontal_choices));
    setting_row(s, f.vertical, f.vertical_key, "Center Selected Vertically", t.vertical, combo(t.vertical_choices));
    // Rotation and zoom differ only in field, key and texts; the member pointer tells
    // `setting_row` which live, saved and default value to use.
    setting_row(s, f.rotation, f.rotation_key, "Keep Rotation On Selection", t.rotation, checkbox_row);
    setting_row(s, f.zoom, f.zoom_key, "Keep Zoom On Selection", t.zoom, checkbox_row);
    // Uses the same percentage slider as the fit and fill margins, so the stored value is again a
    // fraction from 0 to 0.99.
    setting_row(s, f.margin, f.margin_key, "Window Margin", t.margin, margin_row);
}

// Each entry has a hover text, which `combo_choice` shows while the pointer is over that choice.
// The title's own description explains the setting as a whole.
constexpr std::array<Choice<TransparencyMode>, 5> TRANSPARENCY_CHOICES{{
    {TransparencyMode::Off, "Off",
     "Makes all transparent graphics opaque. Maximizes performance at the cost of visual fidelity."},
    {TransparencyMode::ImagesOnly, "Images Only",
     "Preserves transparency in images but makes other graphics opaque. Strikes a balance between visual fidelity and "
     "performance, while prioritizing performance."},
    {TransparencyMode::GeometryOnly, "Geometry Only",
     "Preserves transparency in geometry and text but makes other graphics opaque. Strikes a balance between visual "
     "fidelity and performance, while prioritizing performance."},
    {TransparencyMode::ImagesAndGeometry, "Images And Geometry",
     "Preserves transparency in simple graphics but ignores complex transparent effects. Maximizes visual fidelity "
     "without resorting to expensive calculations, thus striking a balance between visual fidelity and performance, "
     "while prioritizing visual fidelity."},
    {TransparencyMode::Full, "Full",
     "Preserves all transparency, including complex effects. Maximizes fidelity but may significantly reduce FPS and "
     "increase VRAM usage."},
}};

// Metal is shown when stored but never offered.
constexpr std::array<Choice<GraphicsBackend>, 2> BACKEND_CHOICES{{
    {GraphicsBackend::Vulkan, "Vulkan", {}},
    {GraphicsBackend::Dx12, "DX12", {}},
}};

// Metal needs its own case because it is missing from the choices, and `shown_text` would return
// an empty text. With Metal stored, neither offered choice is drawn selected, and a click on
// either one replaces it.
std::string_view backend_text(GraphicsBackend backend) {
    return backend == GraphicsBackend::Metal ? std::string_view("Metal") : shown_text(backend, BACKEND_CHOICES);
}

}  // namespace

// The stored factor multiplies the zoom, the field shows the increase: 1.25 is shown as 25.
float zoom_step_percent(float factor) { return (factor - 1.0F) * 100.0F; }
// The reverse of `zoom_step_percent`: 25 gives 1.25. The lower bound of 1.01 keeps the factor
// above 1, since a factor of 1 would not zoom at all.
float zoom_step_factor(float percent) { return std::clamp(percent / 100.0F + 1.0F, 1.01F, 10.0F); }

void general_settings_section(SectionContext& s, std::string_view grid_id) {
    // Capturing by reference works because `settings_section_grid` calls the lambda before it
    // returns and does not keep it. If the grid is not begun, none of the rows are drawn.
    settings_section_grid(grid_id, [&] {
        setting_row(s, QX_SETTING(ui_scaling), "UI Scaling", "Makes the interface larger", combo_of(UI_SCALING_CHOICES));
        // The lower end of 1 excludes zero and negative densities. With a speed of 1.0 a whole
        // number shows no decimals, while a stored 96.5 shows one.
        setting_row(s, QX_SETTING(screen_dpi), "Screen DPI",
                    "The physical pixel density (pixels per inch) of your screen. This value is used to calibrate zoom "
                    "levels so that, when viewed at 100% zoom, the document will appear on your screen at the exact "
                    "same size as it would if printed.",
                    [](float& value) { float_field(value, {.min = 1.0F, .max = 65535.0F, .speed = 1.0, .suffix = {}}); });
        // The selector writes the live field, like any other editor, so the row-end pair picks up
        // a click in the same frame.
        setting_row(s, QX_SETTING(default_mouse_mode), "Default Mode", "The mode that is selected upon launch",
                    [](settings::MouseMode& mode) { mouse_mode_selector(mode); });
        setting_row(s, QX_SETTING(start_in_dark_mode), "Start In Dark Mode", "Enable Dark Mode when the application starts",
                    checkbox_row);
        setting_row(s, QX_SETTING(disable_external_links), "Disable External Links",
                    "Disable links to external locations (such as websites)", checkbox_row);
        setting_row(s, QX_SETTING(disable_internal_links), "Disable Internal Links",
                    "Disable links to locations in the document", checkbox_row);
        // `color_row` picks the picker by the field's type, so changing that type between `Srgb`
        // and `Srgba` needs no change here.
        setting_row(s, QX_SETTING(text_selection_color), "Text Selection Color", "The color used to highlight selected text",
                    color_row);
        setting_row(s, QX_SETTING(background_color), "Background Color", "The color shown in the area around the document",
                    color_row);
        // The only integer field here that does not apply while typing. Typing 25 over 100
        // therefore does not store the 2 on the way.
        setting_row(s, QX_SETTING(max_recent_files), "Maximum Recent Files",
                    "The maximum number of files to display in the recent files list", [](std::uint64_t& value) {
                        integer_field(value, {.min = 0, .max = 256, .speed = 0.25, .suffix = {}, .apply_while_typing = false});
                    });
        setting_row(s, QX_SETTING(fit_maintain_rotation), "Keep Rotation When Fitting",
                    "Should the current rotation be preserved when fitting the page in the window?", checkbox_row);
        // The slider shows whole percents of a stored fraction: 0.05 appears as 5%.
        setting_row(s, QX_SETTING(fit_margin), "Fit Margin",
                    "When fitting the page in the window, how much margin to leave between the window's edge and the "
                    "page, as a percentage of the window's size",
                    margin_row);
        setting_row(s, QX_SETTING(fill_maintain_rotation), "Keep Rotation When Filling",
                    "Should the current rotation be preserved when filling the window with the page?", checkbox_row);
        // Has its own field and key, so it is discarded and reset separately from the fit margin.
        setting_row(s, QX_SETTING(fill_margin), "Fill Margin",
                    "When filling the window with the page, how much margin to leave between the window's edge and the "
                    "page, as a percentage of the window's size",
                    margin_row);
    });
}

void navigation_settings_section(SectionContext& s, std::string_view grid_id) {
    settings_section_grid(grid_id, [&] {
        // Starts at 1 because a step of 0 would make the keybindings do nothing. A stored 0 is
        // raised to 1 as soon as the row is drawn.
        setting_row(s, QX_SETTING(keybindings_pan_step), "Keybindings Pan Step", "How much to pan when using the keybindings",
                    [](std::uint64_t& value) { integer_field(value, {.min = 1, .max = 100000, .speed = 0.25, .suffix = "px"}); });
        // The one row here whose field is stored in another form than it is shown: the editor
        // works on a percentage, while the row-end pair still compares and copies the factor.
        setting_row(s, QX_SETTING(keybindings_zoom_step), "Keybindings Zoom Step",
                    "How much to zoom in and out when using the keybindings", [](float& factor) {
                        // A factor of 1.0 is shown as 0, which the field raises to its minimum of
                        // 1, so 1.01 is stored.
                        float shown = zoom_step_percent(factor);
                        // Kept to tell a real change from mere conversion. Writing the factor back
                        // each frame could alter its last digits and make an untouched setting
                        // differ from the saved one.
                        const float before = shown;
                        float_field(shown, {.min = 1.0F, .max = 1000.0F, .speed = 1.0, .suffix = "%"});
                        // The field reports a change by writing, its clamp of a stored value too.
                        if (!(shown == before)) factor = zoom_step_factor(shown);
                    });
        // The range leaves out 0 and 360, as either would turn the page back onto itself. Whole
        // degrees show no decimals, while a stored 22.5 shows one.
        setting_row(s, QX_SETTING(keybindings_rotation_step), "Keybindings Rotation Step",
                    "How much to rotate when using the keybindings",
                    [](float& value) { float_field(value, {.min = 0.1F, .max = 359.9F, .speed = 1.0, .suffix = "\u00B0"}); });
        // The mouse factors share `sensitivity_row`, so they have the same range and step; each
        // keeps its own key and row-end pair.
        setting_row(s, QX_SETTING(mouse_pan_factor), "Mouse Pan Sensitivity",
                    "Multiplier for the pan speed when using the mouse", sensitivity_row);
        setting_row(s, QX_SETTING(mouse_pan_factor_alternate), "Mouse Pan Sensitivity (Alternate)",
                    "Alternate multiplier for the pan speed when using the mouse (hold Alt while panning to use)",
                    sensitivity_row);
        setting_row(s, QX_SETTING(mouse_zoom_factor), "Mouse Zoom Sensitivity",
                    "Multiplier for the zoom speed when using the mouse", sensitivity_row);
        setting_row(s, QX_SETTING(mouse_zoom_factor_alternate), "Mouse Zoom Sensitivity (Alternate)",
                    "Alternate multiplier for the zoom speed when using the mouse (hold Alt while zooming to use)",
                    sensitivity_row);
        setting_row(s, QX_SETTING(mouse_scroll_factor), "Mouse Scroll Sensitivity",
                    "Multiplier for the scroll speed when using the mouse", sensitivity_row);
    });
}

void find_settings_section(SectionContext& s, std::string_view grid_id) {
    settings_section_grid(grid_id, [&] {
        // Zero is allowed and asks for no extra characters. As typing applies at once, the limit
        // of 1024 also bounds what a half-typed number can store.
        setting_row(s, QX_SETTING(find_context_length), "Context Length",
                    "The number of additional characters shown before and after each match",
                    [](std::uint64_t& value) { integer_field(value, {.min = 0, .max = 1024, .speed = 0.25, .suffix = {}}); });
        setting_row(s, QX_SETTING(find_highlight_normal_color), "Match Highlight Color", "The color used to highlight matches",
                    color_row);
        setting_row(s, QX_SETTING(find_highlight_active_color), "Selected Highlight Color",
                    "The color used to highlight the selected match", color_row);
        // Appends the shared rows after this section's own, bound to the match settings and worded
        // for a match.
        selection_rows(s, FIND_SELECTION_FIELDS, find_selection_texts());
    });
}

void annotations_settings_section(SectionContext& s, std::string_view grid_id) {
    settings_section_grid(grid_id, [&] {
        setting_row(s, QX_SETTING(annotations_disable_popups), "Disable Popups",
                    "Prevent popups from showing up when hovering over annotations", checkbox_row);
        setting_row(s, QX_SETTING(annotations_disable_clicks), "Disable Clicks",
                    "Prevent annotations from opening the Annotations panel when clicked", checkbox_row);
        setting_row(s, QX_SETTING(annotations_highlight_hovered_color), "Hovered Highlight Color",
                    "The color used to highlight the hovered annotation", color_row);
        // The slider clamps to 1 through 40, so a highlight cannot be given a thickness of 0 here.
        setting_row(s, QX_SETTING(annotations_highlight_hovered_thickness), "Hovered Highlight Thickness",
                    "The thickness of the highlight of the hovered annotation", thickness_row);
        // The find section has a row with the same title. They stay apart because widget ids come
        // from the setting's key, not from the title.
        setting_row(s, QX_SETTING(annotations_highlight_selected_color), "Selected Highlight Color",
                    "The color used to highlight the selected annotation", color_row);
        setting_row(s, QX_SETTING(annotations_highlight_selected_thickness), "Selected Highlight Thickness",
                    "The thickness of the highlight of the selected annotation", thickness_row);
        // The same rows as in the find section, but with the annotation fields, keys and texts. A
        // change to `selection_rows` therefore shows up in both sections.
        selection_rows(s, ANNOTATION_SELECTION_FIELDS, annotation_selection_texts());
    });
}

void graphics_settings_section(SectionContext& s, std::string_view grid_id) {
    settings_section_grid(grid_id, [&] {
        // The hover texts of the choices come with the list; the description given here belongs to
        // the row's title.
        setting_row(s, QX_SETTING(transparency_mode), "Transparency Mode",
                    "Controls how transparent graphics are rendered. Higher settings improve visual fidelity but may "
                    "significantly increase VRAM usage, reduce FPS, and increase load times. Changes require reloading "
                    "the document to take effect.",
                    combo_of(TRANSPARENCY_CHOICES));
        // Zero is a valid count here. The field's top is far beyond what a double holds exactly,
        // which is why `integer_field` does its final clamp on integers.
        setting_row(s, QX_SETTING(max_transparent_items), "Maximum Transparent Objects",
                    "The maximum number of transparent objects that will be rendered in a single page. Additional "
                    "transparent objects will be rendered opaquely. Rendering many transparent objects can "
                    "significantly reduce FPS. Changes require reloading the document to take effect.",
                    item_count_row);
        // The lambda takes a `std::uint32_t` to match the field, which selects the 32-bit overload
        // of `integer_field`. Stored sizes outside 16 to 192 are moved to the nearer end when
        // drawn.
        setting_row(s, QX_SETTING(desired_glyph_size), "Text Quality",
                    "Determines the resolution of each character. Higher values improve clarity (especially for thin "
                    "or complex fonts) but increase load times, RAM usage, and VRAM usage. Changes require reloading "
                    "the document to take effect.",
                    [](std::uint32_t& value) { integer_field(value, {.min = 16, .max = 192, .speed = 0.25, .suffix = {}}); });
        // Logarithmic because the range spans a factor of 500. On a linear slider the stretch from
        // 0.001 to 0.01 would take under 2% of the travel; here it takes about 37%.
        setting_row(s, QX_SETTING(max_error), "Maximum Approximation Error",
                    "The maximum allowed distance (in points) between curves and their linear approximations. Lower "
                    "values produce smoother curves but can significantly reduce FPS and increase load times, RAM "
                    "usage, and VRAM usage. Changes require reloading the document to take effect.",
                    [](float& value) { slider_editor(value, 0.001F, 0.5F, true); });
        // Shares the count editor, whose range starts at 0, so the value the description
        // recommends can be entered.
        setting_row(s, QX_SETTING(max_edges_per_solid_batch), "Polygons Merge Limit",
                    "The maximum number of vertices in a group of polygons before the group is processed. Increasing "
                    "this value can reduce RAM and VRAM usage and increase FPS by merging compatible polygons. "
                    "Currently, higher values may cause some polygons to fail to render, so it is recommended to keep "
                    "this setting at 0 for the best visual accuracy. Changes require reloading the document to take "
                    "effect.",
                    item_count_row);
        // Separate from the polygon limit, with its own key, though both use the same editor and
        // range.
        setting_row(s, QX_SETTING(max_edges_per_line_batch), "Lines Merge Limit",
                    "The maximum number of vertices in a group of lines before the group is processed. Increasing this "
                    "value can reduce RAM and VRAM usage and increase FPS by merging compatible lines. Currently, "
                    "higher values may cause some lines to fail to render, so it is recommended to keep this setting "
                    "at 0 for the best visual accuracy. Changes require reloading the document to take effect.",
                    item_count_row);
        setting_row(s, QX_SETTING(graphics_backend), "Graphics Backend",
                    "The graphics backend to use for rendering. Changes require restarting the application to take "
                    "effect.",
                    [](GraphicsBackend& value) {
                        // Calls `choice_combo` directly instead of through `combo_of`, since the
                        // shown text has to come from `backend_text` to cover Metal. That text is
                        // taken before a click is handled, so the closed box shows a new choice
                        // from the next frame on.
                        choice_combo(value, backend_text(value), std::span<const Choice<GraphicsBackend>>(BACKEND_CHOICES));
                    });
    });
}

}  // namespace qx::core::ui
