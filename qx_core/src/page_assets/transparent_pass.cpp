/*
 * Sorts a page's transparent items into a tree of bins, moves items that need no blending to the
 * opaque lists and holds the number of transparent objects under a limit.
 * process_transparent_items fixes the order: two walks drop groups without effect and demote
 * opaque items outside groups, Pass merges the rest with one GeometryMerger per open level, and
 * commit trims the tree and writes final colours. The steps share one Items, which flags items as
 * removed but never erases them, because bins and the result refer to items by index.
 */
#include "page_assets/transparent_pass.hpp"

#include "qx_base/panic.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx::core::page_assets {
namespace {

namespace t = tessellation::transparent;
using capture::Box;
using capture::GroupWord;
using capture::GeometryBin;
using capture::GeometryKind;
using capture::GeometryMerger;
using tessellation::RawTransparentItem;

// Compared directly with RawTransparentItem::kind(), so the order has to match what that returns.
// GeometryKind numbers the kinds differently: SOLID is 0 here, while bin_name has Line at 0.
enum Kind : std::uint8_t { SOLID, LINE, IMAGE, GLYPH, BEGIN_GROUP, END_GROUP };

Box box_of(const tessellation::Bounds& b) { return {b[0], b[1], b[2], b[3]}; }

// The pass's view of the item list: which items are removed (demoted or dropped groups).
class Items {
public:
    // removed_ runs parallel to items_, so the list must not grow or shrink while this object is
    // in use.
    Items(std::vector<RawTransparentItem>& items, const OpaqueLists& opaque)
        : items_(items), removed_(items.size(), false), opaque_(opaque) {}

    std::size_t size() const { return items_.size(); }
    RawTransparentItem& operator[](std::size_t i) { return items_[i]; }
    bool removed(std::size_t i) const { return removed_[i]; }
    void remove(std::size_t i) { removed_[i] = true; }
    std::uint8_t kind(std::size_t i) const { return items_[i].kind(); }

    // Typed access for a caller that already knows the kind; a payload of another type is a broken
    // invariant and panics, naming the stage.
    template <class Payload>
    Payload& as(std::size_t i, const char* expected, const char* stage) {
        Payload* payload = std::get_if<Payload>(&items_[i].payload);
        if (payload == nullptr) {
            QX_PANIC("internal error: entered unreachable code: Expected raw transparent item to be a {} when {}",
                     expected, stage);
        }
        return *payload;
    }

    // The item's alpha: the colour's for Solid, Line and Glyph, its own for Image.
    float alpha(std::size_t i) {
        // A payload with neither an alpha of its own nor a colour counts as opaque, 1.0.
        return std::visit(
            []<class P>(P& p) -> float {
                if constexpr (std::is_same_v<P, t::Image>) return p.alpha;
                else if constexpr (requires { p.color; }) return p.color[3];
                else return 1.0f;
            },
            items_[i].payload);
    }
    // Red, green and blue stay as they are, because bake_color multiplies them by the final alpha
    // once. Factors of nested groups multiply up: alpha 0.8 under two groups of 0.5 ends at 0.2.
    void scale_alpha(std::size_t i, float factor) {
        std::visit(
            [factor]<class P>(P& p) {
                if constexpr (std::is_same_v<P, t::Image>) p.alpha *= factor;
                else if constexpr (requires { p.color; }) p.color[3] *= factor;
            },
            items_[i].payload);
    }
    Box box(std::size_t i) {
        return std::visit(
            []<class P>(P& p) -> Box {
                if constexpr (requires { p.bounds; }) return box_of(p.bounds);
                else return Box::empty();
            },
            items_[i].payload);
    }

    // Moves the item's record to the opaque list of its kind and removes the item.
    void demote(std::size_t i) {
        // The record is moved out, so the payload keeps its colour and alpha but no vertices to
        // rely on; the item must not be merged or baked after this.
        std::visit(
            [this]<class P>(P& p) {
                if constexpr (std::is_same_v<P, t::Solid>) opaque_.solid.push_back(std::move(p.geometry));
                else if constexpr (std::is_same_v<P, t::Line>) opaque_.line.push_back(std::move(p.geometry));
                else if constexpr (std::is_same_v<P, t::Image>) opaque_.images.push_back(std::move(p.item));
                else if constexpr (std::is_same_v<P, t::Glyph>) opaque_.glyphs.push_back(std::move(p.item));
                else QX_PANIC("a group item cannot be demoted");
            },
            items_[i].payload);
        remove(i);
    }

