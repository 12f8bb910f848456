// The main window system. Sections:
//   [viewport]   camera_viewport
//   [screenshot] init_screenshot_window and the window
//   [ui]         the system's steps in order

#include "ui/main_window.hpp"

#include "app/external_link.hpp"
#include "document/document.hpp"
#include "gpu_assets/rends.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/time.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/panels.hpp"
#include "qx_gui/kit/text.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "qx_shell/window/window.hpp"
#include "ui/annotations_panel.hpp"
#include "ui/error_window.hpp"
#include "ui/find_panel.hpp"
#include "ui/gui_config.hpp"
#include "ui/input_state.hpp"
#include "ui/layers_panel.hpp"
#include "ui/outline_panel.hpp"
#include "ui/overlays/about_panel.hpp"
#include "ui/overlays/copy_menu.hpp"
#include "ui/overlays/loading_overlay.hpp"
#include "ui/overlays/page_failures_window.hpp"
#include "ui/overlays/render_stats.hpp"
#include "ui/overlays/start_page.hpp"
#include "ui/screenshot_window.hpp"
#include "ui/settings_panel.hpp"
#include "ui/toolbar/toolbar_panel.hpp"
#include "utils/action.hpp"
#include "utils/saturating.hpp"

#include <algorithm>
#include <cmath>

