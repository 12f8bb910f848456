// Oracle: every page of the corpus and of fixtures made here, run through the capture device as
// `mutool trace` runs it (contents, then annotations, then widgets), in all five transparency
// modes. The drawings the device recorded (kind, matrix, colour, alpha, open group words, layer
// and clip kinds in force) must equal those of Debian's mutool trace of the same file, read
// through the device's rules: the alpha rule, neutral groups dropped and groups kept only in
// mode Full, soft-mask content skipped (the pop of a mask's clip pops no recorded clip), shadings not drawn, only optional-content groups as
// layers, and every cell of a tile that overlaps the area, each inside a clip to its box.
//
// Sections: trace reading (TraceEvent), the rules over the trace (expected drawings), the
// drawings of the recorded batches, the fixtures, the tests.
#include "capture/capture_device.hpp"

#include "capture_device_support.hpp"
#include "qx_mupdf/layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::capture {
namespace {

using testing::Capture;

// ---------------------------------------------------------------------------------------------
// Trace reading

struct TraceEvent {
    std::string tag;  // element name; a closing element as "/name"
    // Values stay as raw text and are parsed at the point of use, because one attribute may hold a
    // number, a list of numbers or a name.
    std::map<std::string, std::string> attributes;
};

// Reads floats separated by whitespace and stops at the first token that does not parse. Empty
// text gives an empty vector, so callers that take element 0 or build a matrix need the attribute
// to hold enough numbers.
std::vector<float> numbers(const std::string& text) {
    std::vector<float> values;
    std::istringstream in(text);
    float value = 0;
    while (in >> value) values.push_back(value);
    return values;
}

// The elements of a trace that matter here, one per line, in order.
std::vector<TraceEvent> read_trace(const std::string& text) {
    // Elements outside this set are dropped while reading. The set is wider than what is drawn:
    // fill_shade gets through here but has no command kind, so TraceRules::draw leaves it out.
    static const std::set<std::string> wanted = {
        "fill_path", "stroke_path", "clip_path", "clip_stroke_path", "fill_text", "stroke_text", "clip_text",
        "clip_stroke_text", "ignore_text", "fill_image", "fill_image_mask", "clip_image_mask", "pop_clip",
        "clip_mask", "/clip_mask", "group", "/group", "tile", "/tile", "layer", "end_layer", "fill_shade",
        "page", "/page"};
    std::vector<TraceEvent> events;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t open = line.find('<');
        if (open == std::string::npos) continue;
        // An opening element's name ends at a space, a slash or a bracket. In "</group>" that
        // search would stop at once on the slash and give an empty name, so the next line looks
        // for the bracket instead and the tag becomes "/group".
        std::size_t end = line.find_first_of(" />", open + 1);
        if (line[open + 1] == '/') end = line.find('>', open + 1);
        TraceEvent event{line.substr(open + 1, end - open - 1), {}};
        if (!wanted.contains(event.tag)) continue;
        // name="value" pairs
        std::size_t at = end;
        // Each pair is found by its equals sign and quote. The name starts after the nearest space
        // before that, and the search resumes after the closing quote, so spaces inside a value
        // such as a matrix do not split it.
        while ((at = line.find("=\"", at)) != std::string::npos) {
            const std::size_t name_start = line.rfind(' ', at) + 1;
            const std::size_t value_end = line.find('"', at + 2);
            event.attributes[line.substr(name_start, at - name_start)] = line.substr(at + 2, value_end - at - 2);
            at = value_end + 1;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// Returns what mutool wrote to standard output, with its messages discarded. If the pipe cannot be
// opened the result is empty, and expect_trace_equal then fails on the empty trace.
std::string run_mutool_trace(const std::string& path) {
    const std::string command = "mutool trace '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Drawings, and the rules that turn trace events into the drawings the device must record

struct Drawing {
    std::uint32_t kind = 0;  // the command kind, 6 FillPath ... 11 Image
    std::array<float, 6> matrix{};
    std::optional<std::array<float, 4>> color;  // none where the trace cannot tell (or IgnoreText)
    // Packed group words, outermost first. They are filled only in mode Full on the expected side.
    std::vector<std::uint64_t> groups;
    // 0 means that no optional-content layer is in force. Expected ids count from 1 in the order
    // the layers first appear.
    std::uint64_t layer = 0;
    // Kinds only, outermost first. The shapes of the clips are not compared.
    std::vector<ClipKind> clips;
};

// Text for a failed comparison. Only the number of groups is printed, so two drawings that differ
// solely in a group's alpha or blend mode read the same here.
std::string describe(const Drawing& d) {
    std::ostringstream out;
    out << "kind " << d.kind << " matrix";
    for (float v : d.matrix) out << ' ' << v;
    if (d.color) out << " rgba " << (*d.color)[0] << ' ' << (*d.color)[1] << ' ' << (*d.color)[2] << ' ' << (*d.color)[3];
    out << " groups " << d.groups.size() << " layer " << d.layer << " clips";
    for (ClipKind k : d.clips) out << ' ' << static_cast<int>(k);
    return out.str();
}

// The tolerance is absolute up to a magnitude of 1 and relative to b above it. At 2e-4, a b of 500
// allows a difference of 0.1, while a b of 0.5 allows 0.0002. Two NaNs count as equal; a NaN and a
// number do not.
bool close(float a, float b, float tolerance) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= tolerance * std::max(1.0F, std::fabs(b));
}

// Kind, layer and clip kinds must match exactly; the floating-point parts get a tolerance, since
// the trace values went through printed text. The expected drawing goes in b, which sets the scale
// in close().
bool same(const Drawing& a, const Drawing& b) {
    if (a.kind != b.kind || a.layer != b.layer || a.clips != b.clips) return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!close(a.matrix[i], b.matrix[i], 2e-4F)) return false;
    }
    // A side without a colour skips the whole comparison, alpha included. The tolerance of 0.003
    // lies below one 8-bit step (1/255 is about 0.0039), so a colour off by one full step still
    // fails.
    if (a.color && b.color) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (!close((*a.color)[i], (*b.color)[i], 3e-3F)) return false;
        }
    }
    if (a.groups.size() != b.groups.size()) return false;
    for (std::size_t i = 0; i < a.groups.size(); ++i) {
        // The words are unpacked first so that alpha can have a tolerance while blend mode,
        // isolation and knockout must be equal.
        const GroupWord x = unpack_group_word(a.groups[i]);
        const GroupWord y = unpack_group_word(b.groups[i]);
        if (!close(x.alpha, y.alpha, 1e-4F) || x.blend_mode != y.blend_mode || x.isolated != y.isolated ||
            x.knockout != y.knockout) {
            return false;
        }
    }
    return true;
}

