"""Reads a written default "Settings.toml" with Python's own TOML reader and checks every key
against the documented defaults. Exit status 0 when all agree; the differences otherwise."""
import struct
import sys
import tomllib


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def binding(combination):
    *mods, button = combination.split("+")
    return {"control": "Ctrl" in mods, "alt": "Alt" in mods, "shift": "Shift" in mods,
            "mac_cmd": False, "button": button}


FLOATS = {
    "screen_dpi": 96.0, "fit_margin": 0.0, "fill_margin": 0.0, "keybindings_zoom_step": 1.5,
    "keybindings_rotation_step": 30.0, "mouse_pan_factor": 1.0, "mouse_pan_factor_alternate": 3.0,
    "mouse_zoom_factor": 1.0, "mouse_zoom_factor_alternate": struct.unpack("<f", struct.pack("<I", 0x40e8a3d9))[0],
    "mouse_scroll_factor": 1.0, "find_match_margin": 0.01, "annotations_highlight_hovered_thickness": 3.0,
    "annotations_highlight_selected_thickness": 3.0, "annotations_selection_margin": 0.01, "max_error": 0.05,
}
EXACT = {
    "ui_scaling": "X100", "default_mouse_mode": "Select", "start_in_dark_mode": False,
    "disable_external_links": False, "disable_internal_links": False,
    "text_selection_color": {"red": 40, "green": 160, "blue": 240, "alpha": 128},
    "background_color": {"red": 25, "green": 25, "blue": 25},
    "max_recent_files": 40, "fit_maintain_rotation": True, "fill_maintain_rotation": True,
    "keybindings_pan_step": 300, "find_context_length": 12,
    "find_highlight_normal_color": {"red": 230, "green": 0, "blue": 255, "alpha": 128},
    "find_highlight_active_color": {"red": 40, "green": 255, "blue": 0, "alpha": 128},
    "find_match_horizontal_centering": "WhenHidden", "find_match_vertical_centering": "WhenHidden",
    "find_match_maintain_rotation": True, "find_match_maintain_zoom": True,
    "annotations_disable_popups": False, "annotations_disable_clicks": False,
    "annotations_highlight_hovered_color": {"red": 255, "green": 175, "blue": 0},
    "annotations_highlight_selected_color": {"red": 240, "green": 0, "blue": 0},
    "annotations_selection_horizontal_centering": "WhenHidden",
    "annotations_selection_vertical_centering": "WhenHidden",
    "annotations_selection_maintain_rotation": True, "annotations_selection_maintain_zoom": True,
    "transparency_mode": "Full", "max_transparent_items": 64, "desired_glyph_size": 32,
    "max_edges_per_solid_batch": 0, "max_edges_per_line_batch": 0, "graphics_backend": "Vulkan",
}
BINDINGS = """kb_pick_document Ctrl+KeyO; kb_reload_document F5; kb_toggle_toolbar Ctrl+KeyH;
kb_toggle_settings Ctrl+KeyK; kb_toggle_outline Ctrl+KeyT; kb_toggle_layers Ctrl+KeyL;
kb_toggle_annotations Ctrl+KeyJ; kb_show_find Ctrl+KeyF; kb_show_screenshot Ctrl+KeyM;
kb_toggle_dark_mode Ctrl+KeyI; kb_cycle_mouse_mode MouseMiddle; kb_prev_page PageUp;
kb_next_page PageDown; kb_jump_to_page Ctrl+KeyG; kb_jump_backward Alt+ArrowLeft;
kb_jump_backward_secondary MouseBack; kb_jump_forward Alt+ArrowRight;
kb_jump_forward_secondary MouseForward; kb_fit_page Ctrl+Digit1; kb_fill_page Ctrl+Digit2;
kb_center_horizontally Ctrl+Digit3; kb_center_vertically Ctrl+Digit4; kb_pan_up_step Ctrl+ArrowUp;
kb_pan_down_step Ctrl+ArrowDown; kb_pan_left_step Ctrl+ArrowLeft; kb_pan_right_step Ctrl+ArrowRight;
kb_pan_up_smooth ArrowUp; kb_pan_down_smooth ArrowDown; kb_pan_left_smooth ArrowLeft;
kb_pan_right_smooth ArrowRight; kb_zoom_out_step Ctrl+Minus; kb_zoom_in_step Ctrl+Equal;
kb_zoom_out_smooth Minus; kb_zoom_in_smooth Equal; kb_set_zoom_100 Ctrl+Digit0;
kb_rotate_left_step Ctrl+BracketLeft; kb_rotate_right_step Ctrl+BracketRight;
kb_rotate_left_smooth BracketLeft; kb_rotate_right_smooth BracketRight; kb_set_rotation_0 F1;
kb_set_rotation_90 F2; kb_set_rotation_180 F3; kb_set_rotation_270 F4;
kb_toggle_annotations_visibility Ctrl+KeyU; kb_select_all_text Ctrl+KeyA;
kb_copy_selected_text Ctrl+KeyC; kb_copy_raw_selected_text Ctrl+Shift+KeyC;
kb_toggle_fullscreen F11; kb_toggle_render_stats F8"""


def main(path):
    with open(path, "rb") as file:
        settings = tomllib.load(file)
    expected = dict(EXACT)
    for entry in BINDINGS.split(";"):
        key, combination = entry.split()
        expected[key] = binding(combination)
    problems = []
    if len(expected) + len(FLOATS) != 96:
        problems.append(f"the checker lists {len(expected) + len(FLOATS)} keys")
    if set(settings) != set(expected) | set(FLOATS):
        problems.append(f"keys differ: {sorted(set(settings) ^ (set(expected) | set(FLOATS)))}")
    for key, value in expected.items():
        if settings.get(key) != value or type(settings.get(key)) is not type(value):
            problems.append(f"{key}: {settings.get(key)!r} != {value!r}")
    for key, value in FLOATS.items():
        got = settings.get(key)
        if not isinstance(got, float) or f32(got) != f32(value):
            problems.append(f"{key}: {got!r} is not the 32-bit float of {value!r}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
