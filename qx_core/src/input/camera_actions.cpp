/*
 * Applies camera commands to a projection scale, a translation and a rotation. A Run holds
 * references to the caller's projection and transform plus a visible area that has to change with
 * the scale, and the helpers for fitting, filling, link jumps and page switching work on that
 * shared state. Their steps go through guarded, which checks the result and rolls it back when it
 * is unsound. Order matters: a pending page change is carried over first, moves and zooms follow,
 * then link and rectangle fits, and only then is the page chosen that page fits, switching and the
 * last clamp use.
 */
#include "input/camera_actions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qx::core::input {
namespace {

using settings::CenteringMode;

constexpr float TWO_PI = 6.2831855F;
// These bounds hold for scales derived from a zoom level; fit and fill_page set their scale
// without them.
constexpr float MIN_SCALE = 1e-5F;
constexpr float MAX_SCALE = 10000.0F;

struct V2 {
    float x = 0.0F;
    float y = 0.0F;
};

V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float k) { return {a.x * k, a.y * k}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }

// The visible area in view axes, relative to the camera position.
struct Area {
    float min_x, min_y, max_x, max_y;
    [[nodiscard]] float width() const { return max_x - min_x; }
    [[nodiscard]] float height() const { return max_y - min_y; }
    // The camera sits at the origin of these coordinates, so scaling the edges zooms about the
    // view centre.
    void times(float k) {
        min_x *= k;
        min_y *= k;
        max_x *= k;
        max_y *= k;
    }
};

// A scale of 2 on an 800 by 600 viewport gives -800, -600, 800, 600.
Area area_of(float scale, const LogicalViewport& viewport) {
    const float hw = scale * viewport.width / 2.0F;
    const float hh = scale * viewport.height / 2.0F;
    return {-hw, -hh, hw, hh};
}

bool finite(float v) { return std::isfinite(v); }

// One run's camera: the parts it changes and its visible area.
struct Run {
    render::OrthographicProjection& projection;
    render::Transform& transform;
    const LogicalViewport& viewport;
    // This is not always scale times viewport: a fit that keeps the zoom shrinks it by the margin
    // and leaves the scale alone.
    Area area;

    [[nodiscard]] V2 t() const { return {transform.x, transform.y}; }
    void set_t(V2 v) {
        transform.x = v.x;
        transform.y = v.y;
    }
    [[nodiscard]] float theta() const { return view_rotation(transform); }
    // R·v and R⁻¹·v.
    [[nodiscard]] V2 rotate(V2 v) const {
        // Turns view-axis offsets into world offsets, and unrotate goes back. At a rotation of
        // π/2, {1, 0} becomes {0, 1}.
        const float c = std::cos(transform.rotation), s = std::sin(transform.rotation);
        return {c * v.x - s * v.y, s * v.x + c * v.y};
    }
    [[nodiscard]] V2 unrotate(V2 v) const {
        const float c = std::cos(transform.rotation), s = std::sin(transform.rotation);
        return {c * v.x + s * v.y, -s * v.x + c * v.y};
    }
    [[nodiscard]] V2 right() const { return rotate({1.0F, 0.0F}); }
    [[nodiscard]] V2 up() const { return rotate({0.0F, 1.0F}); }
    // The area is scaled by the ratio of new to old, so it must be updated before the old scale is
    // overwritten. Using the ratio also keeps a margin already taken from the area.
    void set_scale(float next) {
        area.times(next / projection.scale);
        projection.scale = next;
    }
    // A margin of 1 or more leaves no visible area: unsound as well.
    [[nodiscard]] bool sound() const {
        // Comparisons with NaN are false, so the size tests reject NaN edges as well as empty or
        // inverted areas.
        return area.width() > 0.0F && area.height() > 0.0F && finite(transform.x) && finite(transform.y) && finite(transform.rotation) && finite(projection.scale) &&
               projection.scale > 0.0F && finite(area.min_x) && finite(area.min_y) && finite(area.max_x) &&
               finite(area.max_y);
    }
};

