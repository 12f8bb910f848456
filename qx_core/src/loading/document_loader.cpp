/*
 * Turns a request for a path into an open document, one step per frame, and draws the windows that
 * go with it. take_request starts a detached open task and keeps its receiver in the state; later
 * runs poll that receiver and move on to a password prompt, an error window or a finished load.
 * The state is tested afresh after the poll, so an outcome and the window it leads to fall in the
 * same run. State changes go through set_state, which clears the typed password from the GUI when
 * a prompt ends. The drawing helpers only report clicks, and run decides what those clicks do.
 */
#include "loading/document_loader.hpp"

#include "log/log_facility.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/text.hpp"
#include "qx_mupdf/context.hpp"
#include "settings/recent_file.hpp"

#include <cmath>
#include <cstring>
#include <utility>

namespace qx::core::loading {
namespace {

// An open that ends sooner than this shows no loading window at all.
constexpr auto LOADING_WINDOW_DELAY = std::chrono::milliseconds(200);
constexpr char32_t ICON_SHOW = U'\uE222';
constexpr char32_t ICON_HIDE = U'\uE220';
constexpr ImU32 INCORRECT_COLOR = IM_COL32(200, 40, 10, 255);

// Zeroes the whole capacity, not just Size elements, because longer text typed earlier can remain
// beyond the current end. The allocation stays, so Data is still valid afterwards.
template <class T>
void wipe(ImVector<T>& vector) {
    if (vector.Data != nullptr) explicit_bzero(vector.Data, static_cast<std::size_t>(vector.Capacity) * sizeof(T));
    vector.Size = 0;
}

const std::shared_ptr<spdlog::logger>& logger() { return log::logger(LOAD_DOCUMENT_TARGET); }

// A window of `width` centred on the screen, sized to its contents in height.
bool begin_centered_window(const char* title, float width) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5F, 0.5F));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0F), ImGuiCond_Always);
    // The toolkit wants End after Begin whatever Begin returns, so each caller calls End outside
    // the test of this result.
    return ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                            ImGuiWindowFlags_NoSavedSettings);
}

// A button across the window's width.
bool wide_button(const char* label, std::map<std::string, ImRect>& buttons) {
    // The available width is that of the current column inside a table, so the prompt's OK and
    // Cancel each fill half a row.
    const bool clicked = ImGui::Button(label, ImVec2(ImGui::GetContentRegionAvail().x, 0.0F));
    buttons[label] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    return clicked;
}

// Centres one line in the window; color 0 means the style's own text colour. In a window 440 wide,
// text of width 200 starts at x = 120. Text of width 500 would give -30, so the maximum keeps the
// cursor where it was and the line starts at the left edge.
void centered_label(std::string_view text, ImU32 color = 0) {
    const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetWindowWidth() - width) * 0.5F));
    if (color != 0) ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (color != 0) ImGui::PopStyleColor();
}

// "Loading..." with a spinner and "Cancel"; true when cancelled.
bool show_loading_window(std::map<std::string, ImRect>& buttons) {
    bool cancelled = false;
    if (begin_centered_window("Loading...", 100.0F)) {
        const float size = 30.0F;
        ImGui::SetCursorPosX(std::max(0.0F, (ImGui::GetWindowWidth() - size) * 0.5F));
        gui::kit::spinner(size);
        cancelled = wide_button("Cancel", buttons);
    }
    ImGui::End();
    return cancelled;
}

// The "Error" window; true when "Close" was clicked.
bool show_error_window(std::string_view message, std::string_view error, std::map<std::string, ImRect>& buttons) {
    bool closed = false;
    if (begin_centered_window("Error", 400.0F)) {
        // A long reason (a path, a library message) wraps at the window's edge, inside words too.
        ImGui::PushTextWrapPos(0.0F);
        // The text is passed by its two ends and without formatting: a string_view needs no
        // terminating NUL, and a percent sign in a path is printed as it is.
        ImGui::TextUnformatted(message.data(), message.data() + message.size());
        ImGui::TextUnformatted(error.data(), error.data() + error.size());
        ImGui::PopTextWrapPos();
        closed = wide_button("Close", buttons);
    }
    ImGui::End();
    return closed;
}

enum class PromptChoice { None, Confirm, Cancel };