// Needs at least six numbers, in the order a b c d e f.
fz_matrix matrix_of(const std::vector<float>& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

// RGB of a trace colour, for the device colorspaces (the others are not compared).
std::optional<std::array<float, 3>> trace_rgb(const TraceEvent& event) {
    const auto space = event.attributes.find("colorspace");
    if (space == event.attributes.end()) return std::array<float, 3>{0, 0, 0};  // none: black
    fz_context* ctx = mupdf::thread_context();
    fz_colorspace* colorspace = nullptr;
    if (space->second == "DeviceRGB") colorspace = fz_device_rgb(ctx);
    if (space->second == "DeviceGray") colorspace = fz_device_gray(ctx);
    if (space->second == "DeviceCMYK") colorspace = fz_device_cmyk(ctx);
    // With no colour for other spaces the drawing is still expected, and its kind, matrix, groups,
    // layer and clips are still checked.
    if (!colorspace) return std::nullopt;
    const std::vector<float> components = numbers(event.attributes.at("color"));
    std::array<float, 3> rgb{};
    fz_convert_color(ctx, colorspace, components.data(), fz_device_rgb(ctx), rgb.data(), nullptr,
                     fz_default_color_params);
    return rgb;
}

// An element without an alpha attribute counts as opaque.
float trace_alpha(const TraceEvent& event) {
    const auto alpha = event.attributes.find("alpha");
    return alpha == event.attributes.end() ? 1.0F : numbers(alpha->second)[0];
}

// Replays a trace for one mode. Clips, groups, layers and mask depth are kept as running state,
// and each drawing takes a copy of that state when it is met, so events must be applied in trace
// order.
class TraceRules {
public:
    TraceRules(TransparencyMode mode, std::set<std::string> layer_names)
        : mode_(mode), layer_names_(std::move(layer_names)) {}

    // Drawings and layer ids pile up in the object, so a second call would return the first call's
    // drawings too. Use a fresh object for each trace and mode.
    std::vector<Drawing> apply(const std::vector<TraceEvent>& events) {
        apply_range(events, 0, events.size(), std::nullopt);
        return drawings_;
    }

private:
    // Events [begin, end); `cell` maps matrices of a tile's content to one of its cells.
    void apply_range(const std::vector<TraceEvent>& events, std::size_t begin, std::size_t end,
                     std::optional<fz_matrix> cell) {
        for (std::size_t i = begin; i < end; ++i) {
            const TraceEvent& event = events[i];
            if (event.tag == "tile") {
                // The tile's content is replayed by expand_tile, once per cell, so the loop jumps
                // to the closing element and its increment steps past it. Without a closing
                // element the index becomes events.size(), which ends the loop.
                const std::size_t close_at = matching_close(events, i, "tile", "/tile");
                expand_tile(events, i, close_at, cell);
                i = close_at;
                continue;
            }
            apply_event(event, cell);
        }
    }

    // The opening element itself raises the depth to 1, so nested elements of the same name are
    // passed over. For tile, tile, /tile, /tile the depth runs 1, 2, 1, 0 and index 3 is returned.
    static std::size_t matching_close(const std::vector<TraceEvent>& events, std::size_t open, const char* tag,
                                      const char* close_tag) {
        int depth = 0;
        for (std::size_t i = open; i < events.size(); ++i) {
            if (events[i].tag == tag) ++depth;
            if (events[i].tag == close_tag && --depth == 0) return i;
        }
        return events.size();
    }

    // Every cell whose copy of the pattern's box overlaps the area (overlaps of at most 0.001
    // cell left out unless nothing else is left), the content drawn with the pattern matrix
    // pre-translated by the cell's offset, inside a clip to the cell's box.
    void expand_tile(const std::vector<TraceEvent>& events, std::size_t open, std::size_t close_at,
                     std::optional<fz_matrix> outer) {
        const TraceEvent& tile = events[open];
        const std::vector<float> area = numbers(tile.attributes.at("area"));
        const std::vector<float> view = numbers(tile.attributes.at("view"));
        const float xstep = numbers(tile.attributes.at("xstep"))[0];
        const float ystep = numbers(tile.attributes.at("ystep"))[0];
        const fz_matrix ptm = matrix_of(numbers(tile.attributes.at("transform")));
        // Gives the half-open range of cell indexes along one axis. Cell n spans b0 + n·step to b1
        // + n·step, so it overlaps a0..a1 when n lies strictly between (a0 - b1)/step and (a1 -
        // b0)/step. For an area of 0..95, a box of 0..10 and a step of 12 the bounds are -0.83 and
        // 7.92, which gives 0 to 8 exclusive, so eight cells.
        const auto range = [](float a0, float a1, float b0, float b1, float step) {
            const double p = (double{a0} - b1) / step, q = (double{a1} - b0) / step;
            // A negative step swaps the two bounds, so they are put in order here.
            const double lo = std::min(p, q), hi = std::max(p, q);
            double c0 = std::floor(lo + 0.001) + 1, c1 = std::ceil(hi - 0.001);
            // Nothing was left after dropping the slivers, so the range is taken again without the
            // 0.001 margin. An area of 0..0.005 with a box of 0..10 and a step of 10 has bounds -1
            // and 0.0005: the first attempt gives 0 to 0, this one 0 to 1.
            if (!(c1 > c0)) {
                c0 = std::floor(lo) + 1;
                c1 = std::max(c0, std::ceil(hi));
            }
            return std::pair(c0, c1);
        };
        const auto [x0, x1] = range(area[0], area[2], view[0], view[2], xstep);
        const auto [y0, y1] = range(area[1], area[3], view[1], view[3], ystep);
        const fz_matrix inverse = fz_invert_matrix(ptm);
        // Rows are the outer loop and columns the inner one. Drawings are compared by position, so
        // this order has to be the order in which the device emits the cells.
        for (double y = y0; y < y1; ++y) {
            for (double x = x0; x < x1; ++x) {
                // The offset is in pattern space, before the pattern matrix acts: column 3 with a
                // step of 12 moves the content by 36 units, which the matrix then scales or
                // rotates.
                const fz_matrix at = fz_pre_translate(ptm, static_cast<float>(x) * xstep, static_cast<float>(y) * ystep);
                // A content matrix M = C·ptm becomes C·T·ptm = M·ptm⁻¹·(T·ptm).
                fz_matrix map = fz_concat(inverse, at);
                // For a tile inside a tile, the inner cell's map acts first and the enclosing
                // cell's map after it.
                if (outer) map = fz_concat(map, *outer);
                // This stands for the cell's box. It is pushed before the content and popped after
                // it, so it lies outside the content's own clips and does not reach the next cell.
                clips_.push_back(ClipKind::Path);
                apply_range(events, open + 1, close_at, map);
                clips_.pop_back();
            }
        }
    }

    void apply_event(const TraceEvent& event, std::optional<fz_matrix> cell) {
        const std::string& tag = event.tag;
        if (tag == "clip_mask") {
            // While the depth is above zero, draw and the group methods do nothing. Clips and
            // layers are still tracked inside a mask, so that their pushes and pops stay paired.
            ++mask_depth_;
        } else if (tag == "/clip_mask") {
            if (mask_depth_ > 0) {
                --mask_depth_;
                clips_.push_back(ClipKind::None);  // the mask's clip: popped, never drawn with
            }
        } else if (tag == "clip_path" || tag == "clip_stroke_path" || tag == "clip_text" ||
                   tag == "clip_stroke_text" || tag == "clip_image_mask") {
            // The condition above admits five tags, so the last alternative can only be
            // clip_image_mask.
            clips_.push_back(tag == "clip_path"          ? ClipKind::Path
                             : tag == "clip_stroke_path" ? ClipKind::StrokePath
                             : tag == "clip_text"        ? ClipKind::Text
                             : tag == "clip_stroke_text" ? ClipKind::StrokeText
                                                         : ClipKind::ImageMask);
        } else if (tag == "pop_clip") {
            if (!clips_.empty()) clips_.pop_back();
        } else if (tag == "group") {
            begin_group(event);
        } else if (tag == "/group") {
            end_group();
        } else if (tag == "layer") {
            const std::string& name = event.attributes.at("name");
            if (layer_names_.contains(name)) {
                // The size is read before the insertion, so the first layer gets 1 and 0 stays
                // free for "no layer". A name seen again keeps its id. Ids are compared exactly,
                // so numbering by first appearance must agree with the device's.
                auto [entry, inserted] = layer_ids_.try_emplace(name, layer_ids_.size() + 1);
                layer_stack_.push_back(entry->second);
            } else {
                // The entry is still pushed because the matching end_layer pops one. The zero is
                // passed over in draw, which leaves an enclosing layer in force.
                layer_stack_.push_back(0);  // a tag that is no group: no change
            }
        } else if (tag == "end_layer") {
            if (!layer_stack_.empty()) layer_stack_.pop_back();
        } else if (tag == "page" || tag == "/page") {
            // Unbalanced content on one page must not affect the next. Layer ids and the collected
            // drawings are kept, since they run over the whole document.
            groups_.clear();
            skipped_.clear();
            clips_.clear();
            layer_stack_.clear();
            mask_depth_ = 0;
        } else {
            draw(event, cell);
        }
    }

    void begin_group(const TraceEvent& event) {
        // end_group makes the same test, so both ends of a group are ignored together.
        if (mask_depth_ != 0 || mode_ != TransparencyMode::Full) return;
        const int blend_mode = fz_lookup_blendmode(event.attributes.at("blendmode").c_str());
        const float alpha = trace_alpha(event);
        const bool isolated = event.attributes.at("isolated") == "1";
        const bool knockout = event.attributes.at("knockout") == "1";
        // Knockout is judged against the innermost kept group, or taken as off when there is none.
        // A plain group without knockout inside a knockout group is therefore not neutral and is
        // kept.
        const bool parent_knockout = !groups_.empty() && unpack_group_word(groups_.back()).knockout != 0;
        if (alpha == 1.0F && blend_mode == FZ_BLEND_NORMAL && !isolated && knockout == parent_knockout) {
            // Stores how many kept groups were open when this one was dropped, which lets
            // end_group recognise its end.
            skipped_.push_back(groups_.size());
            return;
        }
        groups_.push_back(pack_group_word({alpha, static_cast<std::uint8_t>(blend_mode),
                                           static_cast<std::uint8_t>(isolated), static_cast<std::uint8_t>(knockout)}));
    }

    void end_group() {
        if (mask_depth_ != 0 || mode_ != TransparencyMode::Full) return;
        // The end belongs to a dropped group when as many kept groups are open as at its start.
        // With a neutral group around a kept one, skipped_ holds 0 and groups_ has one entry: the
        // first end sees 0 against 1 and pops the kept group, the second sees 0 against 0 and pops
        // the dropped one.
        if (!skipped_.empty() && skipped_.back() == groups_.size()) {
            skipped_.pop_back();
        } else if (!groups_.empty()) {
            groups_.pop_back();
        }
    }

    void draw(const TraceEvent& event, std::optional<fz_matrix> cell) {
        const std::string& tag = event.tag;
        static const std::map<std::string, std::uint32_t> kinds = {
            {"fill_path", 6}, {"stroke_path", 7}, {"fill_text", 8}, {"stroke_text", 9},
            {"ignore_text", 10}, {"fill_image", 11}, {"fill_image_mask", 11}};
        const auto kind = kinds.find(tag);
        // Tags without an entry end here too, and so does everything drawn inside a soft mask.
        if (kind == kinds.end() || mask_depth_ != 0) return;  // shadings are not drawn
        Drawing drawing;
        drawing.kind = kind->second;
        fz_matrix m = matrix_of(numbers(event.attributes.at("transform")));
        // The cell's map acts after the element's own matrix, which already includes the pattern
        // matrix of the traced cell.
        if (cell) m = fz_concat(m, *cell);
        drawing.matrix = {m.a, m.b, m.c, m.d, m.e, m.f};
        if (drawing.kind == 11) {
            // An empty alpha means that the mode expects no drawing at all, so the method returns
            // before anything is added. The count of drawings can thus differ between modes.
            const auto alpha = image_alpha(mode_, trace_alpha(event));
            if (!alpha) return;
            if (tag == "fill_image") {
                // An image brings its own pixels, so the expected tint is white and only the alpha
                // varies.
                drawing.color = std::array<float, 4>{1, 1, 1, *alpha};
            } else if (const auto rgb = trace_rgb(event)) {
                // The recorded Image command holds its colour in bytes, so the expected colour is
                // put on the same steps: 0.35 becomes 89.25, rounds to 89 and gives about 0.349.
                const auto byte = [](float c) { return std::clamp(std::round(c * 255.0F), 0.0F, 255.0F) / 255.0F; };
                drawing.color = std::array<float, 4>{byte((*rgb)[0]), byte((*rgb)[1]), byte((*rgb)[2]), *alpha};
            }
        } else if (drawing.kind != 10) {
            // Ignored text skips this branch, so it carries no colour and no alpha rule can drop
            // it.
            const auto alpha = geometry_alpha(mode_, trace_alpha(event));
            if (!alpha) return;
            if (const auto rgb = trace_rgb(event)) drawing.color = std::array<float, 4>{(*rgb)[0], (*rgb)[1], (*rgb)[2], *alpha};
        }
        drawing.groups = groups_;
        // The innermost real layer wins. A stack of 1, 0 gives layer 1, and a stack that is empty
        // or all zeros leaves the drawing at 0.
        for (auto it = layer_stack_.rbegin(); it != layer_stack_.rend(); ++it) {
            if (*it != 0) {
                drawing.layer = *it;
                break;
            }
        }
        // Mask placeholders exist only to absorb their pop_clip, so they are filtered out of the
        // copy.
        for (ClipKind clip : clips_) {
            if (clip != ClipKind::None) drawing.clips.push_back(clip);
        }
        drawings_.push_back(std::move(drawing));
    }

    TransparencyMode mode_;
    std::set<std::string> layer_names_;
    // Ids by layer name, kept across pages.
    std::map<std::string, std::uint64_t> layer_ids_;
    // One entry for each open layer element, 0 for a name that is not an optional-content group.
    std::vector<std::uint64_t> layer_stack_;
    std::vector<std::uint64_t> groups_;
    // For each open dropped group, the size of groups_ at its start.
    std::vector<std::uint64_t> skipped_;
    // Open clips, with ClipKind::None standing in for a mask's clip.
    std::vector<ClipKind> clips_;
    int mask_depth_ = 0;
    std::vector<Drawing> drawings_;
};

// ---------------------------------------------------------------------------------------------
// The drawings of recorded batches

std::vector<Drawing> recorded_drawings(const std::vector<CaptureBatch>& batches) {
    std::vector<Drawing> drawings;
    for (const CaptureBatch& batch : batches) {
        // A batch states its full starting state: colour, layer, open groups and clips. These are
        // taken afresh for each batch and nothing carries over from the one before. They are
        // copies because the commands below change them.
        std::array<float, 4> color = batch.color;
        std::uint64_t layer = batch.layer;
        std::vector<std::uint64_t> groups = batch.group_stack;
        std::vector<ClipKind> clips;
        for (const ClipEntry& entry : batch.initial_clips) clips.push_back(entry.kind);
        for (const CaptureCommand& command : batch.commands) {
            // State commands change the local copies, and whatever remains is treated as a
            // drawing. The last branch reads c.matrix, so a new command type without a matrix will
            // not compile until it has a branch of its own.
            std::visit(
                [&](const auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<C, command::SetColor>) {
                        color = c.color;
                    } else if constexpr (std::is_same_v<C, command::SetLayer>) {
                        layer = c.layer;
                    } else if constexpr (std::is_same_v<C, command::BeginGroup>) {
                        groups.push_back(c.group);
                    } else if constexpr (std::is_same_v<C, command::EndGroup>) {
                        if (!groups.empty()) groups.pop_back();
                    } else if constexpr (std::is_same_v<C, command::PushClip>) {
                        clips.push_back(c.entry.kind);
                    } else if constexpr (std::is_same_v<C, command::PopClip>) {
                        if (!clips.empty()) clips.pop_back();
                    } else {
                        Drawing drawing;
                        // This number is compared with the kinds table in TraceRules::draw, so the
                        // two must agree.
                        drawing.kind = command_kind(command);
                        drawing.matrix = {c.matrix.a, c.matrix.b, c.matrix.c, c.matrix.d, c.matrix.e, c.matrix.f};
                        // An image command carries its own byte colour and alpha, while paths and
                        // text use the last colour set. Ignored text is left without one, as on
                        // the expected side.
                        if constexpr (std::is_same_v<C, command::Image>) {
                            drawing.color = std::array<float, 4>{c.color[0] / 255.0F, c.color[1] / 255.0F,
                                                                 c.color[2] / 255.0F, c.alpha};
                        } else if constexpr (!std::is_same_v<C, command::IgnoreText>) {
                            drawing.color = color;
                        }
                        drawing.groups = groups;
                        // Annotation runs draw in their annotation's layer; the trace cannot tell them.
                        drawing.layer = (layer >> 63) != 0 ? 0 : layer;
                        drawing.clips = clips;
                        drawings.push_back(std::move(drawing));
                    }
                },
                command);
        }
    }
    return drawings;
}