// Applies `step`; a step leaving the camera unsound is undone. Returns whether it stood.
template <class F>
bool guarded(Run& run, std::optional<std::uint64_t>& requested_page, F&& step) {
    // Steps write straight into the caller's data through the references in Run, so these copies
    // are what makes an undo possible. The requested page is among them so that a dropped link
    // jump or page switch leaves no page request behind without its camera move.
    const render::Transform transform = run.transform;
    const float scale = run.projection.scale;
    const Area area = run.area;
    const auto requested = requested_page;
    step();
    if (run.sound()) return true;
    run.transform = transform;
    run.projection.scale = scale;
    run.area = area;
    requested_page = requested;
    return false;
}

// The result is world units per logical pixel, so a higher level means a smaller scale. With a
// scale factor of 2 and 144 dpi, level 1 gives 1.0 and level 2 gives 0.5.
float scale_for_level(float level, const settings::AppSettings& settings, const LogicalViewport& viewport) {
    return std::clamp(72.0F * viewport.scale_factor / (level * settings.screen_dpi), MIN_SCALE, MAX_SCALE);
}

// Inverse of scale_for_level, apart from its clamping, as long as the area is scale times
// viewport. An area 400 wide on an 800 wide viewport at scale factor 2 and 144 dpi gives 72 * 1600
// / (400 * 144) = 2.
float level_of(float area_width, const LogicalViewport& viewport, const settings::AppSettings& settings) {
    const float physical_width = viewport.width * viewport.scale_factor;
    return 72.0F * physical_width / (area_width * settings.screen_dpi);
}

float current_level(const Run& run, const settings::AppSettings& settings) {
    return level_of(run.area.width(), run.viewport, settings);
}

std::optional<capture::Box> usable_page(const document::Document& document, std::uint64_t page) {
    // The count and the bounds are checked separately, so the index stays in range even when fewer
    // bounds than pages are present.
    if (page >= document.page_count() || page >= document.page_bounds.size()) return std::nullopt;
    return document.page_bounds[page];
}

// A pending request wins over the current page, so steps after a link jump already work on its
// target.
std::uint64_t page_in_view(const document::Document& document) {
    return document.requested_page.value_or(document.current_page);
}

std::uint64_t last_page_cap(const document::Document& document, std::uint64_t page) {
    const std::uint64_t pages = document.page_count();
    // With 10 pages, page 12 becomes 9. The test for zero pages keeps the unsigned subtraction
    // from wrapping.
    return std::min(page, pages == 0 ? 0 : pages - 1);
}

std::array<V2, 4> corners(const capture::Box& box) {
    return {V2{box.min_x, box.min_y}, V2{box.max_x, box.min_y}, V2{box.min_x, box.max_y}, V2{box.max_x, box.max_y}};
}

V2 centre(const capture::Box& box) { return {(box.min_x + box.max_x) / 2.0F, (box.min_y + box.max_y) / 2.0F}; }

// Clamps the translation into `box` shrunk by 0.1 % of its size on every side.
void clamp_into_page(Run& run, const capture::Box& box) {
    const float mx = 0.001F * (box.max_x - box.min_x), my = 0.001F * (box.max_y - box.min_y);
    const V2 t = run.t();
    // For a page from 0 to 600 the x range is 0.6 to 599.4. A NaN coordinate ends at the upper
    // limit, because std::min returns its first argument when the comparison fails.
    run.set_t({std::max(box.min_x + mx, std::min(box.max_x - mx, t.x)),
               std::max(box.min_y + my, std::min(box.max_y - my, t.y))});
}