// Draws the prompt and edits its password buffer in place. It returns a choice and leaves the
// state alone, since changing the state here would destroy the prompt that is still being drawn.
PromptChoice show_password_prompt(load_state::PasswordPrompt& prompt, std::map<std::string, ImRect>& buttons) {
    PromptChoice choice = PromptChoice::None;
    if (!begin_centered_window("Password", 440.0F)) {
        ImGui::End();
        return choice;
    }
    // The prompt is modal: while it is up, keys go to it and to none of the program's shortcuts.
    gui::kit::claim_keyboard();
    centered_label("The document you are trying to open is protected by a password.");
    centered_label("Enter the password to view the document:");
    if (prompt.incorrect) centered_label("Incorrect password", INCORRECT_COLOR);

    // The show/hide glyph comes from the icon family: the text font has no such glyph.
    const char32_t icon = prompt.show_password ? ICON_HIDE : ICON_SHOW;
    const std::string face = gui::kit::icon_text(icon);
    const gui::kit::TextRun run{.text = face, .family = gui::kit::icon_family(), .points = gui::kit::STYLE.icon_points};
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button_width = gui::kit::rich_text_size(std::span(&run, 1)).x + style.FramePadding.x * 2.0F;
    // The field takes what the button leaves: with 424 available, a button of 30 and a spacing of
    // 8, it gets 386. The lower bound of 1 matters because the toolkit reads zero and negative
    // widths as other layout requests.
    ImGui::SetNextItemWidth(std::max(1.0F, ImGui::GetContentRegionAvail().x - button_width - style.ItemSpacing.x));
    // The flag is used up by one drawing, so the field doesn't pull the keyboard back every frame.
    // The call applies to the next widget and so has to come before InputText.
    if (std::exchange(prompt.focus_field, false)) ImGui::SetKeyboardFocusHere();
    // With EnterReturnsTrue the field reports Enter and not each edit, so Enter confirms just as
    // OK does. AutoSelectAll lets new typing replace a rejected password when the field is focused
    // again.
    ImGuiInputTextFlags flags =
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_NoUndoRedo | ImGuiInputTextFlags_AutoSelectAll;
    if (!prompt.show_password) flags |= ImGuiInputTextFlags_Password;
    if (ImGui::InputText("##password", prompt.password->data(), PasswordBuffer::CAPACITY, flags)) {
        choice = PromptChoice::Confirm;
    }
    // The item rectangle is that of the last widget drawn, so it is read before the icon button
    // follows.
    buttons["Password field"] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::SameLine();
    const gui::kit::Response shown = gui::kit::icon_button(icon, gui::kit::WidgetId::named("Show password"));
    if (shown.clicked) prompt.show_password = !prompt.show_password;
    buttons["Show password"] = shown.rect;
    ImGui::SetItemTooltip("%s", prompt.show_password ? "Hide password" : "Show password");

    if (ImGui::BeginTable("##choices", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextColumn();
        if (wide_button("OK", buttons)) choice = PromptChoice::Confirm;
        ImGui::TableNextColumn();
        // Tested last, so Cancel wins over an Enter or OK in the same frame.
        if (wide_button("Cancel", buttons)) choice = PromptChoice::Cancel;
        ImGui::EndTable();
    }
    ImGui::End();
    return choice;
}

}  // namespace

// Clears all CAPACITY bytes, not just those up to the NUL. explicit_bzero is used because an
// ordinary memset on memory about to die may be optimised away.
PasswordBuffer::~PasswordBuffer() { explicit_bzero(bytes_.data(), bytes_.size()); }

void wipe_text_field_copies(ImGuiContext& context) {
    ImGuiInputTextState& state = context.InputTextState;
    wipe(state.TextW);
    wipe(state.TextA);
    wipe(state.InitialTextA);
    // The undo history holds characters that were deleted or replaced, so it can contain parts of
    // the password too.
    explicit_bzero(&state.Stb.undostate, sizeof state.Stb.undostate);
    state.CurLenW = 0;
    state.CurLenA = 0;
    state.TextAIsValid = false;
    wipe(context.InputTextDeactivatedState.TextA);
    context.InputTextDeactivatedState.ID = 0;
    // The field is deactivated only after its text is zeroed and its lengths are 0, so anything
    // the toolkit copies on deactivation is already empty. ClearActiveID works on the current
    // context, which is why the given one is made current for the call and the previous one is put
    // back.
    if (state.ID != 0 && context.ActiveId == state.ID) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(&context);
        ImGui::ClearActiveID();
        ImGui::SetCurrentContext(previous);
    }
    state.ID = 0;
}