namespace qx::core::ui {

namespace kit = gui::kit;

// ---- [viewport] --------------------------------------------------------------------------------

namespace {

// NaN is replaced first because std::clamp would pass it through. `max` must not be negative.
float clamp_to(float value, float max) { return std::clamp(std::isnan(value) ? 0.0F : value, 0.0F, max); }

}  // namespace

// Converts the free area from GUI points to a pixel rectangle of the target. The edges are
// snapped, scaled by ppp and clamped to the target, and the size is kept at one pixel or more.
render::Viewport camera_viewport(GuiRect free, GuiRect screen, float ppp, std::array<std::uint32_t, 2> target) {
    const float tx = static_cast<float>(target[0]);
    const float ty = static_cast<float>(target[1]);
    const float ax0 = kit::snap(free.min_x), ay0 = kit::snap(free.min_y);
    const float ax1 = kit::snap(free.max_x), ay1 = kit::snap(free.max_y);
    const float sw = kit::snap(screen.max_x) - kit::snap(screen.min_x);
    const float sh = kit::snap(screen.max_y) - kit::snap(screen.min_y);
    // The near edges round down and the far edges up, so a partly covered pixel belongs to the
    // viewport. With snapped edges 301 and 1280, ppp 1.5 and a target 1920 wide, x is floor(451.5)
    // = 451, far_x is 1920 and the width 1469.
    float x = clamp_to(std::floor(ax0 * ppp), tx);
    float y = clamp_to(std::floor(ay0 * ppp), ty);
    const float far_x = clamp_to(std::ceil(ax1 * ppp), tx);
    const float far_y = clamp_to(std::ceil(ay1 * ppp), ty);
    // NaN fails every ordering comparison, so it needs its own test.
    auto at_least_one = [](float v) { return std::isnan(v) || v < 1.0F ? 1.0F : v; };
    const float w = at_least_one(far_x - x);
    const float h = at_least_one(far_y - y);
    // Makes room for the forced minimum size. An area squeezed to nothing at the right edge has x
    // = 1920 and w = 1; on a screen 1920 pixels wide x moves back to 1919, so that x + w stays
    // inside.
    x = std::min(x, sw * ppp - w);
    y = std::min(y, sh * ppp - h);
    return render::Viewport{.x = utils::saturating_truncate<std::uint32_t>(x), .y = utils::saturating_truncate<std::uint32_t>(y),
                            .width = utils::saturating_truncate<std::uint32_t>(w), .height = utils::saturating_truncate<std::uint32_t>(h),
                            .min_depth = 0.0F, .max_depth = 1.0F};
}

// ---- [screenshot] ------------------------------------------------------------------------------

void init_screenshot_window(ScreenshotWindowState& state, const capture::Box& view_area,
                            std::array<std::uint32_t, 2> view_size) {
    // Starts each opening from the current view, so whatever size, scale or page choice the window
    // held before is replaced.
    state.open = true;
    state.capture_page = false;
    state.capture_rect = view_area;
    state.capture_width = state.width = view_size[0];
    state.capture_height = state.height = view_size[1];
    state.scale_x = state.scale_y = 1.0F;
    // Pixels divided by inches, at 72 view units to the inch: 1600 pixels over an area 800 units
    // wide give 1600 / (800 / 72) = 144. The area must have a width; ui returns early on an empty
    // view before it gets here.
    state.dpi = static_cast<float>(state.width) / ((view_area.max_x - view_area.min_x) / 72.0F);
}

namespace {

void screenshot_window(ScreenshotWindowState& state, const ImRect& free, const ScreenshotView& view,
                       std::array<std::uint32_t, 2> target, const document::Document& doc) {
    if (!state.open) return;
    // Centred only on the frame the window appears, so the user can drag it afterwards.
    ImGui::SetNextWindowPos(free.GetCenter(), ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
    ImGui::SetNextWindowSizeConstraints(ImVec2(kit::units(100.0F), 0.0F), ImVec2(FLT_MAX, FLT_MAX));
    // Begin clears this copy when the close button is pressed. It is written back after End, so
    // the contents are still handled on the closing frame.
    bool open = state.open;
    if (ImGui::Begin("Screenshot###screenshot_window", &open,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoSavedSettings)) {
        screenshot_window_ui(state, view, target, doc.document_path, std::chrono::steady_clock::now());
    }
    ImGui::End();
    state.open = open;
}

// ---- [ui] --------------------------------------------------------------------------------------

using MainCameraQuery = engine::Query<engine::Entity, render::Camera&, render::Transform&,
                                      render::OrthographicProjection&, VitrelCameraEffects&>;

// Hands out the resource by reference, with no null case for the caller to test, unlike the
// get_resource_mut pointers passed to the panels.
template <class T>
utils::Action<T>& slot(engine::World& world) {
    return world.resource_mut<utils::Action<T>>();
}

// The Escape press recorded as the GUI's: nothing taken becomes per-class with none set.
void consume_escape(GuiInputMask& mask) {
    // Everything taken already covers Escape, and narrowing it to a single key would release the
    // others.
    if (std::holds_alternative<gui::EverythingTaken>(mask.key_mode)) return;
    mask.consume(settings::KeybindingButton::key(settings::ButtonKind::Escape));
}

// The instant of this frame: the framework's frame clock when it runs, else the wall clock.
Instant frame_instant(const engine::World& world) {
    // Falls through to the wall clock in two cases: no Time resource, or one that has not recorded
    // an update yet.
    if (const auto* time = world.get_resource<engine::Time>()) {
        if (const auto instant = time->last_update()) return *instant;
    }
    return std::chrono::steady_clock::now();
}

// Used when the selected annotation or the display of annotation highlights changes. The highlight
// meshes are left alone, in contrast to mark_search_changed.
void mark_annotation_changed(document::Document& doc) {
    doc.outline_dirty = true;
    doc.outline_mesh_dirty = true;
    doc.highlight_rends_dirty = true;
}

// For a changed current match or a switch of the search highlights: the meshes are rebuilt as
// well, while the annotation outline stays as it is.
void mark_search_changed(document::Document& doc) {
    doc.highlight_meshes_dirty = true;
    doc.highlight_rends_dirty = true;
}

}  // namespace

// Runs the whole window once per frame in a fixed order. Requests and Escape settle which panels
// are open, the panels then take their space, and what remains goes to the central area and the
// camera. Two results feed the next run: the camera viewport, read back as view_size, and
// keyboard_focus_seen, which decides who owns Escape.
void ui(engine::World& world) {
    // 1. The main camera: exactly one, orthographic (the query asks for that projection).
    MainCameraQuery cameras(world);
    auto camera_row = cameras.single();
    QX_ASSERT(camera_row.has_value(), "the main window needs exactly one main camera: {}",
              camera_row.error() == engine::QuerySingleError::NoEntities ? "no entities" : "multiple entities");
    auto& [camera_entity, camera, transform, projection, effects] = *camera_row;
    (void)transform;
    (void)effects;
    // Stays zero when there is no single primary window; the last step then leaves the camera's
    // viewport untouched.
    std::array<std::uint32_t, 2> target{0, 0};
    float scale_factor = 1.0F;  // the projection's scale is per logical pixel
    {
        engine::Query<const shell::Window&, engine::With<shell::PrimaryWindow>> windows(world);
        if (auto window = windows.single()) {
            const shell::Window& record = std::get<0>(*window);
            target = {record.resolution.physical_width, record.resolution.physical_height};
            // Divided by further down, so a zero or negative factor keeps the default of 1.
            if (record.scale_factor() > 0.0F) scale_factor = record.scale_factor();
        }
    }
    // This is the viewport the previous run stored. The full target stands in until one exists.
    const std::array<std::uint32_t, 2> view_size =
        camera.viewport ? std::array<std::uint32_t, 2>{camera.viewport->width, camera.viewport->height} : target;
    // Leaves before the mask and the actions are touched, so pending requests are not used up by a
    // frame that draws nothing.
    if (view_size[0] == 0 || view_size[1] == 0) return;

    // 2. The GUI frame of the primary window.
    auto* gui = world.get_resource_mut<gui::Gui>();
    if (gui == nullptr || !gui->context || !gui->context->in_frame()) return;
    gui::GuiContext& context = *gui->context;
    // ImGui calls act on the current context, so this has to come before any widget.
    context.make_current();

    auto& mask = world.resource_mut<GuiInputMask>();
    auto& state = world.resource_mut<UiState>();
    auto& app_settings = world.resource_mut<settings::AppSettings>();
    auto& keys = world.resource_mut<shell::ButtonInput<shell::KeyCode>>();
    auto* doc = world.get_resource_mut<document::Document>();

    // 3. The mask starts empty.
    mask.key_mode = gui::NothingTaken{};
    // Cleared on each run, or keys taken in an earlier frame would stay blocked.
    mask.consumed.clear();

    // 4. Actions.
    if (slot<ToggleRenderStats>(world).take()) state.render_stats_shown = !state.render_stats_shown;
    if (slot<ToggleToolbar>(world).take()) state.toolbar_shown = !state.toolbar_shown;
    if (slot<ToggleSettings>(world).take()) state.settings.open = !state.settings.open;
    // Taken before the document test below, so a request that arrives without a document is
    // dropped instead of acting on a document loaded later.
    const bool toggle_outline = slot<ToggleOutline>(world).take().has_value();
    const bool toggle_layers = slot<ToggleLayers>(world).take().has_value();
    const bool toggle_annotations = slot<ToggleAnnotations>(world).take().has_value();
    const bool show_find = slot<ShowFind>(world).take().has_value();
    const bool show_screenshot = slot<ShowScreenshot>(world).take().has_value();
    if (doc != nullptr) {
        if (toggle_outline) state.outline.open = !state.outline.open;
        if (toggle_layers) state.layers.open = !state.layers.open;
        if (toggle_annotations) state.annotations_open = !state.annotations_open;
        if (show_find) {
            state.find_open = true;
            // Asked for by id before the field exists in this frame; the find panel is drawn
            // further down.
            kit::request_focus(kit::WidgetId{FIND_FIELD_ID});
        }
        if (show_screenshot) {
            // Physical pixels over the scale factor are logical pixels, and the projection's scale
            // turns those into view units. 1600 pixels at factor 2 and scale 1 give 400 to each
            // side of the centre, a box 800 units wide.
            const float half_w = static_cast<float>(view_size[0]) / scale_factor * projection.scale * 0.5F;
            const float half_h = static_cast<float>(view_size[1]) / scale_factor * projection.scale * 0.5F;
            init_screenshot_window(state.screenshot, capture::Box{-half_w, -half_h, half_w, half_h}, view_size);
        }
    } else {
        (void)slot<JumpToPage>(world).take();
    }

    // 5. Escape closes the innermost open panel, unless a field had the keyboard.
    const bool escape = keys.just_pressed(shell::KeyCode::Escape);
    // Tests the focus at the end of the previous run, because the Escape press may already have
    // dropped it by now. An Escape that ends a text edit therefore closes no panel.
    if (!state.keyboard_focus_seen && escape) {
        consume_escape(mask);
        // An open popup lies above the panels and uses up the press, so the panel order is tried
        // only when there was none.
        if (!kit::close_popup_on_escape()) {
            // Innermost first, and one panel per press: with Find and Outline open, the first
            // Escape closes Find and the second closes Outline.
            bool* const order[] = {&state.screenshot.open, &state.find_open, &state.annotations_open,
                                   &state.layers.open, &state.outline.open, &state.about_open, &state.settings.open};
            bool closed = false;
            for (bool* flag : order) {
                if (*flag) {
                    *flag = false;
                    closed = true;
                    break;
                }
            }
            // Nothing used the press, so it goes back to the application's own bindings. The mask
            // was empty before this step, so emptying it undoes exactly consume_escape.
            if (!closed) {
                mask.key_mode = gui::NothingTaken{};
                mask.consumed.clear();
            }
        }
    }

    // Collects the panels as they are placed; free_rect is read once the last one has ended. In
    // every case below, end is called whether or not begin returned true.
    kit::PanelLayout layout;
    // 6. Toolbar.
    if (state.toolbar_shown) {
        if (layout.begin_top("##toolbar_panel",
                             kit::EdgePanel{.min_height = 20.0F, .margins = {.left = 3, .right = 8, .top = 2, .bottom = 4}})) {
            world_toolbar_panel_ui(world, state, transform, projection, effects, view_size);
        }
        layout.end();
    }
    // 7. Render statistics: the frame rate and the totals, only while the bar is shown.
    if (state.render_stats_shown) {
        const Instant now = frame_instant(world);
        // Needs the previous instant, so last_frame_time may be overwritten only afterwards.
        state.fps = update_fps(state.fps, state.last_frame_time, now);
        state.last_frame_time = now;
        const auto* transparent = world.get_resource<gpu_assets::TransparentRends>();
        const RenderStatsFigures figures{
            .fps = state.fps,
            .totals = render_totals(world.get_resource<engine::Assets<gpu_assets::VitrelMesh<gpu_assets::ColorVertex>>>(),
                                    world.get_resource<engine::Assets<gpu_assets::VitrelImage>>(),
                                    world.get_resource<engine::Assets<gpu_assets::VitrelStorageBuffer>>()),
            .transparent_objects = transparent != nullptr ? transparent->rends.size() : 0,
            .monospace_family = context.fonts().has_family(MONOSPACE_FAMILY) ? MONOSPACE_FAMILY : ""};
        if (layout.begin_bottom("##render_stats_panel", kit::EdgePanel{})) render_stats_panel_ui(figures);
        layout.end();
    }
    // 8, 9. Settings and about.
    if (auto* outcome = world.get_resource_mut<settings::SettingsSaveOutcome>()) {
        // Outside the test for an open panel, so the result of a save also arrives while Settings
        // is closed.
        apply_save_outcome(state.settings, *outcome);
    }
    if (state.settings.open) {
        if (layout.begin_left("##settings_panel", kit::SidePanel{.default_width = 540.0F})) {
            // The values from get_resource_mut and get_resource are pointers that may be null, so
            // the panel has to cope with an absent resource.
            SettingsPanelContext panel{state.settings, app_settings,
                                       world.get_resource_mut<utils::Action<settings::SaveAppSettings>>(),
                                       world.get_resource_mut<SettingsPanelLayout>(), &context, &keys,
                                       world.get_resource_mut<shell::ButtonInput<shell::MouseButton>>(),
                                       world.get_resource<settings::SettingsFileStatus>()};
            settings_panel_ui(panel);
        }
        layout.end();
    }
    if (state.about_open) {
        if (layout.begin_left("##about_panel", kit::SidePanel{.default_width = 300.0F})) {
            // The program's links go through the document links' opener and its setting.
            const bool links_disabled = app_settings.disable_external_links;
            // The flag is captured by value, and the lambda's `target` is the link, hiding the
            // window size of the same name.
            AboutPanelContext panel{state.about_open, [links_disabled](std::string_view target) {
                                        app::spawn_open_external_link(std::string(target), links_disabled);
                                    }};
            about_panel_ui(panel);
        }
        layout.end();
    }
    // 10. The document's panels.
    if (doc != nullptr) {
        if (state.outline.open) {
            if (layout.begin_left("##outline_panel", kit::SidePanel{.default_width = 300.0F})) {
                OutlinePanelContext panel{state.outline.open,
                                          doc->outline,
                                          world.get_resource_mut<utils::Action<FitLinkTarget>>(),
                                          world.get_resource_mut<app::UpdateModeManager>(),
                                          app_settings.disable_external_links,
                                          app::spawn_open_external_link};
                outline_panel_ui(panel);
            }
            layout.end();
        }
        if (state.layers.open) {
            if (layout.begin_left("##layers_panel", kit::SidePanel{.default_width = 300.0F})) {
                // The walk's stack lives in the panel state, so its storage is reused from frame
                // to frame.
                layers_panel_ui(state.layers.open, *doc, state.layers.tree_scratch);
            }
            layout.end();
        }
        // Handled before the annotations panel is drawn, so a reveal opens the panel and scrolls
        // it in the same frame.
        if (auto reveal = slot<RevealAnnotation>(world).take()) {
            state.annotations_open = true;
            const document::AnnotationAddress address{reveal->page, reveal->index};
            // Revealing the annotation that is already selected raises no rebuild.
            if (doc->selected_annotation != address) {
                doc->selected_annotation = address;
                mark_annotation_changed(*doc);
            }
            // The row to reveal, counted over all pages: where prefix gives 7 for the page and the
            // index is 2, the row is 7 + 1 + 2 = 10.
            state.reveal = RevealRequest{doc->annotation_row_counts.prefix(reveal->page) + 1 + reveal->index};
        } else {
            // A request lives for one run; kept longer, it would go on forcing the list to that
            // row.
            state.reveal.reset();
        }
        // Compares state instead of reacting to one event, so opening by action, by reveal or by
        // Escape all end up here. A close from inside the panel, drawn below, is noticed on the
        // next run.
        if (doc->annotation_highlights_shown != state.annotations_open) {
            doc->annotation_highlights_shown = state.annotations_open;
            mark_annotation_changed(*doc);
        }
        if (state.annotations_open) {
            // The outline's thickness follows the zoom: recomputed every frame the panel is open.
            doc->outline_dirty = true;
            if (layout.begin_left("##annotations_panel", kit::SidePanel{.default_width = 320.0F})) {
                AnnotationsPanelContext panel{state.annotations_open,
                                              *doc,
                                              app_settings,
                                              world.get_resource_mut<utils::Action<input::FitRect>>(),
                                              world.get_resource_mut<app::UpdateModeManager>(),
                                              state.reveal,
                                              &mask};
                annotations_panel_ui(panel);
            }
            layout.end();
        }
        // Opening and closing both pass through here once. The current match and a waiting step
        // belong to the session that ended, so neither is carried over.
        if (state.find_open != state.find_was_open) {
            if (doc->current_match) {
                doc->current_match.reset();
                mark_search_changed(*doc);
            }
            // The flag lives in the document and the panel state outside it, so the two are
            // compared before a rebuild is asked for.
            if (doc->search_highlights_shown != state.find_open) {
                doc->search_highlights_shown = state.find_open;
                mark_search_changed(*doc);
            }
            state.find_was_open = state.find_open;
            state.find_step_waiting.reset();
        }
        if (state.find_open) {
            if (layout.begin_left("##find_panel", kit::SidePanel{.default_width = 320.0F})) {
                FindPanelContext panel{.state = state,
                                       .doc = *doc,
                                       .settings = app_settings,
                                       .mask = mask,
                                       .actions = {world.get_resource_mut<utils::Action<input::FitRect>>(),
                                                   world.get_resource_mut<utils::Action<SavePageLocationInHistory>>()},
                                       .updates = world.get_resource_mut<app::UpdateModeManager>(),
                                       .now = frame_instant(world),
                                       .gui = &context};
                find_panel_ui(panel);
            }
            layout.end();
        }
    } else {
        state.reveal.reset();
    }
    // 11. The copy menu's payload replaces the texts and opens the menu (step 13).
    bool copy_arrived = false;
    // Taken with or without a document, but the menu is drawn only with one. copy_arrived is true
    // for this run alone, so the menu is told to open once and not on each frame.
    if (auto payload = slot<ShowCopyContextMenu>(world).take()) {
        state.copy_menu.selection = std::move(payload->selection);
        state.copy_menu.link = std::move(payload->link);
        copy_arrived = true;
    }
    // Read after the last edge panel. The start page, the overlay, the screenshot window and the
    // camera viewport all use this one rectangle and so agree on where the page is.
    const ImRect free = layout.free_rect();
    // 12. Central area: the start page without a document; the loading overlay while one loads.
    if (doc == nullptr) {
        // Stands in for a missing resource; declared here so that it outlives the call that refers
        // to it.
        settings::RecentFiles no_files;
        auto* recent = world.get_resource_mut<settings::RecentFiles>();
        start_page_panel(free, recent != nullptr ? *recent : no_files,
                         world.get_resource_mut<utils::Action<loading::LoadDocument>>());
    } else {
        const OverlayView view = loading_overlay_view(*doc, effects.dezari_start, frame_instant(world));
        // The family is asked for by name only when the context has it.
        const std::string_view mono = context.fonts().has_family(MONOSPACE_FAMILY) ? MONOSPACE_FAMILY : "";
        draw_loading_overlay(view, free, context.font(mono, OVERLAY_POINTS));
        // 13. The copy menu, where the page (or its progress) shows.
        copy_menu_popup(state.copy_menu, copy_arrived, copy_menu_offered(*doc));
        // Pages that failed are told, not drawn as blank pages without a word.
        (void)page_failures_window(*doc);
    }
    // 14. Screenshot window, then the request of a chosen file.
    if (doc != nullptr) {
        // Built from the view_size read at the start, which is the viewport the camera had before
        // this run replaces it.
        const ScreenshotView shot_view = screenshot_view(view_size, projection.scale, *doc);
        // Brings the window's state in line with the current view before its fields are drawn; the
        // request is submitted after them, so a choice made in this frame goes out in this frame.
        sync_screenshot_capture(state.screenshot, shot_view);
        screenshot_window(state.screenshot, free, shot_view, target, *doc);
        submit_screenshot_request(world, state.screenshot, shot_view, target, camera_entity);
    }

    // A failure the user caused that a worker reported: the "Error" window.
    error_window(state.error_text, *state.log_file_failure);

    // 15. What the GUI took.
    const gui::GuiFrameCapture capture = context.current_capture();
    // Comes after all windows and popups, since any of them can still take the keyboard or the
    // pointer. It is handed the focus of the previous run, so the assignment below must stay after
    // it.
    mask.finish_run(capture.keyboard_focus, state.keyboard_focus_seen, escape,
                    settings::KeybindingButton::key(settings::ButtonKind::Escape), capture.pointer);
    // Kept for the Escape test of the next run.
    state.keyboard_focus_seen = capture.keyboard_focus;

    // 16. UI scale, from the next frame on.
    const auto scaling = static_cast<std::size_t>(app_settings.ui_scaling);
    // An index past the table is held at its last entry: with 5 factors, a value of 9 uses entry
    // 4.
    world.resource_mut<gui::GuiScale>().factor = UI_SCALE_FACTORS[std::min(scaling, UI_SCALE_FACTORS.size() - 1)];

    // 17. The camera's viewport over the free area.
    if (target[0] != 0 && target[1] != 0) {
        // DisplaySize and the free rectangle are both in GUI points; ppp brings them to the pixels
        // in which target is measured.
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const float ppp = world.resource<gui::GuiDisplay>().framebuffer_scale;
        // The next run reads this back as view_size, so a panel opened now affects the screenshot
        // size and the toolbar one frame later.
        camera.viewport = camera_viewport(GuiRect{free.Min.x, free.Min.y, free.Max.x, free.Max.y},
                                          GuiRect{0.0F, 0.0F, display.x, display.y}, ppp, target);
    }
}

}  // namespace qx::core::ui
