/*
 * Couples the capture area, pixel size, scales and DPI of the screenshot window, draws them and
 * turns a chosen path into a render request. A sync reloads the capture area and rebuilds size and
 * DPI from the stored scales, while an edit function expects the new value already in its field
 * and brings the others into line. Save only opens a file dialog; a later poll finds the picked
 * path and checks page and size before requesting. The result comes back through shared objects in
 * the window state: a count of pending saves for the progress row and a failure text that the next
 * draw moves into the status.
 */
#include "ui/screenshot_window.hpp"

#include "log/log_facility.hpp"
#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/text.hpp"
#include "qx_gui/kit/widget.hpp"
#include "qx_render/camera.hpp"
#include "ui/screenshot_saving.hpp"
#include "utils/file_dialog.hpp"
#include "utils/saturating.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx::core::ui {

namespace {

constexpr float POINTS_PER_INCH = 72.0F;
// Float epsilon as the lower limit of the scale and DPI fields. It is above zero because
// dpi_edited divides one scale by the other.
constexpr float SMALLEST_SCALE = 1.1920929e-7F;
constexpr auto PROGRESS_DELAY = std::chrono::milliseconds(150);
constexpr char32_t LINK_ICON = 0xE2E2;
constexpr char32_t LINK_BREAK_ICON = 0xE2E4;

float width_of(const capture::Box& r) { return r.max_x - r.min_x; }
float height_of(const capture::Box& r) { return r.max_y - r.min_y; }
// The rectangle is measured in points, so its width over 72 is inches: 1224 pixels across 612
// points is 8.5 inches at 144 DPI.
float dpi_from_width(const ScreenshotWindowState& s) { return float(s.width) / (width_of(s.capture_rect) / POINTS_PER_INCH); }
float dpi_from_height(const ScreenshotWindowState& s) {
    return float(s.height) / (height_of(s.capture_rect) / POINTS_PER_INCH);
}

// After a change of the height or of scale_y: the DPI follows the axis with the smaller scale.
void dpi_after_vertical_edit(ScreenshotWindowState& s) {
    // A larger scale_y leaves the DPI alone, since it then belongs to the width. With the aspect
    // locked both scales are equal and the tie branch runs. A NaN scale fails both comparisons and
    // also keeps the old DPI.
    if (s.scale_y < s.scale_x) {
        s.dpi = dpi_from_height(s);
    } else if (s.scale_y == s.scale_x) {
        s.dpi = dpi_from_width(s);
    }
}

// After a change of the width or of scale_x.
void after_horizontal_edit(ScreenshotWindowState& s) {
    if (s.lock_aspect) {
        s.scale_y = s.scale_x;
        s.height = sat(float(s.capture_height) * s.scale_y);
        // A zero capture width with a zero width makes scale_x 0/0. The height has then become 0
        // through sat(), but the last DPI is kept.
        if (!std::isnan(s.scale_x)) s.dpi = dpi_from_width(s);
    } else if (s.scale_x <= s.scale_y) {
        s.dpi = dpi_from_width(s);
    }
}

// Checks the differences, not the edges, so NaN or infinite edges, an inverted box and an empty
// one all fail. page_projection relies on this because it divides by the height.
bool page_usable(const capture::Box& page) {
    const float w = width_of(page), h = height_of(page);
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

}  // namespace

std::uint32_t sat(float value) {
    // Floats just below 2^32 are 256 apart and 4294967040 is the last of them. The test sends that
    // value to the maximum too, instead of leaving it 255 short.
    if (value >= 4294967040.0F) return std::numeric_limits<std::uint32_t>::max();
    return utils::saturating_u32(std::round(value));
}

ScreenshotView screenshot_view(std::array<std::uint32_t, 2> view_size, float camera_scale, const document::Document& doc) {
    // Half extents around the origin: 800 pixels at 0.5 units per pixel span -200 to 200.
    const float half_w = float(view_size[0]) * camera_scale * 0.5F;
    const float half_h = float(view_size[1]) * camera_scale * 0.5F;
    ScreenshotView view{{-half_w, -half_h, half_w, half_h}, view_size, std::nullopt};
    // An index past the end, as in a document without pages, leaves the page empty. The window
    // then offers no Page option and a page capture is refused on submit.
    if (doc.current_page < doc.page_bounds.size()) view.page = doc.page_bounds[doc.current_page];
    return view;
}

// Starts the window capture afresh at one output pixel per view pixel. The scales must be reset
// along with the sizes, because the next sync rebuilds the sizes from them. The rectangle is set
// before the DPI is derived from it: 800 pixels over 400 units give 144.
void select_window_capture(ScreenshotWindowState& s, const ScreenshotView& view) {
    s.capture_page = false;
    s.capture_rect = view.area;
    s.capture_width = s.width = view.size[0];
    s.capture_height = s.height = view.size[1];
    s.scale_x = s.scale_y = 1.0F;
    s.dpi = dpi_from_width(s);
}

void select_page_capture(ScreenshotWindowState& s, const capture::Box& page) {
    s.capture_page = true;
    s.capture_rect = page;
    // Page sizes are rounded to whole pixels, so a 612 × 792 page gives exactly 72 DPI, while a
    // width of 595.3 becomes 595 pixels and a DPI slightly under 72.
    s.capture_width = s.width = sat(width_of(page));
    s.capture_height = s.height = sat(height_of(page));
    s.scale_x = s.scale_y = 1.0F;
    s.dpi = dpi_from_width(s);
}

void sync_screenshot_capture(ScreenshotWindowState& s, const ScreenshotView& view) {
    if (s.capture_page) {
        // Without a current page the last page's values stay in the fields, and page mode stays
        // selected.
        if (!view.page) return;
        s.capture_rect = *view.page;
        s.capture_width = sat(width_of(*view.page));
        s.capture_height = sat(height_of(*view.page));
    } else {
        s.capture_rect = view.area;
        s.capture_width = view.size[0];
        s.capture_height = view.size[1];
    }
    // Sizes are rebuilt from the scales and not the other way round, so a chosen scale survives a
    // resize: at 1.5, a view growing from 800 to 1000 pixels moves the width from 1200 to 1500.
    s.width = sat(float(s.capture_width) * s.scale_x);
    s.height = sat(float(s.capture_height) * s.scale_y);
    s.dpi = s.scale_y >= s.scale_x ? dpi_from_width(s) : dpi_from_height(s);
}

void width_edited(ScreenshotWindowState& s) {
    // The scale comes first because after_horizontal_edit reads it: a width of 500 over a capture
    // of 1000 gives 0.5, which a locked height then follows.
    s.scale_x = float(s.width) / float(s.capture_width);
    after_horizontal_edit(s);
}

void scale_x_edited(ScreenshotWindowState& s) {
    // Only the pixel count is rounded. The typed scale stays as it is, so 0.333 of 100 pixels
    // gives 33 while the scale remains 0.333.
    s.width = sat(float(s.capture_width) * s.scale_x);
    after_horizontal_edit(s);
}

void height_edited(ScreenshotWindowState& s) {
    s.scale_y = float(s.height) / float(s.capture_height);
    // The width must be updated before the DPI step below, since equal scales make that step read
    // s.width.
    if (s.lock_aspect) {
        s.scale_x = s.scale_y;
        s.width = sat(float(s.capture_width) * s.scale_x);
    }
    dpi_after_vertical_edit(s);
}

void scale_y_edited(ScreenshotWindowState& s) {
    s.height = sat(float(s.capture_height) * s.scale_y);
    if (s.lock_aspect) {
        s.scale_x = s.scale_y;
        s.width = sat(float(s.capture_width) * s.scale_x);
    }
    dpi_after_vertical_edit(s);
}

// Applies the new DPI to the axis that had the smaller scale and moves the other so that their
// ratio holds. With a capture of 720 × 360 points and pixels and scales 1 and 1.5, a DPI of 144
// gives a width of 1440 and scale_x 2, then scale_y 3 and a height of 1080.
void dpi_edited(ScreenshotWindowState& s, float previous_scale_x, float previous_scale_y) {
    const float w = width_of(s.capture_rect) / POINTS_PER_INCH * s.dpi;
    const float h = height_of(s.capture_rect) / POINTS_PER_INCH * s.dpi;
    if (s.lock_aspect) {
        s.width = sat(w);
        // Scales come from the unrounded size, so rounding to whole pixels does not leak into the
        // other axis.
        s.scale_x = w / float(s.capture_width);
        s.scale_y = s.scale_x;
        s.height = sat(float(s.capture_height) * s.scale_y);
    } else if (previous_scale_y >= previous_scale_x) {
        const float ratio = previous_scale_y / previous_scale_x;
        s.width = sat(w);
        s.scale_x = w / float(s.capture_width);
        s.scale_y = s.scale_x * ratio;
        s.height = sat(float(s.capture_height) * s.scale_y);
    } else {
        // The height had the smaller scale here, so it takes the DPI and the width follows:
        // previous scales 2 and 1 give a ratio of 2.
        const float ratio = previous_scale_x / previous_scale_y;
        s.height = sat(h);
        s.scale_y = h / float(s.capture_height);
        s.scale_x = s.scale_y * ratio;
        s.width = sat(float(s.capture_width) * s.scale_x);
    }
}

std::expected<passes::ScreenshotAdmission, std::string> screenshot_admission(const ScreenshotWindowState& s,
                                                                            std::array<std::uint32_t, 2> target) {
    return passes::check_screenshot_size(s.width, s.height, target[0], target[1]);
}

std::optional<std::string> screenshot_progress(ScreenshotWindowState& s, std::chrono::steady_clock::time_point now) {
    const std::uint32_t n = s.saves_in_flight->load();
    if (n == 0) {
        // Stopping the clock when nothing is pending makes the next batch wait out the delay
        // again.
        s.saving_since.reset();
        return std::nullopt;
    }
    // Started by the first call that sees a pending save. Saves added while others are still
    // running do not restart it.
    if (!s.saving_since) s.saving_since = now;
    // A time before the start is treated as no time elapsed.
    if (now < *s.saving_since || now - *s.saving_since < PROGRESS_DELAY) return std::nullopt;
    return n == 1 ? std::string("Saving 1 screenshot") : fmt::format("Saving {} screenshots", n);
}

// Needs a page that passes page_usable. The viewer sits at the centre, so a page from (0, 0) to
// (600, 800) is seen from (300, 400) with an aspect ratio of 0.75.
passes::ScreenshotProjection page_projection(const capture::Box& page) {
    const float w = width_of(page), h = height_of(page);
    const render::OrthographicProjection projection{.near = 0.0F, .far = 1.0F, .scale = 1.0F};
    const render::Transform viewer{.x = page.min_x + w * 0.5F, .y = page.min_y + h * 0.5F, .z = 1.0F};
    return {render::mat4_mul(projection.matrix(w, h), render::mat4_inverse_affine(viewer.compute_matrix())), w / h};
}

void submit_screenshot_path(engine::World& main_world, ScreenshotWindowState& s, const ScreenshotView& view,
                            std::array<std::uint32_t, 2> target, engine::Entity camera, std::filesystem::path path) {
    const auto& log = log::logger(SCREENSHOT_UI_TARGET);
    // A refusal is logged and shown in the window's status line.
    const auto refuse = [&](spdlog::level::level_enum level, std::string text) {
        log->log(level, "{}", text);
        s.status = std::move(text);
    };
    // Stays empty for a window capture; only a page capture brings its own projection.
    std::optional<passes::ScreenshotProjection> projection;
    if (s.capture_page) {
        if (!view.page) {
            refuse(spdlog::level::warn, "Screenshot of the page not saved: the current page has no rectangle");
            return;
        }
        if (!page_usable(*view.page)) {
            refuse(spdlog::level::warn,
                   fmt::format("Screenshot of the page not saved: the page's rectangle of {} × {} points has no area",
                               width_of(*view.page), height_of(*view.page)));
            return;
        }
        projection = page_projection(*view.page);
    }
    // Checked again although Save was enabled when clicked: the size follows the view and may have
    // changed while the dialog was open.
    if (const auto admitted = screenshot_admission(s, target); !admitted) {
        refuse(spdlog::level::err, fmt::format("Screenshot refused: {}", admitted.error()));
        return;
    }
    s.status.reset();
    // Captures copies of the two handles rather than the window state, since it runs after this
    // function has returned. The text is stored before the wake, so the woken frame can find it.
    SaveFailureReport report{[failure = s.save_failure, wake = s.save_dialog.wake](std::string text) {
        failure->set(std::move(text));
        (void)wake.send_wake();
    }};
    // The guard is built here, so the save counts as pending from the moment of the request and
    // not only once the file is being written.
    passes::request_screenshot(
        main_world, camera,
        {projection,
         std::make_shared<passes::ScreenshotCallbackSlot>(
             screenshot_completion(std::move(path), SaveGuard(s.saves_in_flight), std::move(report))),
         s.width, s.height});
}

void submit_screenshot_request(engine::World& main_world, ScreenshotWindowState& s, const ScreenshotView& view,
                               std::array<std::uint32_t, 2> target, engine::Entity camera) {
    // The slot does not exist until Save is first clicked. Any answer other than a picked path
    // leaves the state untouched.
    if (!s.save_dialog.dialog) return;
    auto answer = utils::poll_file_dialog(*s.save_dialog.dialog);
    if (auto* picked = std::get_if<utils::FileDialogPicked>(&answer)) {
        submit_screenshot_path(main_world, s, view, target, camera, std::move(picked->path));
    }
}

void screenshot_window_ui(ScreenshotWindowState& s, const ScreenshotView& view, std::array<std::uint32_t, 2> target,
                          const std::optional<std::filesystem::path>& document,
                          std::chrono::steady_clock::time_point now) {
    namespace kit = gui::kit;
    const auto tip = [](const kit::Response& r, std::string_view text) {
        if (r.hovered) kit::tooltip_text(text);
    };
    // Capture area.
    kit::label("Capture Area");
    ImGui::SameLine();
    const auto window = kit::selectable_option("Window", kit::WidgetId::named("screenshot_capture_window"), !s.capture_page);
    tip(window, "Capture everything currently visible");
    // Clicking the option that is already selected does nothing, so it does not reset the user's
    // scales.
    if (window.clicked && s.capture_page) select_window_capture(s, view);
    if (view.page) {
        ImGui::SameLine();
        const auto page = kit::selectable_option("Page", kit::WidgetId::named("screenshot_capture_page"), s.capture_page);
        tip(page, "Capture the entire page");
        if (page.clicked && !s.capture_page) select_page_capture(s, *view.page);
    }
    ImGui::Separator();

    // Sizes, scales and the lock.
    const kit::DragValueOptions pixels{.min = 1, .max = 4294967295.0, .speed = 50, .decimals = 0, .suffix = "px",
                                       .clamp_on_draw = true, .apply_while_typing = true};
    const kit::DragValueOptions scales{.min = SMALLEST_SCALE, .max = std::numeric_limits<float>::max(), .speed = 0.1,
                                       .decimals = 2, .suffix = "x", .clamp_on_draw = true, .apply_while_typing = true};
    ImGui::BeginGroup();
    kit::label("Width");
    kit::label("Height");
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    // A double holds every u32 exactly. The field edits this copy, and the state is written only
    // on a change, so drawing alone never alters it.
    double value = s.width;
    auto r = kit::drag_value(kit::WidgetId::named("screenshot_width"), value, pixels);
    tip(r, "Final width of the screenshot in pixels");
    if (r.changed) {
        s.width = sat(float(value));
        width_edited(s);
    }
    value = s.height;
    r = kit::drag_value(kit::WidgetId::named("screenshot_height"), value, pixels);
    tip(r, "Final height of the screenshot in pixels");
    if (r.changed) {
        s.height = sat(float(value));
        height_edited(s);
    }
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    value = s.scale_x;
    r = kit::drag_value(kit::WidgetId::named("screenshot_scale_x"), value, scales);
    tip(r, "How much wider the screenshot is compared to the capture area");
    if (r.changed) {
        s.scale_x = float(value);
        scale_x_edited(s);
    }
    value = s.scale_y;
    r = kit::drag_value(kit::WidgetId::named("screenshot_scale_y"), value, scales);
    tip(r, "How much taller the screenshot is compared to the capture area");
    if (r.changed) {
        s.scale_y = float(value);
        scale_y_edited(s);
    }
    ImGui::EndGroup();
    ImGui::SameLine();
    // In the icon family: the text faces have no icon glyphs.
    r = kit::icon_button(s.lock_aspect ? LINK_ICON : LINK_BREAK_ICON, kit::WidgetId::named("screenshot_lock_aspect"));
    tip(r, s.lock_aspect ? "Unlock Aspect Ratio" : "Lock Aspect Ratio");
    if (r.clicked) s.lock_aspect = !s.lock_aspect;
    ImGui::Separator();

    // DPI.
    kit::label("DPI");
    ImGui::SameLine();
    value = s.dpi;
    r = kit::drag_value(kit::WidgetId::named("screenshot_dpi"), value,
                        {.min = SMALLEST_SCALE, .max = std::numeric_limits<float>::max(), .speed = 1, .decimals = 2,
                         .suffix = {}, .clamp_on_draw = true, .apply_while_typing = true});
    tip(r, "The number of pixels per inch of the capture area");
    if (r.changed) {
        // Taken before the call, because dpi_edited overwrites both scales while it needs the old
        // pair to pick the axis.
        const float sx = s.scale_x, sy = s.scale_y;
        s.dpi = float(value);
        dpi_edited(s, sx, sy);
    }
    ImGui::Separator();

    // Save, disabled with the reason while the renderer would refuse the size.
    const auto admitted = screenshot_admission(s, target);
    if (!admitted) {
        // Wrapped at the width the fields give the window: a long reason does not widen it.
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.9F, 0.2F, 0.2F, 1.0F));
        // Passed as an argument and not as the format, so a percent sign in the text is printed as
        // it is.
        ImGui::TextWrapped("%s", admitted.error().c_str());
        ImGui::PopStyleColor();
    }
    // Centred in the row, as in a vertical layout of centred items.
    const float save_width = ImGui::CalcTextSize("Save").x + 2.0F * ImGui::GetStyle().FramePadding.x;
    // The clamp keeps the button from moving left when the row is narrower than the button.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0F, (ImGui::GetContentRegionAvail().x - save_width) * 0.5F));
    kit::begin_disabled(!admitted.has_value());
    const auto save = kit::button("Save", kit::WidgetId::named("screenshot_save"));
    kit::end_disabled();
    // Asks about the last item drawn, so it must directly follow the button. The flag is needed
    // because a disabled item does not otherwise report hovering.
    if (!admitted && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) kit::tooltip_text(admitted.error());
    if (save.clicked && admitted) {
        // One slot is created on first use and kept, so submit_screenshot_request polls the same
        // slot this click opens.
        if (!s.save_dialog.dialog) {
            s.save_dialog.dialog = std::make_shared<utils::FileDialogSlot>([wake = s.save_dialog.wake] { (void)wake.send_wake(); });
        }
        (void)utils::open_file_dialog(
            *s.save_dialog.dialog,
            utils::FileDialogRequest::save_as({{"Image", {"png"}}}, utils::proposed_screenshot_name(document)));
    }

    // Progress.
    if (const auto text = screenshot_progress(s, now)) {
        kit::label(*text);
        ImGui::SameLine();
        kit::spinner(ImGui::GetFrameHeight());
    }
    // Status: why the last save was refused or failed, until the next one is asked for.
    if (auto failure = s.save_failure->take()) s.status = std::move(*failure);
    if (s.status) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.9F, 0.2F, 0.2F, 1.0F));
        ImGui::TextWrapped("%s", s.status->c_str());
        ImGui::PopStyleColor();
    }
}

}  // namespace qx::core::ui