// Works on one view axis and returns how far the camera has to move along it; b is the rectangle's
// interval and w the window's.
float shift(CenteringMode mode, float b_min, float b_max, float w_min, float w_max, float target, float centre) {
    const auto number = [](float v) { return std::isnan(v) ? 0.0F : v; };
    switch (mode) {
    case CenteringMode::Always: return target - centre;
    case CenteringMode::WhenHidden: return (w_min > b_min || b_max > w_max) ? target - centre : 0.0F;
    case CenteringMode::Never:
        // A rectangle that fits the window is moved in just far enough to touch the edge: 90 to
        // 120 in a window of 0 to 100 gives 20. One larger than the window is centred even in this
        // mode.
        if (b_max - b_min <= w_max - w_min)
            return number(std::max(0.0F, b_max - w_max)) - number(std::max(0.0F, w_min - b_min));
        return target - centre;
    }
    return 0.0F;
}

void fit(Run& run, const capture::Box& rect, CenteringMode horizontal, CenteringMode vertical, bool maintain_rotation,
         bool maintain_zoom, float margin) {
    if (!finite(rect.min_x) || !finite(rect.min_y) || !finite(rect.max_x) || !finite(rect.max_y)) return;
    // A rectangle empty in one axis only is accepted; the FitH and FitV link targets pass such
    // lines, and the other axis then sets the scale.
    if (rect.min_x >= rect.max_x && rect.min_y >= rect.max_y) return;
    const V2 c = centre(rect);
    const float w = rect.max_x - rect.min_x, h = rect.max_y - rect.min_y;
    V2 size{w, h};
    V2 c_view = c;
    capture::Box b = rect;
    if (maintain_rotation) {
        const float a = run.theta();
        // Size of the box around the rectangle as seen in the turned view: 600 by 800 at a quarter
        // turn becomes 800 by 600.
        const float ca = std::abs(std::cos(a)), sa = std::abs(std::sin(a));
        size = {w * ca + h * sa, w * sa + h * ca};
        c_view = run.unrotate(c);
        b = {c_view.x - size.x / 2.0F, c_view.y - size.y / 2.0F, c_view.x + size.x / 2.0F, c_view.y + size.y / 2.0F};
    } else {
        // With no rotation the view axes are the world axes, so the size, centre and box set above
        // hold unchanged.
        run.transform.rotation = 0.0F;
    }
    if (maintain_zoom) {
        // Only the area shrinks, so the shift below sees a window with a border: with a margin of
        // 0.1, -400 to 400 becomes -360 to 360.
        run.area.times(1.0F - margin);
    } else {
        // The larger ratio makes both sides fit. A rectangle 600 wide on a viewport 800 wide, with
        // width deciding and a margin of 0.1, gets 0.75 / 0.9 = 0.833, which shows about 667 units
        // and leaves 33 on each side.
        run.set_scale(std::max(size.x / run.viewport.width, size.y / run.viewport.height) / (1.0F - margin));
    }
    // The window is placed in view axes like b, and it needs the area as just changed. The
    // resulting shift is turned back into world axes at the end.
    const V2 offset = run.unrotate(run.t());
    const capture::Box view{run.area.min_x + offset.x, run.area.min_y + offset.y, run.area.max_x + offset.x,
                            run.area.max_y + offset.y};
    const V2 view_centre = centre(view);
    const float hx = shift(horizontal, b.min_x, b.max_x, view.min_x, view.max_x, c_view.x, view_centre.x);
    const float hy = shift(vertical, b.min_y, b.max_y, view.min_y, view.max_y, c_view.y, view_centre.y);
    run.set_t(run.t() + run.rotate({hx, hy}));
}

void carry_over(Run& run, const document::Document& document) {
    if (!document.requested_page || *document.requested_page == document.current_page) return;
    const auto target = usable_page(document, *document.requested_page);
    if (!target) return;
    const auto current = usable_page(document, document.current_page);
    if (!current) {
        clamp_into_page(run, *target);
        return;
    }
    const auto& [cx0, cy0, cx1, cy1] = *current;
    const auto& [tx0, ty0, tx1, ty1] = *target;
    // Pages with equal bounds need no mapping, and returning here leaves a camera outside the page
    // where it is.
    if (cx0 == tx0 && cy0 == ty0 && cx1 == tx1 && cy1 == ty1) return;
    const V2 t = run.t();
    // Keeps the relative position on the page: x = 150 on a page from 0 to 600 is 0.25, which
    // lands at 1200 on a target from 1000 to 1800. The limits keep the result inside the target
    // page.
    const float rx = std::clamp((t.x - cx0) / (cx1 - cx0), 0.001F, 0.999F);
    const float ry = std::clamp((t.y - cy0) / (cy1 - cy0), 0.001F, 0.999F);
    run.set_t({tx0 + rx * (tx1 - tx0), ty0 + ry * (ty1 - ty0)});
}

