/*
 * Turns the pointer shape the toolkit asks for into an SDL cursor and shows it. A toolkit cursor
 * is first mapped to a GuiCursor, and `show` then acts only when that differs from the shape shown
 * last. SDL cursors are made on first use, either from the system's set or from the text pictures
 * here, and stay in one slot per shape until the destructor frees them. A shape that cannot be
 * made falls back to the arrow.
 */
#include "qx_gui/cursor.hpp"

#include <spdlog/spdlog.h>

#include <string_view>

namespace qx::gui {
namespace {

// Cursors SDL2 lacks, drawn as text: 'X' black, '.' white, ' ' transparent.
constexpr int PICTURE_SIZE = 24;
using CursorPicture = std::array<std::string_view, PICTURE_SIZE>;

// An arrow with a question mark; the hot spot is the arrow's tip at the top left.
constexpr CursorPicture HELP_PICTURE = {
    "X                       ",
    "XX            XXXXX     ",
    "X.X          XX...XX    ",
    "X..X         X.XXX.X    ",
    "X...X        XXX X.X    ",
    "X....X          XX.X    ",
    "X.....X        XX.XX    ",
    "X......X       X.XX     ",
    "X.......X      X.X      ",
    "X........X     XXX      ",
    "X.....XXXXX    X.X      ",
    "X..X..X        XXX      ",
    "X.X X..X                ",
    "XX  X..X                ",
    "X    X..X               ",
    "     X..X               ",
    "      XX                ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
};

// An open hand (grab) and a closed one (grabbing); the hot spot is the palm's middle.
constexpr CursorPicture GRAB_PICTURE = {
    "                        ",
    "          XX            ",
    "      XX X..XXX         ",
    "     X..XX..X..X        ",
    "     X..XX..X..X X      ",
    "      X..X..X..XX.X     ",
    "      X..X..X..X..X     ",
    "   XX X........X..X     ",
    "  X..XX...........X     ",
    "  X...X..........X      ",
    "   X.............X      ",
    "    X............X      ",
    "    X...........X       ",
    "     X..........X       ",
    "      X.........X       ",
    "      X.........X       ",
    "       XXXXXXXXX        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
};

constexpr CursorPicture GRABBING_PICTURE = {
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "       XX XX XX         ",
    "      X..X..X..XX       ",
    "      X.........X.X     ",
    "       X...........X    ",
    "     XXX...........X    ",
    "    X..X...........X    ",
    "    X..............X    ",
    "     X.............X    ",
    "      X...........X     ",
    "       X.........X      ",
    "       X.........X      ",
    "        XXXXXXXXX       ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
    "                        ",
};

// Checks the width of each row while compiling, since `make_picture_cursor` indexes 24 characters
// per row without a bounds check. A row left out of a picture is an empty view, so it fails here
// too.
consteval bool rows_are_full(const CursorPicture& picture) {
    for (std::string_view row : picture) {
        if (row.size() != PICTURE_SIZE) return false;
    }
    return true;
}
static_assert(rows_are_full(HELP_PICTURE) && rows_are_full(GRAB_PICTURE) && rows_are_full(GRABBING_PICTURE));

// Packs a picture into the two one-bit planes SDL takes, 3 bytes per row and 24 rows, so 72 bytes
// each. The size must stay a multiple of 8, because SDL wants whole bytes per row.
SDL_Cursor* make_picture_cursor(const CursorPicture& picture, int hot_x, int hot_y) {
    constexpr int ROW_BYTES = PICTURE_SIZE / 8;
    std::array<Uint8, ROW_BYTES * PICTURE_SIZE> data{};
    std::array<Uint8, ROW_BYTES * PICTURE_SIZE> mask{};
    for (int y = 0; y < PICTURE_SIZE; ++y) {
        for (int x = 0; x < PICTURE_SIZE; ++x) {
            const char pixel = picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // The leftmost pixel of a byte is its highest bit. For x = 10, y = 2 the byte is 2 * 3
            // + 10 / 8 = 7 and the bit is 0x80 >> 2 = 0x20.
            const auto byte = static_cast<std::size_t>(y * ROW_BYTES + x / 8);
            const auto bit = static_cast<Uint8>(0x80U >> (x % 8));
            if (pixel != ' ') {
                mask[byte] |= bit;  // opaque
            }
            if (pixel == 'X') {
                data[byte] |= bit;  // black; white where only the mask is set
            }
        }
    }
    // SDL builds its own image from the planes, so the local arrays may go once this returns.
    return SDL_CreateCursor(data.data(), mask.data(), PICTURE_SIZE, PICTURE_SIZE, hot_x, hot_y);
}

// The bitmap cursor of ours for `cursor`, or null for the others.
SDL_Cursor* make_own_cursor(GuiCursor cursor) {
    switch (cursor) {
        case GuiCursor::Help: return make_picture_cursor(HELP_PICTURE, 0, 0);
        case GuiCursor::Grab: return make_picture_cursor(GRAB_PICTURE, 11, 10);
        case GuiCursor::Grabbing: return make_picture_cursor(GRABBING_PICTURE, 11, 10);
        default: return nullptr;
    }
}

}  // namespace

// Help, Grab and Grabbing never come out of this mapping; code that wants them has to name them
// itself.
GuiCursor cursor_from_imgui(ImGuiMouseCursor cursor) {
    switch (cursor) {
        case ImGuiMouseCursor_None: return GuiCursor::Hidden;
        case ImGuiMouseCursor_TextInput: return GuiCursor::TextInput;
        case ImGuiMouseCursor_ResizeAll: return GuiCursor::ResizeAll;
        case ImGuiMouseCursor_ResizeNS: return GuiCursor::ResizeNS;
        case ImGuiMouseCursor_ResizeEW: return GuiCursor::ResizeEW;
        case ImGuiMouseCursor_ResizeNESW: return GuiCursor::ResizeNESW;
        case ImGuiMouseCursor_ResizeNWSE: return GuiCursor::ResizeNWSE;
        case ImGuiMouseCursor_Hand: return GuiCursor::Hand;
        case ImGuiMouseCursor_NotAllowed: return GuiCursor::NotAllowed;
        // Takes the toolkit's arrow and any shape not listed above, so the pointer stays visible
        // for a value this switch does not know.
        default: return GuiCursor::Arrow;
    }
}

std::optional<SDL_SystemCursor> sdl_system_cursor(GuiCursor cursor) {
    switch (cursor) {
        case GuiCursor::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
        case GuiCursor::TextInput: return SDL_SYSTEM_CURSOR_IBEAM;
        case GuiCursor::ResizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
        case GuiCursor::ResizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
        case GuiCursor::ResizeEW: return SDL_SYSTEM_CURSOR_SIZEWE;
        case GuiCursor::ResizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
        case GuiCursor::ResizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case GuiCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
        case GuiCursor::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
        // Shapes without a system cursor are listed instead of left to a default, so a compiler
        // that warns about unhandled enumerators points here when one is added.
        case GuiCursor::Hidden:
        case GuiCursor::Help:
        case GuiCursor::Grab:
        case GuiCursor::Grabbing: return std::nullopt;
    }
    return std::nullopt;
}

SdlCursors::~SdlCursors() {
    for (SDL_Cursor* cursor : cursors_) {
        // A slot is still null when its shape was never asked for or could not be made.
        if (cursor != nullptr) {
            SDL_FreeCursor(cursor);
        }
    }
}

SDL_Cursor* SdlCursors::cursor_for(GuiCursor cursor) {
    // A reference into the array, so the assignments below fill the cache itself. The enumerator's
    // value is the index, which ties the array's length to the enum.
    SDL_Cursor*& slot = cursors_[static_cast<std::size_t>(cursor)];
    if (slot == nullptr) {
        if (auto system = sdl_system_cursor(cursor)) {
            slot = SDL_CreateSystemCursor(*system);
        } else {
            slot = make_own_cursor(cursor);
        }
        // A failure leaves the slot null, so the next call for this shape tries again and warns
        // again. `show` keeps that rare by calling only when the shape changes.
        if (slot == nullptr) {
            spdlog::warn("pointer cursor {} is not available: {}", static_cast<int>(cursor),
                         SDL_GetError());
        }
    }
    return slot;
}

void SdlCursors::show(GuiCursor cursor) {
    if (shown_ == cursor) {
        return;
    }
    // Records the shape asked for, not the one SDL ends up with. If Help falls back to the arrow,
    // this still says Help, and repeated requests for it return early instead of failing each
    // frame.
    shown_ = cursor;
    // Hiding needs no cursor object, and returning here keeps Hidden away from `cursor_for`, which
    // has nothing to make for it.
    if (cursor == GuiCursor::Hidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor* sdl_cursor = cursor_for(cursor);
    if (sdl_cursor == nullptr) {
        sdl_cursor = cursor_for(GuiCursor::Arrow);
    }
    if (sdl_cursor != nullptr) {
        SDL_SetCursor(sdl_cursor);
    }
    // Needed on each change because the previous shape may have been Hidden. If even the arrow is
    // missing, the cursor SDL already had becomes visible.
    SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace qx::gui
