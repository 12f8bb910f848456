#pragma once
// UiState: every open/closed flag of the main window and the state its panels keep between
// frames; the UI actions that open and close them.
//
// Panels and windows open and close only through these flags. The flags of the document panels
// (outline, layers, annotations, find) survive periods without a document; the panels are only
// not drawn then.

#include "capture/layered_rtree.hpp"
#include "qx_engine/assets.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "settings/app_settings.hpp"
#include "settings/keybinding.hpp"
#include "ui/camera_effects.hpp"
#include "ui/keybinding_conflicts.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::core::utils {
class FileDialogSlot;
}  // namespace qx::core::utils

namespace qx::core::ui {

// The UI actions (Action<T> slots), in the order UiPlugin creates them.
struct ToggleRenderStats {};
struct ToggleToolbar {};
struct ToggleSettings {};
struct ToggleOutline {};
struct ToggleLayers {};
struct ToggleAnnotations {};
struct ShowFind {};
struct ShowScreenshot {};
struct JumpToPage {};
struct RevealAnnotation {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
};
struct ShowCopyContextMenu {
    std::optional<std::string> selection;
    std::optional<std::string> link;
};

// The find field's fixed widget id: ShowFind and the toolbar's find button ask focus for it.
inline constexpr std::uint32_t FIND_FIELD_ID = 0x46494E44U;  // "FIND"

// Where the screenshot window's save dialog answers: a clone of the event loop's proxy wakes the
// loop when it does; the dialog's slot is made on the first Save.
struct SaveDialogSlot {
    shell::EventLoopProxy wake;
    std::shared_ptr<utils::FileDialogSlot> dialog;
};

// A failure a worker hands to the UI, to be shown where the user asked for the work.
class WorkerFailure {
public:
    void set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    std::optional<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(text_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

struct ScreenshotWindowState {
    SaveDialogSlot save_dialog;
    std::optional<std::string> status;  // why the last save was refused or failed
    std::shared_ptr<WorkerFailure> save_failure = std::make_shared<WorkerFailure>();  // from the callbacks
    std::optional<Instant> saving_since;
    std::shared_ptr<std::atomic<std::uint32_t>> saves_in_flight =
        std::make_shared<std::atomic<std::uint32_t>>(0);  // pending saves (SaveGuard)
    capture::Box capture_rect{-0.5F, -0.5F, 0.5F, 0.5F};
    std::uint32_t capture_width = 2048;
    std::uint32_t capture_height = 2048;
    std::uint32_t width = 2048;
    std::uint32_t height = 2048;
    float scale_x = 1.0F;
    float scale_y = 1.0F;
    float dpi = 72.0F;
    bool open = false;
    bool capture_page = false;
    bool lock_aspect = true;
};

// The outline and layers panels: scratch their tree drawing keeps between frames, and the flag.
struct TreePanelState {
    std::vector<std::uint64_t> tree_scratch;
    bool open = false;
};
using OutlinePanelState = TreePanelState;
using LayersPanelState = TreePanelState;

struct CopyMenuState {
    std::optional<std::string> selection;
    std::optional<std::string> link;
};

struct SettingsPanelState {
    KeybindingConflicts keybinding_conflicts;
    settings::AppSettings saved_settings;
    // The saved settings before the last Save, kept until that save's outcome is known: a failed
    // write puts them back, so the panel never shows unwritten settings as saved.
    std::optional<settings::AppSettings> before_save;
    std::optional<std::string> save_error;  // shown in the panel until the next Save
    bool open = false;
};

// The annotations list's scroll request for this frame.
struct RevealRequest {
    std::uint64_t row = 0;
};

struct UiState {
    std::optional<std::uint64_t> find_scrolled_match;
    std::string find_query;
    std::optional<Instant> find_idle_since;
    std::optional<bool> find_step_waiting;  // a step (true: backwards) asked for while the search ran
    bool find_was_open = false;
    bool find_open = false;
    bool find_raw_mode = false;
    ScreenshotWindowState screenshot;
    OutlinePanelState outline;
    LayersPanelState layers;
    CopyMenuState copy_menu;
    Instant last_frame_time;
    float fps = 0.0F;
    bool render_stats_shown = false;
    SettingsPanelState settings;
    bool keyboard_focus_seen = false;
    bool toolbar_shown = true;
    bool about_open = false;
    bool annotations_open = false;
    std::optional<RevealRequest> reveal;  // absent unless a reveal arrived this frame
    std::shared_ptr<WorkerFailure> log_file_failure = std::make_shared<WorkerFailure>();  // from the Logs task
    std::optional<std::string> error_text;  // the "Error" window, open until closed
};

}  // namespace qx::core::ui