void screen_rotate(Run& run, const ScreenRotateCamera& command) {
    const auto& v = run.viewport;
    const V2 c{v.min_x + v.width / 2.0F, v.min_y + v.height / 2.0F};
    const float m = std::min(v.width, v.height);
    // Coordinates relative to the viewport centre with y turned upwards; both axes share one
    // factor, so angles are not distorted.
    const auto unit = [&](Vec2 p) { return V2{p.x - c.x, c.y - p.y} * (2.0F / m); };
    V2 from = unit(command.from), to = unit(command.to);
    const float lf = std::hypot(from.x, from.y), lt = std::hypot(to.x, to.y);
    // A point exactly on the centre has no direction. The negated comparisons also catch NaN.
    if (!(lf > 0.0F) || !(lt > 0.0F) || !finite(lf) || !finite(lt)) return;
    from = from * (1.0F / lf);
    to = to * (1.0F / lt);
    const float cosine = dot(from, to);
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
    const float angle = cosine > 1.0F ? 0.0F : std::acos(std::max(-1.0F, cosine));
    // Negative for a counter-clockwise drag: from {1, 0} to {0, 1} gives -1, so the camera turns
    // by -π/2 and the content follows the pointer.
    const float cross = to.x * from.y - from.x * to.y;
    run.transform.rotation += std::signbit(cross) ? -angle : angle;
}

void fit_link_target(Run& run, document::Document& document, const settings::AppSettings& settings,
                     const FitLinkTarget& command) {
    const std::uint64_t page = last_page_cap(document, command.page);
    document.requested_page = page;
    // The box belongs to the page as asked, while the request and the last clamp use the capped
    // page. With 10 pages, a link to page 12 requests page 9 and finds no box, so Fit, FitH and
    // FitV do nothing here.
    const auto box = usable_page(document, command.page);
    const auto& values = command.destination.values;
    using Fit = document::DestinationFit;
    switch (command.destination.fit) {
    case Fit::Fit:
        if (box) fit(run, *box, CenteringMode::Always, CenteringMode::Always, true, false, settings.fit_margin);
        break;
    case Fit::FitR:
        fit(run, {values[0], values[1], values[2], values[3]}, CenteringMode::Always, CenteringMode::Always, true, false,
            0.0F);
        break;
    case Fit::FitH:
        if (box) {
            // Without a finite top the present upper edge is used; it has to be read before the
            // fit changes the area.
            const float top = finite(values[0]) ? values[0] : run.transform.y + run.area.max_y;
            fit(run, {box->min_x, top, box->max_x, top}, CenteringMode::Always, CenteringMode::Always, false, false,
                settings.fit_margin);
            // The fit centred the view on the line and reset the rotation, so moving down by the
            // new half height puts the line at the upper edge: top 700 with a half height of 300
            // gives y = 400.
            run.transform.y = top - run.area.max_y;
        }
        break;
    case Fit::FitV:
        if (box) {
            const float left = finite(values[0]) ? values[0] : run.transform.x + run.area.min_x;
            fit(run, {left, box->min_y, left, box->max_y}, CenteringMode::Always, CenteringMode::Always, false, false,
                settings.fit_margin);
            run.transform.x = left - run.area.min_x;
        }
        break;
    case Fit::XYZ: {
        const float left = values[0], top = values[1], zoom = values[2];
        if (finite(zoom)) run.set_scale(scale_for_level(zoom, settings, run.viewport));
        const V2 v = run.unrotate({-1.0F, 1.0F});
        // Finds the point on the view's border that lies towards the world's upper left. The
        // larger component becomes 0.5, half the area's size; unrotated, this is the upper left
        // corner, {-w/2, h/2}. The divisor cannot be zero, since v is a turned {-1, 1}.
        const V2 d = v * (0.5F / std::max(std::abs(v.x), std::abs(v.y)));
        const V2 offset = run.rotate({d.x * run.area.width(), d.y * run.area.height()});
        if (finite(left)) run.transform.x = left - offset.x;
        if (finite(top)) run.transform.y = top - offset.y;
        if (box) {
            float right = -INFINITY, bottom = INFINITY;
            for (const float sx : {-0.5F, 0.5F}) {
                for (const float sy : {-0.5F, 0.5F}) {
                    const V2 k = run.t() + run.rotate({sx * run.area.width(), sy * run.area.height()});
                    right = std::max(right, k.x);
                    bottom = std::min(bottom, k.y);
                }
            }
            const V2 pc = centre(*box), t = run.t();
            // Moves left when the view reaches past the page's right edge, but not beyond the page
            // centre. With the edge at 600, the centre at 300, the camera at 500 and the view's
            // right at 900, the move is max(-300, -200) = -200. The next line does the same
            // upwards from the bottom edge.
            const float dx = std::min(0.0F, std::max(box->max_x - right, pc.x - t.x));
            const float dy = std::max(0.0F, std::min(box->min_y - bottom, pc.y - t.y));
            run.set_t(t + V2{dx, dy});
        }
        break;
    }
    }
    if (const auto clamped = usable_page(document, page)) clamp_into_page(run, *clamped);
}

