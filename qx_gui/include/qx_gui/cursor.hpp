#pragma once
// Pointer cursors the GUI asks for, and their SDL cursors.

#include <imgui.h>
#include <SDL.h>

#include <array>
#include <optional>

namespace qx::gui {

// The toolkit's cursors, plus a help cursor (an arrow with a question mark), a hidden one, and an
// open (grab) and a closed (grabbing) hand.
enum class GuiCursor {
    Hidden,
    Arrow,
    TextInput,
    ResizeAll,
    ResizeNS,
    ResizeEW,
    ResizeNESW,
    ResizeNWSE,
    Hand,
    NotAllowed,
    Help,
    Grab,
    Grabbing,
};
inline constexpr std::size_t GUI_CURSOR_COUNT = static_cast<std::size_t>(GuiCursor::Grabbing) + 1;

GuiCursor cursor_from_imgui(ImGuiMouseCursor cursor);

// SDL's system cursor for a GUI cursor; none for Hidden and for the cursors SDL2 lacks (Help, Grab,
// Grabbing), which are bitmaps of ours.
std::optional<SDL_SystemCursor> sdl_system_cursor(GuiCursor cursor);

// Owns the SDL cursors (made on first use) and shows the one asked for. Main thread only, after
// SDL's video subsystem is up.
class SdlCursors {
public:
    SdlCursors() = default;
    ~SdlCursors();
    SdlCursors(const SdlCursors&) = delete;
    SdlCursors& operator=(const SdlCursors&) = delete;

    // Shows `cursor`; does nothing when it is the one already shown.
    void show(GuiCursor cursor);

private:
    SDL_Cursor* cursor_for(GuiCursor cursor);

    std::array<SDL_Cursor*, GUI_CURSOR_COUNT> cursors_{};
    std::optional<GuiCursor> shown_;
};

}  // namespace qx::gui