// Runs the document as mutool trace does: per page its contents, its annotations, its widgets.
std::vector<Drawing> capture_drawings(const mupdf::DocumentHandle& document, TransparencyMode mode,
                                      std::vector<mupdf::LayerDefault> defaults) {
    fz_context* ctx = mupdf::thread_context();
    // A failed count becomes 0 pages and so no drawings, which shows up as a size mismatch
    // whenever the trace expects any.
    const std::int32_t pages = mupdf::page_count(document).value_or(0);
    Capture capture(mode, std::move(defaults), static_cast<std::size_t>(pages));
    std::uint64_t annotation_index = 0;
    for (std::int32_t number = 0; number < pages; ++number) {
        auto page = mupdf::load_page(document, number);
        if (!page) continue;
        // Each run is framed the same way: aim the device, run, then end the run. Annotations
        // repeat this frame one by one.
        aim_at_page(capture.device, static_cast<std::uint64_t>(number), {});
        ErrorRecord* error = nullptr;
        guarded_page_run(ctx, page->get(), capture.device, &fz_identity, nullptr, &error);
        // An error does not stop the page. What was recorded up to that point stays in the
        // comparison, and the annotations still run.
        if (error) mupdf::error_from_record(error);
        end_run(capture.device);
        // Null when the page is not a PDF page; there are then no annotations or widgets to walk.
        if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page->get())) {
            // List 0 is the annotations and list 1 the widgets. MuPDF keeps them in separate
            // lists, and swapping the passes would break the comparison by position.
            for (int list = 0; list < 2; ++list) {
                for (pdf_annot* annot = list == 0 ? pdf_first_annot(ctx, pdf) : pdf_first_widget(ctx, pdf); annot;
                     annot = list == 0 ? pdf_next_annot(ctx, annot) : pdf_next_widget(ctx, annot)) {
                    // The index runs on through both lists and over all pages, so no two
                    // annotation runs share a reference.
                    aim_at_annotation(capture.device, document::annotation_ref(annotation_index++));
                    guarded_annotation_run(ctx, annot, capture.device, &fz_identity, nullptr, &error);
                    if (error) mupdf::error_from_record(error);
                    end_run(capture.device);
                }
            }
        }
    }
    return recorded_drawings(capture.batches);
}

