#pragma once
// Native file dialogs that never block the frame: a dialog runs as a zenity child process, waited
// for by a thread of the slot's own (no pool worker waits on a user), which sends the answer into
// the slot's channel and wakes the event loop. A system polls the slot once per frame.
//
//   FileDialogSlot slot(wake);
//   open_file_dialog(slot, FileDialogRequest::open(document_filters()));
//   ... every frame:
//   if (auto* picked = std::get_if<FileDialogPicked>(&poll_file_dialog(slot))) load(picked->path);
//
// zenity is started with posix_spawnp and an argument list, never through a shell, so any file
// or filter name reaches it as one argument. A missing or failing zenity is a warning and the
// answer Cancelled. Destroying the slot ends a dialog still open and joins its thread.

#include "qx_engine/channel.hpp"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace qx::core::utils {

inline constexpr std::string_view FILE_DIALOG_TARGET = "qx_core::utils::file_dialog";

struct FileDialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

struct FileDialogRequest {
    bool save = false;
    std::vector<FileDialogFilter> filters;
    std::string proposed_name;  // the save dialog's file name

    static FileDialogRequest open(std::vector<FileDialogFilter> filters) { return {false, std::move(filters), {}}; }
    static FileDialogRequest save_as(std::vector<FileDialogFilter> filters, std::string name) {
        return {true, std::move(filters), std::move(name)};
    }
};

// The open-document dialog's filters: "Documents & Images" (pdf png jpg jpeg bmp tiff), "All files".
std::vector<FileDialogFilter> document_filters();

// zenity's argument list for a request, the program name first. Each extension is matched in
// lower and upper case (names are case-sensitive); saving confirms an overwrite.
std::vector<std::string> zenity_arguments(const FileDialogRequest& request);

// The save dialog's proposed name for a document: its file name without the last extension (a
// leading dot does not start one: ".hidden" stays); "Screenshot" when there is no file name.
std::string proposed_screenshot_name(const std::optional<std::filesystem::path>& document);

using FileDialogAnswer = std::optional<std::filesystem::path>;  // none: closed without a choice

struct FileDialogNone {};
struct FileDialogPending {};
struct FileDialogCancelled {};
struct FileDialogPicked {
    std::filesystem::path path;
};
using FileDialogPoll = std::variant<FileDialogNone, FileDialogPending, FileDialogCancelled, FileDialogPicked>;

// One place that opens dialogs, with at most one dialog open at a time.
class FileDialogSlot {
public:
    // `wake` runs on the dialog's thread after every answer (the event-loop wake-up).
    explicit FileDialogSlot(std::function<void()> wake, std::string program = "zenity");
    ~FileDialogSlot();
    FileDialogSlot(const FileDialogSlot&) = delete;
    FileDialogSlot& operator=(const FileDialogSlot&) = delete;

private:
    friend bool open_file_dialog(FileDialogSlot& slot, const FileDialogRequest& request);
    friend FileDialogPoll poll_file_dialog(FileDialogSlot& slot);

    // The running child, shared with the dialog's thread so the slot can end it.
    struct Child {
        std::mutex mutex;
        pid_t pid = 0;  // guarded by mutex; 0 once the child has exited (not yet reaped)
        bool quitting = false;
    };

    std::function<void()> wake_;
    std::string program_;
    std::mutex mutex_;
    std::optional<engine::Receiver<FileDialogAnswer>> receiver_;  // guarded by mutex_
    std::shared_ptr<Child> child_ = std::make_shared<Child>();
    std::vector<std::thread> threads_;  // guarded by mutex_; finished ones are joined on the next open
};

// Starts a dialog unless one is open in the slot; true when it started one.
bool open_file_dialog(FileDialogSlot& slot, const FileDialogRequest& request);

// The slot's state without waiting. Picked and Cancelled empty the slot.
FileDialogPoll poll_file_dialog(FileDialogSlot& slot);

// Runs `arguments` (program first, found on PATH) and waits: the first line of its output when it
// exits with 0 and printed a path, else none. `on_started` receives the child's id (or 0 when it
// could not start) before the wait.
FileDialogAnswer run_dialog_program(const std::vector<std::string>& arguments,
                                    const std::function<void(pid_t)>& on_started);

}  // namespace qx::core::utils