    // Unpacks the word anew on each call, because dissolve rewrites the word of a nested group and
    // later callers have to see the new alpha and blend mode.
    GroupWord group(std::size_t i, const char* stage) {
        return capture::unpack_group_word(as<t::BeginGroup>(i, "BeginGroup", stage).group);
    }

private:
    std::vector<RawTransparentItem>& items_;
    std::vector<bool> removed_;
    OpaqueLists opaque_;
};

constexpr const char* EXTRACTING = "extracting groups";
constexpr const char* MERGING = "merging transparent items";
constexpr const char* ELIMINATING = "eliminating single item group";
constexpr const char* COMMITTING = "committing transparent geometry";

// Indexed by the value of GeometryKind, so the names must follow the order of that enum.
const char* bin_name(GeometryKind kind) {
    constexpr std::array<const char*, 6> NAMES{"Line", "Solid", "Image", "Glyph", "Group", "None"};
    return NAMES[static_cast<std::size_t>(kind)];
}

// Stage 1, first walk: the Normal groups that change nothing are dropped. A stray EndGroup is
// reported and removed, so that every later walk sees only groups that begin before they end.
void drop_eliminable_groups(Items& items) {
    // A group that has begun and not yet ended. eliminable is provisional: content met later can
    // revoke it, and it is acted on at the EndGroup.
    struct OpenGroup {
        std::size_t begin;
        bool isolated;
        bool knockout;
        bool eliminable;
    };
    std::vector<OpenGroup> stack;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items.kind(i) == BEGIN_GROUP) {
            const GroupWord word = items.group(i, EXTRACTING);
            if (word.blend_mode != 0) {
                // A group that blends with its backdrop needs the isolation around it; without the
                // nearest isolated group it would blend with what lies beneath that group. Only
                // the nearest one is pinned, since it already shields those further out.
                for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
                    if (entry->isolated) {
                        entry->eliminable = false;
                        break;
                    }
                }
                stack.push_back({i, word.isolated != 0, word.knockout != 0, false});
            } else {
                const bool parent_knockout = !stack.empty() && stack.back().knockout;
                // With the same knockout as the enclosing group, the children knock out alike with
                // or without this group, and alpha 1 leaves their colours alone. The page level
                // counts as not knockout, so a knockout group directly on it stays.
                stack.push_back({i, word.isolated != 0, word.knockout != 0,
                                 (word.knockout != 0) == parent_knockout && word.alpha == 1.0f});
            }
        } else if (items.kind(i) == END_GROUP) {
            if (stack.empty()) {
                spdlog::warn("Found an `EndGroup` without a matching `BeginGroup` when {}", EXTRACTING);
                items.remove(i);
                continue;
            }
            const OpenGroup entry = stack.back();
            stack.pop_back();
            // Both ends go together, so that depth counts in later walks stay balanced. A group
            // that never ends does not get here and stays, whatever its flag says.
            if (entry.eliminable) {
                items.remove(i);
                items.remove(entry.begin);
            }
        }
    }
}

// Stage 1, second walk: opaque Solid, Line and Image items outside every group are demoted.
void demote_opaque_outside_groups(Items& items) {
    // Cannot fall below zero, as stray EndGroups are already removed. Dropped groups are skipped
    // at both ends, so they add no depth to their content.
    std::int64_t depth = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items.removed(i)) continue;
        switch (items.kind(i)) {
        case BEGIN_GROUP: ++depth; break;
        case END_GROUP: --depth; break;
        case SOLID:
            if (depth == 0 && items.as<t::Solid>(i, "Solid", EXTRACTING).color[3] >= 1.0f) items.demote(i);
            break;
        case LINE:
            if (depth == 0 && items.as<t::Line>(i, "Line", EXTRACTING).color[3] >= 1.0f) items.demote(i);
            break;
        case IMAGE:
            if (depth == 0 && items.as<t::Image>(i, "Image", EXTRACTING).transparent == 0) items.demote(i);
            break;
        // Glyphs stay for now: whether one may move depends on what it overlaps, which is known
        // only while merging.
        default: break;
        }
    }
}

