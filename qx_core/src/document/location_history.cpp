/*
 * Converts between the camera and PageLocation and moves through the visited views like a browser
 * history. The cursor ties the functions together: equal to the number of entries it means a fresh
 * view, below that it names the entry shown. push_location drops whatever lies at or after the
 * cursor, and jump_in_history moves the cursor and applies the entry found there.
 */
#include "document/location_history.hpp"

#include <algorithm>
#include <cmath>

namespace qx::core::document {

PageLocation location_of(const render::OrthographicProjection& projection, const render::Transform& transform,
                         std::uint64_t page) {
    // A turn about z by an angle is the quaternion (0, 0, sin(half), cos(half)); apply_location
    // reverses it with twice atan2(z, w).
    const float half = transform.rotation / 2.0F;
    return PageLocation{.rotation = {0.0F, 0.0F, std::sin(half), std::cos(half)},
                        .page = page,
                        .scale = projection.scale,
                        .translation = {transform.x, transform.y, transform.z}};
}

void push_location(LocationHistory& history, const PageLocation& location) {
    auto& entries = history.entries;
    std::size_t a = history.cursor;
    std::size_t n = entries.size();
    // A view equal to the entry before the cursor is not stored twice, but the newer entries still
    // go.
    if (a > 0 && entries[a - 1] == location) {
        entries.truncate(a);
        return;
    }
    // With 1024 entries and the cursor at 1024, dropping the oldest shifts both to 1023, and the
    // push brings them back to 1024. A cursor below the end needs no drop, as truncate makes room.
    if (a >= n && n >= LocationRing::CAPACITY) {
        entries.pop_front();
        --n;
        --a;
    }
    entries.truncate(a);
    entries.push_back(location);
    history.cursor = a + 1;
}

void apply_location(const PageLocation& location, Document& document, render::OrthographicProjection& projection,
                    render::Transform& transform) {
    document.location_history.current = location;
    projection.scale = location.scale;
    transform.rotation = 2.0F * std::atan2(location.rotation[2], location.rotation[3]);
    transform.x = location.translation[0];
    transform.y = location.translation[1];
    transform.z = location.translation[2];
    const std::uint64_t pages = document.page_count();
    // Limits the page to the last one, and avoids the unsigned wrap of pages - 1 when there are
    // none.
    document.requested_page = std::min(location.page, pages == 0 ? 0 : pages - 1);
}

void jump_in_history(Document& document, bool forward, bool backward, render::OrthographicProjection& projection,
                     render::Transform& transform) {
    if (forward == backward) return;
    auto& history = document.location_history;
    if (forward) {
        if (history.cursor + 1 >= history.entries.size()) return;
        // Saves the view as it is now, so coming back restores any panning or zooming done on this
        // entry.
        history.entries[history.cursor] = history.current;
        ++history.cursor;
    } else {
        if (history.cursor == 0) return;
        if (history.cursor == history.entries.size()) {
            push_location(history, history.current);
            // With A, B stored and C shown, the push leaves the cursor at 3 and the jump goes to
            // index 1, B. If the view shown equals B, nothing is added, the cursor stays 2 and the
            // jump goes to A.
            history.cursor = history.cursor >= 2 ? history.cursor - 2 : 0;
        } else {
            history.entries[history.cursor] = history.current;
            --history.cursor;
        }
    }
    const PageLocation target = history.entries[history.cursor];
    apply_location(target, document, projection, transform);
}

}  // namespace qx::core::document
