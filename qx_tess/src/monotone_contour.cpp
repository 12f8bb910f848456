/*
 * Builds the outlines of filled regions from top to bottom, as vertex lists whose entries are
 * tagged with the left or right side. Contours live in one list and are named by index; where two
 * regions merge, push_contour_edge links their contours through next and prev instead of joining
 * them. That link is a pending merge, and the next vertex on either side, a split or a closing
 * resolves it by giving the linked contours a common vertex. Callers must go on with the returned
 * index, since the contour that survives may be another one. Walks along links count their steps
 * and panic on a cycle.
 */
#include "qx_tess/monotone_contour.hpp"

#include "qx_base/panic.hpp"

namespace qx::tess {
namespace {

// Ends a chain: a vertex equal to the last one is never repeated.
void push_end_unless_equal(MonotoneContour& contour, float x, float y, ContourSide side) {
    auto& v = contour.vertices;
    if (!v.empty()) {
        const ContourVertex& last = v.back();
        if (last.x == x && last.y == y) return;
    }
    v.push(ContourVertex{x, y, side});
}

// Room for a few dozen vertices from the start: a contour of a drawing's path grows by one vertex
// per scanline, and doubling from four copied it several times over.
constexpr std::size_t CONTOUR_ROOM = 32;

MonotoneContour new_contour(ContourList& contours) {
    MonotoneContour contour;
    contour.vertices = ArenaList<ContourVertex>(*contours.arena);
    contour.vertices.reserve(CONTOUR_ROOM);
    return contour;
}

}  // namespace

// The top runs from x1 to x2. With x1 = 3 and x2 = 7 it gives a Left and a Right vertex; with x1
// == x2 a single Left vertex stands for both sides. The test y != y is true only for NaN, which
// then keeps both.
std::uint64_t start_contour(ContourList& contours, float x1, float x2, float y) {
    MonotoneContour contour = new_contour(contours);
    contour.vertices.push(ContourVertex{x1, y, ContourSide::Left});
    if (x1 != x2 || y != y) contour.vertices.push(ContourVertex{x2, y, ContourSide::Right});
    contours.push(contour);
    return contours.size() - 1;
}

// Ends the contour with a bottom from x1 to x2, and those linked after it with a vertex at x2.
// When x1 == x2 the second push finds an equal vertex and adds nothing, because sides are not
// compared. The links themselves stay; cutting them is left to the caller.
void close_contour(ContourList& contours, std::uint64_t index, float x1, float x2, float y) {
    MonotoneContour& first = contours[index];
    push_end_unless_equal(first, x1, y, ContourSide::Left);
    push_end_unless_equal(first, x2, y, ContourSide::Right);
    std::uint64_t steps = 0;
    std::uint64_t current = first.next;
    while (current != NO_INDEX) {
        // The first contour is not counted, so a sound chain takes at most size - 1 steps.
        if (++steps >= contours.size()) QX_PANIC("Infinite loop detected in `close_contour`");
        MonotoneContour& c = contours[current];
        push_end_unless_equal(c, x2, y, ContourSide::Left);
        current = c.next;
    }
}

// Adds a vertex on the right side and finishes the contours linked after this one. For a chain a,
// b, c the first round closes b and c, and the second closes c again, where the equal vertex is
// dropped.
void push_contour_vertex(ContourList& contours, std::uint64_t index, float x, float y) {
    push_unless_equal(contours[index], x, y, ContourSide::Right);
    std::uint64_t current = index;
    std::uint64_t steps = 0;
    while (contours[current].next != NO_INDEX) {
        if (++steps > contours.size()) QX_PANIC("Infinite loop detected in `close_contour`");
        const std::uint64_t next = contours[current].next;
        contours[current].next = NO_INDEX;
        close_contour(contours, next, x, x, y);
        contours[next].prev = NO_INDEX;
        current = next;
    }
}

// A vertex on the region's left side: walking right along next, each contour but the last ends in
// it and is cut loose. The last one carries the region on and is returned; a contour without a
// next is returned itself.
std::uint64_t push_left_chain_vertex(ContourList& contours, std::uint64_t index, float x, float y) {
    std::uint64_t current = index;
    std::uint64_t steps = 0;
    while (contours[current].next != NO_INDEX) {
        if (++steps > contours.size()) QX_PANIC("Infinite loop detected in `close_contour`");
        push_unless_equal(contours[current], x, y, ContourSide::Left);
        const std::uint64_t next = contours[current].next;
        contours[current].next = NO_INDEX;
        contours[next].prev = NO_INDEX;
        current = next;
    }
    push_unless_equal(contours[current], x, y, ContourSide::Left);
    return current;
}

// The counterpart for the right side: it walks left along prev, so index should be the chain's
// last contour, and the first one carries the region on.
std::uint64_t push_right_chain_vertex(ContourList& contours, std::uint64_t index, float x, float y) {
    std::uint64_t current = index;
    std::uint64_t steps = 0;
    while (contours[current].prev != NO_INDEX) {
        if (++steps > contours.size()) QX_PANIC("Infinite loop detected in `close_contour`");
        push_unless_equal(contours[current], x, y, ContourSide::Left);
        const std::uint64_t prev = contours[current].prev;
        contours[current].prev = NO_INDEX;
        contours[prev].next = NO_INDEX;
        current = prev;
    }
    push_unless_equal(contours[current], x, y, ContourSide::Right);
    return current;
}

std::uint64_t push_contour_edge(ContourList& contours, std::uint64_t a, std::uint64_t b, float x1, float x2,
                                float y) {
    // A merge still pending on the left region is resolved at the new merge point first, from
    // either side, so that a chain never holds more than the two contours of one merge (a
    // contour in the middle of a longer chain could be closed by a vertex it cannot see).
    const std::uint64_t first = push_right_chain_vertex(contours, a, x1, y);
    // The walk above went left only. This call closes contours that still follow, so that
    // first.next is free for the new link.
    push_contour_vertex(contours, first, x1, y);
    // On a flat merge the left contour runs on to x2, where the right one receives its vertex, so
    // both meet in one point.
    if (x1 != x2) push_unless_equal(contours[first], x2, y, ContourSide::Right);
    const std::uint64_t r = push_left_chain_vertex(contours, b, x2, y);
    // Both directions are needed: a vertex on the left side walks from first through next, one on
    // the right side walks from r through prev.
    contours[r].prev = first;
    contours[first].next = r;
    return r;
}

// Splits a region where a gap from x1 to x2 opens at y, and returns the contours left and right of
// the gap.
std::pair<std::uint64_t, std::uint64_t> find_left_contour_index(ContourList& contours, std::uint64_t index,
                                                                float x1, float x2, float y) {
    std::uint64_t m = index;
    std::uint64_t steps = 0;
    while (contours[m].prev != NO_INDEX) {
        if (++steps >= contours.size()) QX_PANIC("Infinite loop detected in `find_left_contour_index`");
        m = contours[m].prev;
    }
    // Two contours already exist here, so no new one is made; a contour in the middle of the chain
    // ends at (x1, y).
    if (contours[m].next != NO_INDEX) {
        // A merge is pending: the chain's first contour takes the left part, its last the right.
        std::uint64_t current = contours[m].next;
        contours[m].next = NO_INDEX;
        contours[m].prev = NO_INDEX;
        push_unless_equal(contours[m], x1, y, ContourSide::Right);
        steps = 0;
        for (;;) {
            if (++steps > contours.size()) QX_PANIC("Infinite loop detected in `find_left_contour_index`");
            MonotoneContour& c = contours[current];
            const std::uint64_t next = c.next;
            c.next = NO_INDEX;
            c.prev = NO_INDEX;
            if (next == NO_INDEX) break;
            push_unless_equal(c, x1, y, ContourSide::Left);
            current = next;
        }
        MonotoneContour& last = contours[current];
        const ContourVertex* left = nullptr;
        for (std::size_t i = last.vertices.size(); i-- > 0;) {
            if (last.vertices[i].side == ContourSide::Left) {
                left = &last.vertices[i];
                break;
            }
        }
        if (left == nullptr) QX_PANIC("the contour should not be empty");
        // On a flat gap the right part also takes x1, so the triangle between its last left vertex
        // and the gap's edge is covered. At equal heights that triangle is empty and x1 is left
        // out.
        if (x1 != x2 && y > left->y) push_unless_equal(last, x1, y, ContourSide::Left);
        push_unless_equal(last, x2, y, ContourSide::Left);
        return {m, current};
    }
    // m stands alone: the diagonal goes to its lowest vertex.
    const auto& vertices = contours[m].vertices;
    if (vertices.empty()) QX_PANIC("the contour should not be empty");
    // Both default to the top vertex, which serves for a side that has no vertex yet.
    ContourVertex l = vertices[0];
    ContourVertex r = vertices[0];
    bool found_l = false, found_r = false;
    for (std::size_t i = vertices.size(); i-- > 0 && !(found_l && found_r);) {
        const ContourVertex& v = vertices[i];
        if (v.side == ContourSide::Left && !found_l) {
            l = v;
            found_l = true;
        } else if (v.side == ContourSide::Right && !found_r) {
            r = v;
            found_r = true;
        }
    }
    MonotoneContour fresh = new_contour(contours);
    // Larger y is lower, and a tie goes to the right side. With the last left vertex at (0, 4),
    // the last right one at (10, 6) and a gap from 4 to 5 at y = 8, the new contour is (10, 6),
    // (4, 8), (5, 8) and m gets (4, 8) on its right.
    if (r.y >= l.y) {
        fresh.vertices.push(ContourVertex{r.x, r.y, ContourSide::Right});
        if (x1 != x2 && y > r.y) push_unless_equal(fresh, x1, y, ContourSide::Left);
        push_unless_equal(fresh, x2, y, ContourSide::Left);
        push_unless_equal(contours[m], x1, y, ContourSide::Right);
        contours.push(fresh);
        return {m, contours.size() - 1};
    }
    // The mirrored case: the new contour is the left part and m becomes the right one, hence the
    // swapped order of the result.
    fresh.vertices.push(ContourVertex{l.x, l.y, ContourSide::Left});
    if (x1 != x2 && y > l.y) push_unless_equal(fresh, x2, y, ContourSide::Right);
    push_unless_equal(fresh, x1, y, ContourSide::Right);
    push_unless_equal(contours[m], x2, y, ContourSide::Left);
    contours.push(fresh);
    return {contours.size() - 1, m};
}

}  // namespace qx::tess