void fill_page(Run& run, const settings::AppSettings& settings, const capture::Box& page) {
    if (!settings.fill_maintain_rotation) run.transform.rotation = 0.0F;
    const float a = run.theta();
    const float w = page.max_x - page.min_x, h = page.max_y - page.min_y;
    const float ca = std::abs(std::cos(a)), sa = std::abs(std::sin(a));
    const float bw = w * ca + h * sa, bh = w * sa + h * ca;
    const float rx = bw / run.viewport.width, ry = bh / run.viewport.height;
    // The smaller ratio fills the viewport, so the page overflows along the axis with the larger
    // one, and extent is the length visible along it. A 600 by 800 page on an 800 by 600 viewport
    // overflows along y with an extent of 600 * 0.75 = 450.
    const bool along_x = rx > ry;
    const float extent = along_x ? run.viewport.width * ry : run.viewport.height * rx;
    const V2 axis = along_x ? run.right() : run.up();
    float lo = INFINITY, hi = -INFINITY;
    for (const V2 k : corners(page)) {
        lo = std::min(lo, dot(k, axis));
        hi = std::max(hi, dot(k, axis));
    }
    // Keeps the present position along the overflowing axis as far as the page allows. In that
    // example y stays within 225 to 575, so 700 becomes 575; the other axis is centred by the
    // translation below.
    const float p = std::max(lo + extent / 2.0F, std::min(hi - extent / 2.0F, dot(run.t(), axis)));
    const V2 c = centre(page);
    run.set_t(c + axis * (p - dot(c, axis)));
    run.set_scale(std::min(rx, ry) / (1.0F - settings.fill_margin));
}

void switch_pages(Run& run, document::Document& document, std::uint64_t page, const capture::Box& box) {
    const V2 u = run.up();
    const float tu = dot(run.t(), u);
    float dmin = INFINITY, dmax = -INFINITY;
    for (const V2 k : corners(box)) {
        dmin = std::min(dmin, dot(k, u) - tu);
        dmax = std::max(dmax, dot(k, u) - tu);
    }
    // The whole page lies above the camera, so the next page is due. The camera ends as far below
    // that page's top as it was below this one's bottom: 5 below, with a next top at 800, gives
    // 795.
    if (dmin > 0.0F) {
        const std::uint64_t next = page + 1;
        if (next >= document.page_count()) return;
        document.requested_page = next;
        if (const auto n = usable_page(document, next)) {
            float top = -INFINITY;
            for (const V2 k : corners(*n)) top = std::max(top, dot(k, u));
            run.set_t(run.t() + u * (top - dmin - tu));
        }
    } else if (dmax < 0.0F && page > 0) {
        // The camera is above the page, and the overshoot is carried to the previous page's bottom
        // edge in the same way.
        const std::uint64_t previous = last_page_cap(document, page - 1);
        document.requested_page = previous;
        if (const auto n = usable_page(document, previous)) {
            float bottom = INFINITY;
            for (const V2 k : corners(*n)) bottom = std::min(bottom, dot(k, u));
            run.set_t(run.t() + u * (bottom - dmax - tu));
        }
    }
}