// Takes the signed turn about z from the quaternion: a turn of 48.2 degrees has v = z = 0.408 and
// w = 0.913, so 2 * atan2(v, w) gives 48.2, and adding 360 before fmod brings negative turns into
// range. Below 1e-8 the axis is undefined and z / v is not computed; the angle is then 0. For the
// zoom, a viewport of 2045 pixels over an area of 72 points at 100 dpi gives 20.45.
bool hidden_pose(const CameraView& view, float screen_dpi) {
    if (!view.viewport_width) return false;
    const auto [x, y, z, w] = view.rotation;
    const float v = std::sqrt(x * x + y * y + z * z);
    const float rotation = v >= 1e-8F ? std::fmod(2.0F * std::atan2(v, w) * 57.29578F * (z / v) + 360.0F, 360.0F)
                                      : std::fmod(360.0F, 360.0F);
    const float zoom = *view.viewport_width / ((view.area_width / 72.0F) * screen_dpi);
    return std::abs(rotation - 48.2F) <= 0.001F && std::abs(zoom - 20.45F) <= 0.001F;
}

std::string window_title(const std::filesystem::path& path, bool embedded_image) {
    if (embedded_image) return "Nimbrel -\u5fc3-";
    const std::string whole = settings::recent_file_from_path(path).path_text;
    if (path.has_filename()) {
        return settings::recent_file_from_path(path.filename()).path_text + " (" + whole + ") - Nimbrel";
    }
    return whole + " - Nimbrel";
}

// The one way to change the state. The GUI's copies of the field are cleared while the old prompt
// still exists; assigning state_ directly would leave them behind. Pointers into the old state
// dangle after this call.
void DocumentLoader::set_state(LoadState next) {
    if (std::holds_alternative<load_state::PasswordPrompt>(state_) && prompted_in_ != nullptr) {
        wipe_text_field_copies(*prompted_in_);
    }
    state_ = std::move(next);  // a prompt's buffer zeroes itself as it goes
}

void DocumentLoader::record_open_error(mupdf::BindingError error) {
    logger()->error("Failed to open document: {}", mupdf::format_binding_error(error));
    set_state(load_state::OpenError{std::move(error)});
}

// Ends the current state and packs the document for loading. Callers move the path and document
// out of the state first, because going to Idle destroys what it held. The recent files gain the
// path here, except for the program's own executable.
std::optional<LoadToStart> DocumentLoader::finish(std::filesystem::path path, mupdf::DocumentHandle document,
                                                  const LoaderInputs& inputs) {
    set_state(load_state::Idle{});
    const bool embedded = inputs.current_exe && settings::same_recent_path(path, *inputs.current_exe);
    if (!embedded) {
        QX_ASSERT(inputs.recent != nullptr, "load_document needs the recent files");
        settings::add_recent_file(*inputs.recent, path);
    }
    // Built before the path is moved into the result.
    std::string title = window_title(path, embedded);
    return LoadToStart{std::move(path), std::move(document), std::move(title), embedded};
}

void DocumentLoader::take_request(LoadDocument request, Instant now, const LoaderInputs& inputs,
                                  std::optional<LoadToStart>& opened) {
    std::filesystem::path& path = request.path;
    // A request for the running executable never starts an open task: it either yields the
    // embedded image at once or becomes an ordinary open error. Even with the effect running, a
    // viewport width is needed.
    if (inputs.current_exe && settings::same_recent_path(path, *inputs.current_exe)) {
        if (inputs.camera.viewport_width && (inputs.camera.effect_running || hidden_pose(inputs.camera, inputs.screen_dpi))) {
            QX_ASSERT(static_cast<bool>(inputs.open_embedded_image), "The embedded image is not built in");
            opened = finish(std::move(path), inputs.open_embedded_image(), inputs);
        } else {
            record_open_error(mupdf::MuPdfError{890442, "Divergent Transform"});
        }
        return;
    }
    auto [sender, receiver] = engine::make_channel<OpenOutcome>();
    // The task gets its own copy of the path, since the original moves into the state below. It is
    // detached, so nothing waits for it.
    engine::AsyncComputeTaskPool::get()
        .spawn([path, sender = std::move(sender), wake = inputs.wake] { open_document_task(path, sender, wake); })
        .detach();
    // Replacing an earlier Opening drops its receiver, so the outcome of a superseded task can no
    // longer be taken.
    set_state(load_state::Opening{std::move(receiver), std::move(path), now});
}