// Reads the indices in pairs, one segment per pair. A last index without a partner is ignored, so
// five indices give two segments, and none or one gives an empty list.
std::vector<capture::LineSegment> segments_of(const tessellation::OpaqueGeometry& geometry) {
    std::vector<capture::LineSegment> segments;
    segments.reserve(std::max<std::size_t>(4, geometry.indices.size() / 2));
    for (std::size_t k = 0; k + 1 < geometry.indices.size(); k += 2) {
        const std::uint32_t a = geometry.indices[k];
        const std::uint32_t b = geometry.indices[k + 1];
        QX_ASSERT(a < geometry.vertices.size() && b < geometry.vertices.size(),
                  "line index beyond the item's {} vertices", geometry.vertices.size());
        segments.push_back({geometry.vertices[a].x, geometry.vertices[a].y, geometry.vertices[b].x,
                            geometry.vertices[b].y});
    }
    return segments;
}

// One open level of the tree. begin is the index of the BeginGroup item, or -1 for the page level;
// bounds grows with the merged content and becomes the box of the group's bin if the group is
// kept.
struct StackEntry {
    GeometryMerger merger;
    Box bounds = Box::empty();
    std::int64_t begin = -1;
};

// Stage 2: builds the bin tree in one forward walk. A group is judged when it ends, so its nested
// groups are settled first and stand before it in groups_.
class Pass {
public:
    Pass(Items& items, const std::function<bool()>& aborted) : items_(items), aborted_(aborted) {}

    // Nothing when the abort flag is found set.
    std::optional<TransparentMergeResult> merge() {
        // The page level, which stays at the bottom of the stack for the whole walk.
        stack_.emplace_back();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (aborted_()) return std::nullopt;
            if (!items_.removed(i) && !merge_one(i)) return std::nullopt;
        }
        while (stack_.size() > 1) {  // groups left open end after the last item
            if (!end_group()) return std::nullopt;
        }
        // has_content starts as false for the root and for every group; commit sets it once a bin
        // is kept.
        TransparentMergeResult result{std::move(stack_.back().merger), false, std::move(groups_)};
        stack_.clear();
        return result;
    }