void final_clamp(Run& run, const capture::Box& box) {
    const float a = run.theta();
    const float ca = std::abs(std::cos(a)), sa = std::abs(std::sin(a));
    // The area shown after the run is scale × viewport; a negative fit margin grows the run's area
    // past it, so the smaller of the two keeps the overlap.
    const float w = std::min(run.area.width(), run.projection.scale * run.viewport.width);
    const float h = std::min(run.area.height(), run.projection.scale * run.viewport.height);
    const float bw = w * ca + h * sa, bh = w * sa + h * ca;
    // The camera may leave the page by half the view less this strip, so a sliver stays visible.
    // An unrotated 800 by 600 view gives k = 6 and a limit of 394 beyond each side in x.
    const float k = 0.01F * std::min(bw, bh);
    const V2 hb{bw / 2.0F - k, bh / 2.0F - k};
    const V2 t = run.t();
    run.set_t({std::max(box.min_x - hb.x, std::min(box.max_x + hb.x, t.x)),
               std::max(box.min_y - hb.y, std::min(box.max_y + hb.y, t.y))});
}

}  // namespace

float view_rotation(const render::Transform& transform) {
    if (!finite(transform.rotation)) return 0.0F;
    float a = std::fmod(transform.rotation, TWO_PI);
    // fmod keeps the sign of its input, so -π/2 comes out negative and is lifted to 3π/2.
    if (a < 0.0F) a += TWO_PI;
    // A tiny negative angle plus TWO_PI can round to TWO_PI itself, which lies outside the
    // half-open range.
    return a >= TWO_PI ? 0.0F : a;
}

LogicalViewport logical_viewport(const render::Viewport& physical, float scale_factor) {
    const float f = scale_factor;
    return LogicalViewport{.min_x = static_cast<float>(physical.x) / f,
                           .min_y = static_cast<float>(physical.y) / f,
                           .width = static_cast<float>(physical.width) / f,
                           .height = static_cast<float>(physical.height) / f,
                           .scale_factor = f};
}

capture::Box visible_area(float scale, const LogicalViewport& viewport) {
    const Area area = area_of(scale, viewport);
    return capture::Box{area.min_x, area.min_y, area.max_x, area.max_y};
}

float zoom_level(float scale, const LogicalViewport& viewport, const settings::AppSettings& settings) {
    return level_of(area_of(scale, viewport).width(), viewport, settings);
}

void fit_rect_in_view(const capture::Box& rect, CenteringMode horizontal, CenteringMode vertical,
                      bool maintain_rotation, bool maintain_zoom, float margin, render::OrthographicProjection& projection,
                      render::Transform& transform, const LogicalViewport& viewport) {
    Run run{projection, transform, viewport, area_of(projection.scale, viewport)};
    // fit makes no page request, so guarded gets an empty local one to save and restore.
    std::optional<std::uint64_t> no_page;
    guarded(run, no_page, [&] { fit(run, rect, horizontal, vertical, maintain_rotation, maintain_zoom, margin); });
}