std::optional<LoadToStart> DocumentLoader::run(std::optional<LoadDocument> request, ImGuiContext* gui, Instant now,
                                               const LoaderInputs& inputs) {
    buttons_.clear();
    std::optional<LoadToStart> opened;
    if (request) take_request(std::move(*request), now, inputs, opened);
    if (opened || std::holds_alternative<load_state::Idle>(state_)) return opened;
    // From here on there is no early return, so the caller's context is restored at the end.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    if (gui != nullptr) ImGui::SetCurrentContext(gui);

    if (auto* opening = std::get_if<load_state::Opening>(&state_)) {
        auto outcome = opening->receiver.try_recv();
        if (outcome) {
            // Taken out now because both set_state and finish destroy the Opening that holds it.
            std::filesystem::path path = std::move(opening->path);
            if (auto* error = std::get_if<mupdf::BindingError>(&*outcome)) {
                record_open_error(std::move(*error));
            } else if (auto& document = std::get<OpenedDocument>(*outcome); document.needs_password) {
                set_state(load_state::PasswordPrompt{std::move(path), std::make_unique<PasswordBuffer>(), false, false,
                                                     std::move(document.document)});
            } else {
                opened = finish(std::move(path), std::move(document.document), inputs);
            }
        } else {
            // Empty just means not yet. A channel that closed without an outcome breaks the
            // invariant and panics.
            QX_ASSERT(outcome.error() == engine::RecvError::Empty, "The open task always sends one outcome");
            // The window call stands last because it draws: a run 150 ms after the start draws
            // nothing, one at 216 ms does. Cancelling drops the receiver but doesn't stop the
            // task.
            if (gui != nullptr && now - opening->started >= LOADING_WINDOW_DELAY && show_loading_window(buttons_)) {
                set_state(load_state::Idle{});
            }
        }
    }

    if (auto* prompt = std::get_if<load_state::PasswordPrompt>(&state_); prompt != nullptr && gui != nullptr) {
        // Recorded before drawing, so set_state knows which context holds copies of the typed
        // text.
        prompted_in_ = gui;
        switch (show_password_prompt(*prompt, buttons_)) {
        case PromptChoice::None:
            break;
        case PromptChoice::Cancel:
            set_state(load_state::Idle{});
            break;
        case PromptChoice::Confirm: {
            ErrorRecord* error = nullptr;
            const bool accepted =
                guarded_password_check(mupdf::thread_context(), prompt->document.get(), prompt->password->c_str(), &error) != 0;
            // The error is tested before the result: a failed check ends the prompt, while a plain
            // refusal keeps it open for another try.
            if (error != nullptr) {
                mupdf::BindingError failure = mupdf::error_from_record(error);
                logger()->error("Failed to authenticate document: {}", mupdf::format_binding_error(failure));
                set_state(load_state::DecryptError{std::move(failure)});
            } else if (!accepted) {
                prompt->incorrect = true;
                prompt->focus_field = true;
            } else if (count_chapter_pages(prompt->document).pages == 0) {
                record_open_error(no_pages_error());
            } else {
                std::filesystem::path path = std::move(prompt->path);
                mupdf::DocumentHandle document = std::move(prompt->document);
                opened = finish(std::move(path), std::move(document), inputs);
            }
            break;
        }
        }
    }

    if (gui != nullptr) {
        if (auto* error = std::get_if<load_state::OpenError>(&state_)) {
            if (show_error_window("An error occured while trying to open the document",
                                  mupdf::format_binding_error(error->error), buttons_)) {
                set_state(load_state::Idle{});
            }
        } else if (auto* decrypt = std::get_if<load_state::DecryptError>(&state_)) {
            if (show_error_window("An error occured while trying to decrypt the document",
                                  mupdf::format_binding_error(decrypt->error), buttons_)) {
                set_state(load_state::Idle{});
            }
        }
    }
    if (gui != nullptr) ImGui::SetCurrentContext(previous);
    return opened;
}

}  // namespace qx::core::loading