private:
    // False when aborted.
    bool merge_one(std::size_t i) {
        // This reference dies when a group begins or ends, since both change the stack, so those
        // cases must not use it afterwards.
        StackEntry& top = stack_.back();
        const bool normal = items_[i].blend_mode == 0;
        switch (items_.kind(i)) {
        case SOLID: {
            const t::Solid& solid = items_.as<t::Solid>(i, "Solid", MERGING);
            top.bounds = top.bounds.united(box_of(solid.bounds));
            top.merger.add_to_merge_bin(box_of(solid.bounds), normal, solid.color[3] < 1.0f, i);
            break;
        }
        case LINE: {
            const t::Line& line = items_.as<t::Line>(i, "Line", MERGING);
            top.bounds = top.bounds.united(box_of(line.bounds));
            // The segments go along with the box because a line's box can cover a large area that
            // the line itself never touches.
            top.merger.merge_item(box_of(line.bounds), segments_of(line.geometry), normal, line.color[3] < 1.0f, i);
            break;
        }
        case IMAGE: {
            const t::Image& image = items_.as<t::Image>(i, "Image", MERGING);
            top.bounds = top.bounds.united(box_of(image.bounds));
            // Either sign makes the image translucent: a flagged one at alpha 1.0 still has to
            // blend.
            top.merger.add_to_image_bin(box_of(image.bounds), normal, image.transparent != 0 || image.alpha < 1.0f,
                                        i);
            break;
        }
        case GLYPH: {
            const t::Glyph& glyph = items_.as<t::Glyph>(i, "Glyph", MERGING);
            const Box box = box_of(glyph.bounds);
            const bool opaque = glyph.color[3] >= 1.0f;
            // Position 0 is taken as no overlap with the bins so far, which lets an opaque glyph
            // at page level move to the opaque list. Any other glyph is handed to the merger with
            // this position.
            const std::uint64_t position = top.merger.find_last_overlap(box);
            if (depth() == 0 && opaque && position == 0) {
                items_.demote(i);
                break;
            }
            top.bounds = top.bounds.united(box);
            top.merger.add_to_glyph_bin(position, box, normal, !opaque, i);
            break;
        }
        case BEGIN_GROUP: stack_.push_back({GeometryMerger{}, Box::empty(), static_cast<std::int64_t>(i)}); break;
        // An EndGroup is not met at page level, as the first walk removed the stray ones, so the
        // page entry is not popped here.
        default: return end_group();
        }
        return true;
    }

    std::size_t depth() const { return stack_.size() - 1; }

    // False when aborted.
    bool end_group() {
        StackEntry group = std::move(stack_.back());
        // Popped before dissolve runs, so that depth() is then the parent's depth and readd can
        // tell whether the content lands at page level.
        stack_.pop_back();
        StackEntry& parent = stack_.back();
        parent.bounds = parent.bounds.united(group.bounds);
        const Ending ending = dissolve(group, parent);
        if (ending == Ending::Kept) {
            // The size of groups_ before the push is the index the merger takes on the next line,
            // so the first kept group gets 0.
            parent.merger.add_group_bin(group.bounds, static_cast<std::uint64_t>(group.begin), groups_.size());
            groups_.push_back({std::move(group.merger), false});
        }
        return ending != Ending::Aborted;
    }

    // Whether two bins have entries that overlap (boxes strictly; a Line entry by its segments).
    bool conflict(const GeometryBin& first, const GeometryBin& second) {
        struct Piece {
            Box box;
            const std::vector<capture::LineSegment>* segments;
        };
        // Breaks a bin into comparable pieces, one per entry, with segments for lines only. A
        // nested group counts as one box, including any empty space in it.
        const auto pieces = [](const GeometryBin& bin) {
            std::vector<Piece> out;
            std::visit(
                [&]<class B>(const B& b) {
                    if constexpr (std::is_same_v<B, capture::LineBin>) {
                        for (const auto& e : b.entries) out.push_back({e.box, &e.segments});
                    } else if constexpr (std::is_same_v<B, capture::GroupBin>) {
                        out.push_back({b.bounds, nullptr});
                    } else if constexpr (requires { b.entries; }) {
                        for (const auto& e : b.entries) out.push_back({e.box, nullptr});
                    }
                },
                bin);
            return out;
        };
        const auto bounds = [](const GeometryBin& bin) {
            return std::visit(
                []<class B>(const B& b) -> Box {
                    if constexpr (requires { b.bounds; }) return b.bounds;
                    else return Box::empty();
                },
                bin);
        };
        if (!bounds(first).overlaps_strictly(bounds(second))) return false;
        // A line's box is only a first filter. The diagonal from (0,0) to (10,10) has a box that
        // covers the square from (8,1) to (9,2), yet the line passes clear of it.
        const auto touches = [](const Piece& line, const Piece& box) {
            if (!line.box.overlaps_strictly(box.box)) return false;
            return std::any_of(line.segments->begin(), line.segments->end(),
                               [&](const capture::LineSegment& s) { return capture::rect_overlaps_segment(box.box, s); });
        };
        const std::vector<Piece> a = pieces(first);
        const std::vector<Piece> b = pieces(second);
        for (const Piece& p : a) {
            for (const Piece& q : b) {
                // Only line entries have segments, and keeps_group returns before calling conflict
                // when it counts two Line bins, so two such pieces do not meet here.
                if (p.segments != nullptr && q.segments != nullptr) {
                    QX_PANIC("internal error: entered unreachable code: When attempting to eliminate a group, multiple "
                             "geometry bins of the same type have been found, even though this case should have "
                             "already been checked");
                }
                const bool hit = p.segments != nullptr   ? touches(p, q)
                                 : q.segments != nullptr ? touches(q, p)
                                                         : p.box.overlaps_strictly(q.box);
                if (hit) return true;
            }
        }
        return false;
    }

    // True when the group has to stay. Its content can stand for it only if no two bins overlap,
    // because alpha applied bin by bin would let the lower one show through the upper, and if the
    // content can take over the group's blend mode and knockout. The count comes first because
    // conflict relies on it.
    bool keeps_group(const StackEntry& group, const GroupWord& word) {
        const auto& bins = group.merger.bins();
        std::array<int, 4> counts{};
        for (const GeometryBin& bin : bins) {
            const GeometryKind kind = capture::kind_of(bin);
            if (kind == GeometryKind::None) {
                QX_PANIC("internal error: entered unreachable code: There should not be any `None` merger bins while "
                         "eliminating single item group");
            }
            // Group is ruled out before the count because counts has room for the four drawable
            // kinds only. Several nested groups are allowed here and left to the overlap test.
            if (kind != GeometryKind::Group && ++counts[static_cast<std::size_t>(kind)] >= 2) return true;
        }
        for (std::size_t a = 0; a < bins.size(); ++a) {
            for (std::size_t b = a + 1; b < bins.size(); ++b) {
                if (conflict(bins[a], bins[b])) return true;
            }
        }
        // Inside an isolated group, content that overlaps nothing has no backdrop, so its own
        // modes have no effect and can be replaced. A Normal group adds no mode, so the content
        // may keep its own. Otherwise two modes would compete for one item.
        const bool free_blend = word.isolated || word.blend_mode == 0;
        for (const GeometryBin& bin : bins) {
            if (const auto* nested = std::get_if<capture::GroupBin>(&bin)) {
                const GroupWord inner = items_.group(nested->begin_group_item, ELIMINATING);
                if (!free_blend && inner.blend_mode != 0) return true;
                // A knockout group's content does not overlap, so its knockout changes nothing;
                // passed down it would make the nested group's own children knock each other out.
                if (word.knockout && !inner.knockout) return true;
            } else {
                const bool all_normal = std::visit(
                    []<class B>(const B& b) {
                        if constexpr (requires { b.all_normal; }) return b.all_normal;
                        else return true;
                    },
                    bin);
                if (!free_blend && !all_normal) return true;
            }
        }
        return false;
    }

    enum class Ending { Kept, Dissolved, Aborted };

    // Decides on `group`, just ended; when its content can stand for it, pushes its alpha and blend
    // mode into its content and re-adds its bins to `parent`.
    Ending dissolve(StackEntry& group, StackEntry& parent) {
        // Guards the cast below, which would turn the page level's -1 into a huge index.
        QX_ASSERT(group.begin >= 0, "the page level cannot end");
        const auto begin = static_cast<std::size_t>(group.begin);
        const GroupWord word = items_.group(begin, ELIMINATING);
        if (keeps_group(group, word)) return Ending::Kept;
        const float a = word.alpha;
        const bool normal = word.blend_mode == 0;
        for (GeometryBin& bin : group.merger.bins()) {
            if (auto* nested = std::get_if<capture::GroupBin>(&bin)) {
                t::BeginGroup& item = items_.as<t::BeginGroup>(nested->begin_group_item, "BeginGroup", ELIMINATING);
                GroupWord inner = capture::unpack_group_word(item.group);
                // Isolation passes down: the nested group takes the outer one's place and must not
                // start to see the backdrop that the outer one hid.
                inner.isolated = std::uint8_t{inner.isolated != 0 || word.isolated != 0};
                // This never switches knockout on, because keeps_group has already kept any
                // knockout group around a nested one without it.
                inner.knockout = std::uint8_t{inner.knockout != 0 || word.knockout != 0};
                // The outer mode replaces the inner one. An isolated outer group with alpha 0.5
                // and mode 2 around an inner one with alpha 0.8 and mode 3 leaves alpha 0.4 and
                // mode 2.
                if (inner.blend_mode == 0 || word.isolated) {
                    inner.alpha *= a;
                    inner.blend_mode = word.blend_mode;
                } else if (!normal) {
                    QX_PANIC("internal error: entered unreachable code: Expected group bin to be eliminable");
                } else {
                    // The outer group is Normal and not isolated here, so the inner mode stays and
                    // only the alpha passes down.
                    inner.alpha *= a;
                }
                // Stored in the item because keeps_group reads this word again when the next
                // enclosing group ends.
                item.group = capture::pack_group_word(inner);
                continue;
            }
            std::visit(
                [&]<class B>(B& b) {
                    if constexpr (requires { b.entries; }) {
                        // Some entries have a mode of their own and the group does not isolate
                        // them, so they keep their modes and take only the alpha. keeps_group lets
                        // this case through for Normal groups alone.
                        if (!word.isolated && !b.all_normal) {
                            if (!normal) {
                                QX_PANIC("internal error: entered unreachable code: Expected {} bin to be eliminable",
                                         bin_name(capture::kind_of(bin)));
                            }
                            if (a < 1.0f) {
                                b.any_translucent = true;
                                for (const auto& e : b.entries) items_.scale_alpha(e.item_index, a);
                            }
                            return;
                        }
                        // These entries take the group's mode as well: alpha 0.8 in a group with
                        // alpha 0.5 and mode 2 becomes alpha 0.4 and mode 2. The bin's flags
                        // change with them because readd passes the flags on to the parent's
                        // merger.
                        b.all_normal = normal;
                        b.any_translucent = b.any_translucent || a < 1.0f;
                        for (const auto& e : b.entries) {
                            items_.scale_alpha(e.item_index, a);
                            items_[e.item_index].blend_mode = word.blend_mode;
                        }
                    }
                },
                bin);
        }
        // Runs only after every alpha and mode is pushed down, because readd decides on demotion
        // from the final values. The bins can follow one another since no two of them overlap.
        for (GeometryBin& bin : group.merger.bins()) {
            if (aborted_()) return Ending::Aborted;
            readd(bin, parent);
        }
        return Ending::Dissolved;
    }

    // Goes entry by entry, so that the parent's merger places each one among its own bins. The
    // parent's bounds need no update, as end_group has already grown them.
    void readd(GeometryBin& bin, StackEntry& parent) {
        GeometryMerger& merger = parent.merger;
        const bool top = depth() == 0;
        // An item that took a blend mode other than Normal from the group still blends with what
        // lies under it, however opaque it is: only Normal ones may move to the opaque lists.
        const auto opaque = [&](std::uint64_t i) {
            return top && items_.alpha(i) >= 1.0f && items_[i].blend_mode == 0;
        };
        switch (capture::kind_of(bin)) {
        case GeometryKind::Line: {
            auto& b = std::get<capture::LineBin>(bin);
            for (auto& e : b.entries) {
                if (opaque(e.item_index)) items_.demote(e.item_index);
                else merger.merge_item(e.box, std::move(e.segments), b.all_normal, b.any_translucent, e.item_index);
            }
            break;
        }
        case GeometryKind::Solid: {
            auto& b = std::get<capture::SolidBin>(bin);
            for (auto& e : b.entries) {
                if (opaque(e.item_index)) items_.demote(e.item_index);
                else merger.add_to_merge_bin(e.box, b.all_normal, b.any_translucent, e.item_index);
            }
            break;
        }
        case GeometryKind::Image: {
            auto& b = std::get<capture::ImageBin>(bin);
            for (auto& e : b.entries) {
                // Alpha 1.0 is not enough for an image, since its own transparent flag also keeps
                // it in this pass.
                const bool flagged = items_.as<t::Image>(e.item_index, "Image", ELIMINATING).transparent != 0;
                if (!flagged && opaque(e.item_index)) items_.demote(e.item_index);
                else merger.add_to_image_bin(e.box, b.all_normal, b.any_translucent, e.item_index);
            }
            break;
        }
        case GeometryKind::Glyph: {
            auto& b = std::get<capture::GlyphBin>(bin);
            for (auto& e : b.entries) {
                // Looked up for each entry, as the entries added before it may have changed the
                // parent's bins.
                const std::uint64_t position = merger.find_last_overlap(e.box);
                if (position == 0 && opaque(e.item_index)) items_.demote(e.item_index);
                else merger.add_to_glyph_bin(position, e.box, b.all_normal, b.any_translucent, e.item_index);
            }
            break;
        }
        case GeometryKind::Group: {
            const auto& g = std::get<capture::GroupBin>(bin);
            // The nested group's merger stays where it is in groups_; the parent just gets a bin
            // with the same group_index.
            merger.add_group_bin(g.bounds, g.begin_group_item, g.group_index);
            break;
        }
        case GeometryKind::None:
            QX_PANIC("internal error: entered unreachable code: There should not be any `None` merger bins while "
                     "merging transparent items");
        }
    }

    Items& items_;
    const std::function<bool()>& aborted_;
    std::vector<StackEntry> stack_;
    std::vector<TransparentGroup> groups_;
};