// ---------------------------------------------------------------------------------------------
// Fixtures

// Optional content with an Arabic name, a tiling pattern over several repeats, a soft mask, and
// groups with /BM, /ca, /I and /K.
std::string transparency_fixture() {
    // Each pair is a dictionary and a stream, and the position in the list is the object number:
    // the fourth entry is the page's content, 4 0 R. Adding an entry in the middle means
    // renumbering the references after it. The pattern's step of 12 exceeds its box of 10, so its
    // cells do not touch, and the filled area of 95 by 95 spans several of them.
    const std::vector<std::pair<std::string, std::string>> objects = {
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /Order [5 0 R] >> >> >>", ""},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
         "/Properties << /oc 5 0 R >> /Pattern << /P 6 0 R >> /XObject << /G 7 0 R /K 8 0 R >> "
         "/ExtGState << /Mul << /BM /Multiply /ca 0.5 /CA 0.7 >> /Soft << /SMask << /S /Luminosity /G 9 0 R >> >> "
         ">> >> >>",
         ""},
        {"", "1 0 0 rg /OC /oc BDC 10 10 50 50 re f 0 0 1 RG 2 w 5 5 m 90 90 l S EMC "
             "/Pattern cs /P scn 0 100 95 95 re f "
             "q /Mul gs 0 1 0 rg 30 30 60 60 re f /G Do Q "
             "q /Soft gs 0.2 0.4 0.6 rg 100 0 80 80 re f Q "
             "/K Do 0.5 g 150 150 20 20 re f"},
        {"<< /Type /OCG /Name <FEFF0627064406370631064A0642> >>", ""},
        {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 12 /YStep 12 /Resources << >>",
         "0 0.5 0 rg 0 0 6 6 re f"},
        {"/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I true >> "
         "/Resources << >>",
         "0.3 0.3 0.9 rg 40 40 30 30 re f"},
        {"/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true >> "
         "/Resources << /ExtGState << /Scr << /BM /Screen >> >> >>",
         "/Scr gs 1 1 0 rg 120 120 30 30 re f 0 1 1 rg 130 130 30 30 re f"},
        {"/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> "
         "/Resources << >>",
         "1 g 100 0 40 80 re f"},
    };
    return testing::make_pdf(objects);
}

