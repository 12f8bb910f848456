/*
 * Creates native SDL windows for entities that hold a Window record and keeps the two in step.
 * windows_ maps an entity key to the native window and the record last applied to it;
 * apply_changes compares the world's record with that copy and sends SDL the differences. Closing
 * takes two steps: collect_removed hides a window and queues it, and destroy_pending destroys what
 * is queued. track_placement maintains the rectangle and state flags in WindowPlacement, and
 * sync_monitors rebuilds the Monitor entities from SDL's displays.
 */
#include "qx_shell/window/sdl_windows.hpp"

#include "qx_base/panic.hpp"
#include "qx_engine/query.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <spdlog/spdlog.h>

namespace qx::shell {
namespace {

// The generation fills the high 32 bits and the index the low 32: index 5, generation 2 gives
// 0x200000005. An entity that reuses an index under a new generation therefore gets a different
// key.
std::uint64_t key_of(engine::Entity e) { return (std::uint64_t{e.generation} << 32) | e.index; }
engine::Entity entity_from_key(std::uint64_t key) {
    return {static_cast<std::uint32_t>(key & 0xffffffffu), static_cast<std::uint32_t>(key >> 32)};
}

// Rounds to the nearest integer, so 639.5 gives 640. Values from 1e9 up, infinity included, become
// 1000000000, because lround's result for them might not fit an int.
int to_int(float v) { return v >= 1e9f ? 1000000000 : static_cast<int>(std::lround(v)); }

// Zero serves both callers: it adds nothing to the creation flags, and SDL_SetWindowFullscreen
// takes it as the order to leave fullscreen.
Uint32 fullscreen_flags(WindowMode mode) {
    switch (mode) {
        case WindowMode::Windowed: return 0;
        case WindowMode::BorderlessFullscreen: return SDL_WINDOW_FULLSCREEN_DESKTOP;
        case WindowMode::Fullscreen: return SDL_WINDOW_FULLSCREEN;
    }
    return 0;
}

RawWindowHandle raw_handle_of(SDL_Window* native) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(native, &info)) return {};
    switch (info.subsystem) {
        case SDL_SYSWM_X11: return {RawWindowHandle::Kind::X11, static_cast<std::uint64_t>(info.info.x11.window)};
        case SDL_SYSWM_WAYLAND:
            return {RawWindowHandle::Kind::Wayland, reinterpret_cast<std::uintptr_t>(info.info.wl.surface)};
        default: return {};
    }
}

WindowPlacement current_rect(SDL_Window* native) {
    WindowPlacement p;
    int w = 0, h = 0;
    SDL_GetWindowPosition(native, &p.x, &p.y);
    SDL_GetWindowSize(native, &w, &h);
    p.width = static_cast<std::uint32_t>(std::max(w, 0));
    p.height = static_cast<std::uint32_t>(std::max(h, 0));
    return p;
}

}  // namespace

SdlWindows::SdlWindows() {
    // The program decides when to quit: closing the last window only asks (SIGINT and SIGTERM
    // still arrive as SDL_QUIT).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) QX_PANIC("the window system could not start: {}", SDL_GetError());
    owns_sdl_ = true;
}

// Ownership passes whole: the source gives up owns_sdl_ and its containers are emptied, so its
// destructor neither destroys the moved windows nor quits SDL.
SdlWindows::SdlWindows(SdlWindows&& other) noexcept
    : windows_(std::move(other.windows_)),
      pending_destroy_(std::move(other.pending_destroy_)),
      owns_sdl_(std::exchange(other.owns_sdl_, false)) {
    other.windows_.clear();
    other.pending_destroy_.clear();
}

