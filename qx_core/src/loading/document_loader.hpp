#pragma once
// DocumentLoader: the state machine of load_document, one run per frame. A request (a path) is
// taken first: it enters the recent files at once (also when the open fails later), and an open
// task starts on the async compute pool. Then the state steps: an arrived outcome becomes the
// password prompt, an open document or the error window in the same run; "Loading..." shows from
// 200 ms on; the password is checked in the run that confirms it. A document reaches
// LoadToStart only with at least one page.
//
// The password lives in one fixed buffer that is zeroed, with every copy the GUI toolkit keeps of
// the field, whenever the prompt ends (accepted, cancelled, failed, replaced). It is never logged.

#include "loading/load_request.hpp"
#include "loading/open_task.hpp"
#include "qx_engine/channel.hpp"
#include "qx_mupdf/document.hpp"
#include "settings/recent_files.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qx::core::loading {

inline constexpr std::string_view LOAD_DOCUMENT_TARGET = "qx_core::loading::document_loader";

using Instant = std::chrono::steady_clock::time_point;

// The typed password: a NUL-terminated buffer at a fixed address (the text field edits it in
// place), zeroed when destroyed.
class PasswordBuffer {
public:
    static constexpr std::size_t CAPACITY = 1024;
    PasswordBuffer() = default;
    PasswordBuffer(const PasswordBuffer&) = delete;
    PasswordBuffer& operator=(const PasswordBuffer&) = delete;
    ~PasswordBuffer();
    char* data() { return bytes_.data(); }
    const char* c_str() const { return bytes_.data(); }

private:
    std::array<char, CAPACITY> bytes_{};
};

namespace load_state {
struct Idle {};
struct Opening {
    engine::Receiver<OpenOutcome> receiver;
    std::filesystem::path path;
    Instant started;
};
struct PasswordPrompt {
    std::filesystem::path path;
    std::unique_ptr<PasswordBuffer> password = std::make_unique<PasswordBuffer>();
    bool incorrect = false;
    bool show_password = false;
    mupdf::DocumentHandle document;
    bool focus_field = true;  // the field takes the keyboard in the next frame
};
struct OpenError {
    mupdf::BindingError error;
};
struct DecryptError {
    mupdf::BindingError error;
};
}  // namespace load_state

using LoadState = std::variant<load_state::Idle, load_state::Opening, load_state::PasswordPrompt,
                               load_state::OpenError, load_state::DecryptError>;

// What the camera shows, for the request of the program's own executable.
struct CameraView {
    std::optional<float> viewport_width;  // physical pixels: the explicit viewport's, else the target's
    std::array<float, 4> rotation{0, 0, 0, 1};  // unit quaternion x, y, z, w
    float area_width = 0.0F;                   // the orthographic projection's visible width, in points
    bool effect_running = false;
};

// The pose that opens the embedded image: rotation within 0.001 of 48.2 degrees and zoom within
// 0.001 of 20.45, where zoom = viewport width / (area width / 72 * screen_dpi).
bool hidden_pose(const CameraView& view, float screen_dpi);

// The title of a loaded path: "name (whole path) - Nimbrel", or "whole path - Nimbrel" without a
// file name; the embedded image's is "Nimbrel -心-".
std::string window_title(const std::filesystem::path& path, bool embedded_image);

// A document ready for start_loading.
struct LoadToStart {
    std::filesystem::path path;
    mupdf::DocumentHandle document;
    std::string title;
    bool embedded_image = false;  // the animated effect starts; otherwise it stops
};

// What one run reads besides the request.
struct LoaderInputs {
    std::optional<std::filesystem::path> current_exe;
    settings::RecentFiles* recent = nullptr;
    std::function<void()> wake;  // given to every open task
    CameraView camera;
    float screen_dpi = 96.0F;
    // Opens the embedded image; empty: the image is not built in (a broken invariant when asked).
    std::function<mupdf::DocumentHandle()> open_embedded_image;
};

class DocumentLoader {
public:
    // One run. `gui`: the primary window's GUI context in a frame, or null (no window is drawn and
    // the prompt and error states wait).
    std::optional<LoadToStart> run(std::optional<LoadDocument> request, ImGuiContext* gui, Instant now,
                                   const LoaderInputs& inputs);

    const LoadState& state() const { return state_; }
    // The buttons drawn in the last run, by label ("Cancel", "OK", "Close", "Show password"), and
    // the password field ("Password field").
    const std::map<std::string, ImRect>& buttons() const { return buttons_; }

private:
    void take_request(LoadDocument request, Instant now, const LoaderInputs& inputs,
                      std::optional<LoadToStart>& opened);
    void set_state(LoadState next);
    void record_open_error(mupdf::BindingError error);
    std::optional<LoadToStart> finish(std::filesystem::path path, mupdf::DocumentHandle document,
                                      const LoaderInputs& inputs);

    LoadState state_ = load_state::Idle{};
    ImGuiContext* prompted_in_ = nullptr;  // where the prompt's field was drawn
    std::map<std::string, ImRect> buttons_;
};

// Zeroes the text copies the toolkit keeps of the text field it edits or last edited (keeping
// their allocations, now empty) and makes no field active.
void wipe_text_field_copies(ImGuiContext& context);

}  // namespace qx::core::loading
