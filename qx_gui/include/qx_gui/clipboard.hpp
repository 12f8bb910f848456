#pragma once
// The GUI's clipboard is the system's, through SDL (its video subsystem must be up).

#include <imgui.h>

#include <string>

namespace qx::gui {

// Holds the last text read from the clipboard for the toolkit, which keeps only a pointer.
struct SdlClipboard {
    std::string last_read;
};

// Points the context's clipboard calls at `clipboard`, which must outlive the context's use of it.
void use_sdl_clipboard(ImGuiIO& io, SdlClipboard& clipboard);

}  // namespace qx::gui