// ---------------------------------------------------------------------------------------------
// Tests

void expect_trace_equal(const std::string& path, const std::set<std::string>& layer_names) {
    SCOPED_TRACE(path);
    // The trace does not depend on the transparency mode, so mutool runs once per file and the
    // events serve all five modes.
    const std::vector<TraceEvent> trace = read_trace(run_mutool_trace(path));
    // An empty trace would otherwise compare nothing with nothing, for instance when mutool is not
    // installed.
    ASSERT_FALSE(trace.empty());
    auto document = mupdf::open_document(path);
    ASSERT_TRUE(document.has_value());
    const auto defaults = mupdf::enable_every_layer(*document);
    ASSERT_TRUE(defaults.has_value());
    for (std::uint8_t mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{mode});
        const auto transparency = static_cast<TransparencyMode>(mode);
        const std::vector<Drawing> expected = TraceRules(transparency, layer_names).apply(trace);
        const std::vector<Drawing> recorded = capture_drawings(*document, transparency, *defaults);
        // The sizes must agree before the loop, which indexes both lists by the expected size. A
        // failed assertion leaves only this function: the file's remaining modes are skipped, but
        // the corpus test goes on to the next file.
        ASSERT_EQ(recorded.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(same(recorded[i], expected[i]))
                << "drawing " << i << "\n  recorded " << describe(recorded[i]) << "\n  expected "
                << describe(expected[i]);
        }
    }
}