// Rounds to the nearest byte, so 0.5 gives 127.5 and then 128. The negated test sends NaN to 0
// along with negative values, and large values are clamped before the cast, which is undefined for
// a float outside the byte's range.
std::uint8_t unit_byte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::round(scaled));
}

template <class Vertex>
void set_blend_byte(Vertex& vertex, std::uint8_t mode) {
    // Mode and draw order share one word: the draw-order bits are kept, and an earlier mode is
    // cleared rather than mixed with the new one.
    vertex.blend_mode_z = (vertex.blend_mode_z & gpu_assets::DRAW_ORDER_MASK) |
                          (std::uint32_t{mode} << gpu_assets::BLEND_MODE_SHIFT);
}

template <class Vertex>
void bake_color(std::vector<Vertex>& vertices, const tessellation::Rgba& color, std::uint8_t mode) {
    const float a = color[3];
    const std::uint32_t packed =
        gpu_assets::pack_color(unit_byte(color[0] * a), unit_byte(color[1] * a), unit_byte(color[2] * a), unit_byte(a));
    for (Vertex& vertex : vertices) {
        vertex.color = packed;
        set_blend_byte(vertex, mode);
    }
}

// Scales the colour already in each vertex instead of replacing it, all four bytes alike, so a
// premultiplied colour stays premultiplied.
void bake_image(std::vector<gpu_assets::ImageVertex>& vertices, float alpha, std::uint8_t mode) {
    const std::uint32_t a8 = unit_byte(alpha);
    for (gpu_assets::ImageVertex& vertex : vertices) {
        std::uint32_t out = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            // Together with the next line this is a rounded division by 255. For 200 times 128 the
            // product with 128 added is 25728, adding its upper part 100 gives 25828, and the
            // shift leaves 100 for an exact 100.39. Full 255 times 255 stays 255.
            const std::uint32_t product = ((vertex.color >> shift) & 0xFF) * a8 + 128;
            out |= ((product + (product >> 8)) >> 8) << shift;
        }
        vertex.color = out;
        set_blend_byte(vertex, mode);
    }
}

