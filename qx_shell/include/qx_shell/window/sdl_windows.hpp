#pragma once
// The native SDL windows of the window entities (a main-thread resource), and the steps that
// create them, apply record changes by difference and track placement from window events.
//
// SDL itself is started by the window plugin and stopped when this store goes away, after its
// windows. A window whose entity is gone is closed only after the render sub-world has let go of
// it (`destroy_pending` runs after extraction).

#include "qx_engine/world.hpp"
#include "qx_shell/window/window.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct SDL_Window;

namespace qx::shell {

class SdlWindows {
public:
    SdlWindows();  // starts SDL's video subsystem (panics when there is no display)
    SdlWindows(SdlWindows&& other) noexcept;
    SdlWindows& operator=(SdlWindows&&) = delete;
    ~SdlWindows();  // closes every window, then stops SDL

    [[nodiscard]] SDL_Window* get(engine::Entity window) const;  // null when it has no native window
    [[nodiscard]] std::optional<engine::Entity> entity_of(std::uint32_t sdl_window_id) const;
    [[nodiscard]] std::vector<engine::Entity> entities() const;
    [[nodiscard]] std::size_t size() const { return windows_.size(); }

    // Creates the native window of every Window entity that has none yet (and the placement,
    // raw handle and cached copy of its record).
    void create_windows(engine::World& world);
    // Applies the fields of each Window record that differ from the last applied copy.
    void apply_changes(engine::World& world);
    // Windows whose entity is gone: queued for closing; returns their entities.
    std::vector<engine::Entity> collect_removed(engine::World& world);
    void destroy_pending();
    // The shell wrote a field from a platform event: remember it as applied.
    void note_applied(engine::Entity window, const Window& record);

private:
    struct Entry {
        SDL_Window* native = nullptr;
        Window applied;  // the record as last applied to the native window
        bool maximized_before_fullscreen = false;  // maximized again when it leaves fullscreen
    };
    std::unordered_map<std::uint64_t, Entry> windows_;  // by entity bits
    std::vector<SDL_Window*> pending_destroy_;
    bool owns_sdl_ = false;
};

// Placement tracking from one SDL window event (for tests and the event loop).
void track_placement(WindowPlacement& placement, SDL_Window* native, std::uint8_t window_event);

// Monitors: one entity per display, in SDL's display order; replaced when displays change.
void sync_monitors(engine::World& world);

}  // namespace qx::shell