// The native windows, queued ones included, must go before the video subsystem that they belong
// to.
SdlWindows::~SdlWindows() {
    for (auto& [key, entry] : windows_) SDL_DestroyWindow(entry.native);
    windows_.clear();
    destroy_pending();
    if (owns_sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Window* SdlWindows::get(engine::Entity window) const {
    auto it = windows_.find(key_of(window));
    return it == windows_.end() ? nullptr : it->second.native;
}

// SDL still knows a window that waits in pending_destroy_, but the map no longer holds it, so its
// late events give nullopt.
std::optional<engine::Entity> SdlWindows::entity_of(std::uint32_t sdl_window_id) const {
    SDL_Window* native = SDL_GetWindowFromID(sdl_window_id);
    if (!native) return std::nullopt;
    for (auto& [key, entry] : windows_) {
        if (entry.native == native) return entity_from_key(key);
    }
    return std::nullopt;
}

std::vector<engine::Entity> SdlWindows::entities() const {
    std::vector<engine::Entity> out;
    for (auto& [key, entry] : windows_) out.push_back(entity_from_key(key));
    return out;
}

// Gathers the entities without a native window first and creates afterwards, so the world isn't
// changed while the query walks it. Entities already in windows_ are passed over, so a repeated
// call creates nothing for them.
void SdlWindows::create_windows(engine::World& world) {
    std::vector<engine::Entity> missing;
    for (auto [entity, record] : engine::Query<engine::Entity, const Window&>(world)) {
        if (!windows_.contains(key_of(entity))) missing.push_back(entity);
    }
    for (engine::Entity entity : missing) {
        Window& record = *world.get<Window>(entity);
        Uint32 flags = SDL_WINDOW_VULKAN | SDL_WINDOW_ALLOW_HIGHDPI;
        flags |= record.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (record.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (!record.decorations) flags |= SDL_WINDOW_BORDERLESS;
        flags |= fullscreen_flags(record.mode);
        if (record.maximized) flags |= SDL_WINDOW_MAXIMIZED;
        const int x = record.position ? record.position->x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
        const int y = record.position ? record.position->y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
        SDL_Window* native = SDL_CreateWindow(record.title.c_str(), x, y, static_cast<int>(record.physical_width()),
                                              static_cast<int>(record.physical_height()), flags);
        if (!native) QX_PANIC("window \"{}\" could not be created: {}", record.title, SDL_GetError());
        const auto& c = record.resize_constraints;
        // SDL refuses a minimum below 1, hence the floor.
        SDL_SetWindowMinimumSize(native, std::max(1, to_int(c.min_width)), std::max(1, to_int(c.min_height)));
        // With both maxima unbounded no limit is set at all. If one axis is bounded, the other
        // still needs a number for SDL; to_int gives it at most 1000000000.
        if (c.max_width < WindowResizeConstraints::INFINITY_SIZE || c.max_height < WindowResizeConstraints::INFINITY_SIZE) {
            SDL_SetWindowMaximumSize(native, to_int(c.max_width), to_int(c.max_height));
        }
        // The stored copy makes the next apply_changes see no difference. It is taken before the
        // inserts, so the reference into the world isn't used after the entity gains components.
        windows_[key_of(entity)] = Entry{native, record};
        world.insert(entity, current_rect(native));
        world.insert(entity, raw_handle_of(native));
    }
}

// Works field by field against the last applied record. The mode switch precedes size and
// position, so a record that leaves fullscreen and asks for a new size in the same frame resizes
// the windowed window.
void SdlWindows::apply_changes(engine::World& world) {
    for (auto [entity, record] : engine::Query<engine::Entity, const Window&>(world)) {
        auto it = windows_.find(key_of(entity));
        if (it == windows_.end()) continue;
        Entry& entry = it->second;
        if (record == entry.applied) continue;
        SDL_Window* native = entry.native;
        const Window& old = entry.applied;
        if (record.title != old.title) SDL_SetWindowTitle(native, record.title.c_str());
        if (record.resize_constraints != old.resize_constraints) {
            const auto& c = record.resize_constraints;
            SDL_SetWindowMinimumSize(native, std::max(1, to_int(c.min_width)), std::max(1, to_int(c.min_height)));
            SDL_SetWindowMaximumSize(native, to_int(std::min(c.max_width, 16384.0f)), to_int(std::min(c.max_height, 16384.0f)));
        }
        if (record.resizable != old.resizable) SDL_SetWindowResizable(native, record.resizable ? SDL_TRUE : SDL_FALSE);
        if (record.decorations != old.decorations) SDL_SetWindowBordered(native, record.decorations ? SDL_TRUE : SDL_FALSE);
        auto* placement = world.get<WindowPlacement>(entity);
        if (record.mode != old.mode) {
            // The window system forgets the maximized state across fullscreen: it is set again
            // when the window comes back.
            if (old.mode == WindowMode::Windowed) {
                // Read only on the way out of Windowed, so a later step between the two fullscreen
                // modes keeps the answer. Maximized, then borderless, then fullscreen, then
                // windowed: stored true at the first switch, used and cleared at the last.
                entry.maximized_before_fullscreen = (SDL_GetWindowFlags(native) & SDL_WINDOW_MAXIMIZED) != 0;
            }
            if (SDL_SetWindowFullscreen(native, fullscreen_flags(record.mode)) != 0) {
                spdlog::warn("window mode change failed: {}", SDL_GetError());
            }
            if (record.mode == WindowMode::Windowed && std::exchange(entry.maximized_before_fullscreen, false)) {
                SDL_MaximizeWindow(native);
                if (placement) track_placement(*placement, native, SDL_WINDOWEVENT_MAXIMIZED);
            }
        }
        bool moved = false;
        if (record.mode == WindowMode::Windowed) {
            if (record.resolution.physical_width != old.resolution.physical_width ||
                record.resolution.physical_height != old.resolution.physical_height) {
                SDL_SetWindowSize(native, static_cast<int>(record.physical_width()), static_cast<int>(record.physical_height()));
                // moved stands for resizes too, because track_placement copies the whole rectangle
                // on a MOVED event.
                moved = true;
            }
            if (record.position != old.position && record.position) {
                SDL_SetWindowPosition(native, record.position->x, record.position->y);
                moved = true;
            }
        }
        if (record.maximized != old.maximized) {
            if (record.maximized) {
                SDL_MaximizeWindow(native);
            } else {
                SDL_RestoreWindow(native);
            }
            // SDL sends no event for a state it set itself; the restored geometry arrives later
            // as ordinary size and move events.
            if (placement) {
                track_placement(*placement, native, record.maximized ? SDL_WINDOWEVENT_MAXIMIZED : SDL_WINDOWEVENT_RESTORED);
            }
        }
        if (record.visible != old.visible) {
            if (record.visible) {
                SDL_ShowWindow(native);
            } else {
                SDL_HideWindow(native);
            }
        }
        // old refers to entry.applied, so this copy has to wait until the last comparison is done.
        entry.applied = record;
        // SDL reports no move or resize that the program made itself.
        if (placement && moved) track_placement(*placement, native, SDL_WINDOWEVENT_MOVED);
    }
}

// Finds windows whose entity died or lost its Window record. The native handle stays valid until
// destroy_pending runs; the returned entities may be dead and serve as identifiers.
std::vector<engine::Entity> SdlWindows::collect_removed(engine::World& world) {
    std::vector<engine::Entity> removed;
    for (auto it = windows_.begin(); it != windows_.end();) {
        const engine::Entity entity = entity_from_key(it->first);
        if (world.is_alive(entity) && world.has<Window>(entity)) {
            ++it;
            continue;
        }
        SDL_HideWindow(it->second.native);
        pending_destroy_.push_back(it->second.native);
        removed.push_back(entity);
        it = windows_.erase(it);
    }
    return removed;
}

void SdlWindows::destroy_pending() {
    for (SDL_Window* native : pending_destroy_) SDL_DestroyWindow(native);
    pending_destroy_.clear();
}

// Stores a record as already applied, so apply_changes doesn't send those values to SDL again. An
// entity without a native window is ignored.
void SdlWindows::note_applied(engine::Entity window, const Window& record) {
    auto it = windows_.find(key_of(window));
    if (it != windows_.end()) it->second.applied = record;
}

// Keeps the normal rectangle apart from the maximized and minimized marks. Both SDL's flags and
// the marks must show a restored window before the rectangle is copied, so the size of a maximized
// window doesn't overwrite the one to return to.
void track_placement(WindowPlacement& placement, SDL_Window* native, std::uint8_t window_event) {
    const Uint32 flags = SDL_GetWindowFlags(native);
    switch (window_event) {
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            // Only a restored, windowed window shows its normal rectangle.
            if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) == 0 &&
                !placement.maximized && !placement.minimized) {
                const WindowPlacement rect = current_rect(native);
                placement.x = rect.x;
                placement.y = rect.y;
                placement.width = rect.width;
                placement.height = rect.height;
            }
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            placement.maximized = true;
            placement.minimized = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED: placement.minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
            // Coming back from minimized may lead to a maximized window, so SDL's flag decides.
            // Otherwise the restore ended the maximized state.
            if (placement.minimized) {
                placement.minimized = false;
                placement.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
            } else {
                placement.maximized = false;
            }
            break;
        default: break;
    }
}

void sync_monitors(engine::World& world) {
    std::vector<engine::Entity> old;
    for (auto [entity, monitor] : engine::Query<engine::Entity, const Monitor&>(world)) old.push_back(entity);
    for (engine::Entity e : old) world.despawn(e);
    // SDL returns a negative count on failure; the loop then doesn't run and no monitors are
    // spawned.
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        // A skipped display leaves a gap: if display 1 of three fails, the monitors carry indices
        // 0 and 2.
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        const char* name = SDL_GetDisplayName(i);
        world.spawn(Monitor{name ? name : "", static_cast<std::uint32_t>(i), bounds.x, bounds.y,
                            static_cast<std::uint32_t>(bounds.w), static_cast<std::uint32_t>(bounds.h)});
    }
}

}  // namespace qx::shell