// Stage 3: at most `limit` transparent objects (bins, and two per group with content) stay, the
// latest first; the rest is demoted. Kept items get their final colours and blend modes.
bool commit(Items& items, TransparentMergeResult& result, std::uint64_t limit, const std::function<bool()>& aborted) {
    // Container -1 is the root and any other value an index into result.groups, so one stack can
    // walk both.
    const auto bins_of = [&](std::int64_t container) -> std::vector<GeometryBin>& {
        return container < 0 ? result.root.bins() : result.groups[static_cast<std::size_t>(container)].merger.bins();
    };
    const auto content_of = [&](std::int64_t container) -> bool& {
        return container < 0 ? result.has_content : result.groups[static_cast<std::size_t>(container)].has_content;
    };
    // The walks share the count c, so this order is a priority: images claim the budget first and
    // lines get what is left.
    constexpr std::array<GeometryKind, 4> WALKS{GeometryKind::Image, GeometryKind::Glyph, GeometryKind::Solid,
                                                GeometryKind::Line};
    std::uint64_t c = 0;
    std::vector<std::pair<std::int64_t, std::size_t>> stack;
    stack.reserve(8);
    for (std::size_t walk = 0; walk < WALKS.size(); ++walk) {
        const GeometryKind kind = WALKS[walk];
        stack.push_back({-1, bins_of(-1).size()});
        while (!stack.empty()) {
            auto& [container, remaining] = stack.back();
            if (remaining == 0) {
                // Copied because container refers into the stack entry that the next line
                // destroys.
                const std::int64_t done = container;
                stack.pop_back();
                if (stack.empty()) break;
                // Content passes up one level at a time, so a group whose only content is a
                // non-empty group also counts as non-empty.
                if (content_of(done)) {
                    content_of(stack.back().first) = true;
                } else {
                    // Gives back the two objects charged when this walk entered the group, as it
                    // kept nothing there.
                    c -= 2;
                    // Only the last walk can tell that no kind left anything in the group. The
                    // parent's count was lowered before the group was entered, so it is now the
                    // index of this group's bin.
                    if (walk + 1 == WALKS.size()) bins_of(stack.back().first)[stack.back().second] = capture::NoneBin{};
                }
                continue;
            }
            if (aborted()) return false;
            // Lowered, and container copied, before the push below, which can move the stack's
            // storage and leave both references dangling.
            --remaining;
            const std::int64_t here = container;
            GeometryBin& bin = bins_of(here)[remaining];
            if (const auto* group = std::get_if<capture::GroupBin>(&bin)) {
                const auto g = static_cast<std::int64_t>(group->group_index);
                // Charged before its bins are tried, unless an earlier walk left content and so
                // the charge. With a limit of 3 and c at 0, entering makes c 2, the first matching
                // bin makes it 3 and the next one is demoted.
                if (!content_of(g)) c += 2;
                stack.push_back({g, bins_of(g).size()});
                continue;
            }
            if (capture::kind_of(bin) != kind) continue;
            // Decided once per bin, so a bin is kept or demoted as a whole, whatever its number of
            // entries.
            const bool keep = c < limit;
            std::visit(
                [&]<class B>(B& b) {
                    if constexpr (requires { b.entries; }) {
                        for (const auto& e : b.entries) {
                            const std::size_t i = e.item_index;
                            if (!keep) {
                                items.demote(i);
                                continue;
                            }
                            const std::uint8_t mode = items[i].blend_mode;
                            // Opaque Normal items keep the vertex colours they came with.
                            const bool bake = items.alpha(i) < 1.0f || mode != 0;
                            switch (kind) {
                            case GeometryKind::Image: {
                                auto& p = items.as<t::Image>(i, "Image", COMMITTING);
                                if (bake) bake_image(p.item.vertices, p.alpha, mode);
                                break;
                            }
                            case GeometryKind::Glyph: {
                                auto& p = items.as<t::Glyph>(i, "Glyph", COMMITTING);
                                if (bake) bake_color(p.item.vertices, p.color, mode);
                                break;
                            }
                            case GeometryKind::Solid: {
                                auto& p = items.as<t::Solid>(i, "Solid", COMMITTING);
                                if (bake) bake_color(p.geometry.vertices, p.color, mode);
                                break;
                            }
                            default: {
                                auto& p = items.as<t::Line>(i, "Line", COMMITTING);
                                if (bake) bake_color(p.geometry.vertices, p.color, mode);
                                break;
                            }
                            }
                        }
                    }
                },
                bin);
            if (keep) {
                ++c;
                content_of(here) = true;
            } else {
                // Replaced only after the visit, which still reads the old entries. Their records
                // have moved to the opaque lists, so the bin must no longer refer to them.
                bin = capture::NoneBin{};
            }
        }
    }
    return true;
}

}  // namespace