TEST(CaptureOracle, CorpusPagesMatchMutoolTrace) {
    const std::filesystem::path corpus = QX_SHARED_DIR "/corpus";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    // Directory iteration has no defined order, so sorting keeps the order of files the same
    // between runs.
    std::sort(files.begin(), files.end());
    // An empty corpus fails the test instead of passing with nothing checked.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        auto document = mupdf::open_document(file.string());
        ASSERT_TRUE(document.has_value());
        // A query that fails counts as needing a password, so that file is skipped too.
        if (mupdf::needs_password(*document).value_or(true)) continue;  // mutool cannot run it either
        // With no names given, every layer element in the trace counts as a plain tag, so each
        // drawing is expected in layer 0.
        expect_trace_equal(file.string(), {});
    }
}

TEST(CaptureOracle, TransparencyFixtureMatchesMutoolTrace) {
    const std::filesystem::path path = std::filesystem::path(QX_BINARY_DIR) / "capture_oracle_fixture.pdf";
    {
        // The inner scope closes the stream, so the whole file is on disk before mutool and the
        // library open it by path.
        std::ofstream out(path, std::ios::binary);
        out << transparency_fixture();
    }
    // The library names a group by its Name as UTF-8.
    expect_trace_equal(path.string(), {"\u0627\u0644\u0637\u0631\u064a\u0642"});
    const std::vector<TraceEvent> trace = read_trace(run_mutool_trace(path.string()));
    std::size_t tiles = 0;
    // The comparison adds 1 for each opening tile element.
    for (const TraceEvent& event : trace) tiles += event.tag == "tile";
    EXPECT_EQ(tiles, 1U);  // the trace sends one cell; the device drew every one
}

}  // namespace
}  // namespace qx::core::capture