bool run_camera_commands(const CameraCommands& commands, document::Document& document,
                         const settings::AppSettings& settings, CameraParts camera, const LogicalViewport& viewport) {
    Run run{camera.projection, camera.transform, viewport, area_of(camera.projection.scale, viewport)};
    const auto step = [&](auto&& body) { return guarded(run, document.requested_page, body); };
    const auto& v = viewport;

    // Comes first so that the commands act on a camera already placed on the requested page.
    step([&] { carry_over(run, document); });
    if (commands.toggle_dark_mode) camera.dark_mode = !camera.dark_mode;
    if (const auto& c = commands.screen_move) {
        step([&] {
            // Pixels become world units by the ratio of area to viewport. The camera moves against
            // the content, hence the minus in x; in y the downward screen axis already supplies
            // it. A drag of 10 to the right at half a unit per pixel moves the camera by -5.
            run.set_t(run.t() + run.rotate({-c->delta.x * run.area.width() / v.width,
                                            c->delta.y * run.area.height() / v.height}));
        });
    }
    if (const auto& c = commands.screen_rotate) step([&] { screen_rotate(run, *c); });
    if (const auto& c = commands.screen_zoom) {
        step([&] {
            const float u = 2.0F * (c->position.x - v.min_x) / v.width - 1.0F;
            const float w = 1.0F - 2.0F * (c->position.y - v.min_y) / v.height;
            const float s = run.projection.scale;
            const float next = scale_for_level(c->factor * current_level(run, settings), settings, v);
            run.set_scale(next);
            // Uses the clamped scale, not the factor, so the point stays fixed at the zoom limits
            // too. Going from 1 to 0.5 shrinks a half width of 400 to 200; k is 1, and a pointer
            // at the right edge moves the camera by 200.
            const float k = s / next - 1.0F;
            run.set_t(run.t() + run.rotate({u * run.area.max_x * k, w * run.area.max_y * k}));
        });
    }
    if (const auto& c = commands.move) step([&] { run.set_t(run.t() + V2{c->delta.x, c->delta.y}); });
    if (const auto& c = commands.rotate) {
        step([&] {
            float a = run.theta() + c->angle;
            // The sum is snapped, not the increment: 10 degrees plus 10 with a step of 15 ends at
            // 15. A step of 0 yields NaN, so the command is dropped.
            if (c->step) a = std::round(a / *c->step) * *c->step;
            run.transform.rotation = std::fmod(a + TWO_PI, TWO_PI);
        });
    }
    if (const auto& c = commands.zoom) {
        step([&] { run.set_scale(scale_for_level(c->factor * current_level(run, settings), settings, v)); });
    }
    if (const auto& c = commands.set_rotation) step([&] { run.transform.rotation = c->angle; });
    if (const auto& c = commands.set_zoom) step([&] { run.set_scale(scale_for_level(c->zoom, settings, v)); });
    const auto centre_along = [&](V2 axis) {
        if (const auto box = usable_page(document, page_in_view(document))) {
            // Only the part of the distance along the axis is applied, so the offset across it
            // stays.
            step([&] { run.set_t(run.t() + axis * dot(centre(*box) - run.t(), axis)); });
        }
    };
    if (commands.center_horizontally) centre_along(run.right());
    if (commands.center_vertically) centre_along(run.up());
    bool save = false;
    if (const auto& c = commands.fit_link_target) {
        // Stays false when the jump is undone, so a dropped link saves no location.
        save = step([&] { fit_link_target(run, document, settings, *c); });
    }
    if (const auto& c = commands.fit_rect) {
        step([&] { fit(run, c->rect, c->horizontal, c->vertical, c->maintain_rotation, c->maintain_zoom, c->margin); });
    }
    // Read after the link jump, so the page fits below use its target.
    const std::uint64_t page = page_in_view(document);
    const auto box = usable_page(document, page);
    if (!box) return save;
    if (commands.fit_page) {
        step([&] {
            fit(run, *box, CenteringMode::Always, CenteringMode::Always, settings.fit_maintain_rotation, false,
                settings.fit_margin);
        });
    }
    if (commands.fill_page) step([&] { fill_page(run, settings, *box); });
    step([&] { switch_pages(run, document, page, *box); });
    step([&] { final_clamp(run, *box); });
    return save;
}

}  // namespace qx::core::input