// Returns nothing on abort, when no item is left or when commit keeps no bin; the opaque lists may
// have grown all the same. The result holds indices into transparent, so that list must keep its
// order while the result is in use.
std::optional<TransparentMergeResult> process_transparent_items(
    const OpaqueLists& opaque, std::vector<RawTransparentItem>& transparent, std::uint64_t max_transparent_items,
    const std::function<bool()>& aborted) {
    Items items(transparent, opaque);
    // Has to come first: the next walk counts depth, and items in a group without effect would
    // otherwise count as nested and stay.
    drop_eliminable_groups(items);
    if (aborted()) return std::nullopt;
    demote_opaque_outside_groups(items);
    bool all_removed = true;
    for (std::size_t i = 0; i < items.size(); ++i) all_removed = all_removed && items.removed(i);
    if (all_removed) transparent.clear();
    if (aborted() || transparent.empty()) return std::nullopt;
    std::optional<TransparentMergeResult> result = Pass(items, aborted).merge();
    // The order of the tests matters: commit needs a result to work on, and has_content means
    // something only after commit has run.
    if (!result || !commit(items, *result, max_transparent_items, aborted) || !result->has_content) {
        return std::nullopt;
    }
    return result;
}

std::optional<TransparentMergeResult> process_transparent_items(
    std::vector<tessellation::OpaqueGeometry>& solid, std::vector<tessellation::OpaqueGeometry>& line,
    std::vector<tessellation::ImageItem>& images, std::vector<tessellation::GlyphItem>& glyphs,
    std::vector<RawTransparentItem>& transparent, std::uint64_t max_transparent_items,
    const loading::AbortCookie& abort) {
    // The cookie is read anew at each poll, so an abort set while the work runs is noticed at the
    // next check.
    return process_transparent_items({solid, line, images, glyphs}, transparent, max_transparent_items,
                                     [&abort] { return abort.is_aborted(); });
}

}  // namespace qx::core::page_assets
