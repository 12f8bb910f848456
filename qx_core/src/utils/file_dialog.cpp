/*
 * Runs a file dialog as a child process and carries its answer back to a polling caller. Opening
 * starts a thread that spawns the program, reads its output to the end and sends one answer
 * through a channel; polling takes that answer and frees the slot. The slot's mutex guards the
 * receiver and the threads, while a separate one guards the child's process id, which the dialog's
 * thread and the destructor share.
 */
#include "utils/file_dialog.hpp"

#include "log/log_facility.hpp"
#include "qx_base/panic.hpp"
#include "qx_base/utf8.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace qx::core::utils {

std::vector<FileDialogFilter> document_filters() {
    return {{"Documents & Images", {"pdf", "png", "jpg", "jpeg", "bmp", "tiff"}}, {"All files", {"*"}}};
}

// The first element is only a default: open_file_dialog replaces it with the slot's program.
std::vector<std::string> zenity_arguments(const FileDialogRequest& request) {
    std::vector<std::string> arguments{"zenity", "--file-selection"};
    if (request.save) {
        arguments.emplace_back("--save");
        arguments.emplace_back("--confirm-overwrite");
        arguments.push_back("--filename=" + request.proposed_name);
    }
    for (const FileDialogFilter& filter : request.filters) {
        std::string patterns;
        for (const std::string& extension : filter.extensions) {
            if (extension == "*") {
                patterns += " *";
                continue;
            }
            std::string upper = extension;
            std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            // "pdf" adds " *.pdf *.PDF"; an extension without lower-case letters, such as "7",
            // adds a single pattern.
            patterns += " *." + extension;
            if (upper != extension) patterns += " *." + upper;
        }
        arguments.push_back("--file-filter=" + filter.name + " |" + patterns);
    }
    return arguments;
}

std::string proposed_screenshot_name(const std::optional<std::filesystem::path>& document) {
    if (!document || !document->has_filename()) return "Screenshot";
    const std::filesystem::path name = document->filename();
    // stem() drops the last extension and keeps ".hidden" and ".." whole; the name is text for
    // the dialog, bytes that are not UTF-8 becoming U+FFFD.
    return base::to_lossy_utf8(name.stem().native());
}

// Blocks until the child exits. `on_started` runs on the calling thread: once with 0 when nothing
// could be started, otherwise with the id and later with 0 again, before the id is released.
FileDialogAnswer run_dialog_program(const std::vector<std::string>& arguments,
                                    const std::function<void(pid_t)>& on_started) {
    const auto& logger = log::logger(FILE_DIALOG_TARGET);
    int pipe_ends[2];
    // Close-on-exec keeps both ends out of other children. The duplicate made on the child's
    // standard output does not inherit the flag, so it stays open.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        logger->warn("Failed to open the file dialog: {}", std::strerror(errno));
        on_started(0);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or the read loop below would never see the end of the
    // output.
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        logger->warn("Failed to open the file dialog ({}): {}", arguments[0], std::strerror(spawned));
        on_started(0);
        return std::nullopt;
    }
    // Reported before reading, since the read lasts as long as the dialog is open and the slot
    // must be able to end it meanwhile.
    on_started(pid);
    std::string output;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
        if (got > 0) {
            output.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_ends[0]);
    // Wait without reaping, so that the slot never signals a recycled process id.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    on_started(0);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Status 1 is zenity's ordinary cancel, so it gives no warning; other failures and deaths by
    // signal do.
    if (!exited_ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 1)) {
        logger->warn("The file dialog ({}) failed with status {}", arguments[0], status);
    }
    // Without a newline find gives npos and the whole output is taken.
    const std::string line = output.substr(0, output.find('\n'));
    if (!exited_ok || line.empty()) return std::nullopt;
    return std::filesystem::path(line);
}

FileDialogSlot::FileDialogSlot(std::function<void()> wake, std::string program)
    : wake_(std::move(wake)), program_(std::move(program)) {}

FileDialogSlot::~FileDialogSlot() {
    {
        std::lock_guard lock(child_->mutex);
        child_->quitting = true;
        // A child not yet started has id 0 here; its thread then sees `quitting` when it reports
        // the id, and ends it. The child's lock must be released before the join, because the
        // thread takes it once more on exit.
        if (child_->pid != 0) kill(child_->pid, SIGTERM);
    }
    std::lock_guard lock(mutex_);
    for (std::thread& thread : threads_) thread.join();
}

bool open_file_dialog(FileDialogSlot& slot, const FileDialogRequest& request) {
    std::lock_guard lock(slot.mutex_);
    // The receiver stays until a poll takes the answer, so a finished dialog that has not been
    // polled still blocks a new one.
    if (slot.receiver_) return false;
    // The slot is empty, so every earlier dialog has answered and its thread is ending.
    for (std::thread& thread : slot.threads_) thread.join();
    slot.threads_.clear();
    std::vector<std::string> arguments = zenity_arguments(request);
    arguments[0] = slot.program_;
    auto [sender, receiver] = engine::make_channel<FileDialogAnswer>();
    slot.receiver_.emplace(std::move(receiver));
    // The thread owns copies and a share of the child record, and does not refer to the slot
    // itself.
    slot.threads_.emplace_back([arguments = std::move(arguments), sender = std::move(sender), wake = slot.wake_,
                                child = slot.child_]() mutable {
        FileDialogAnswer answer = run_dialog_program(arguments, [&child](pid_t pid) {
            std::lock_guard child_lock(child->mutex);
            child->pid = pid;
            if (pid != 0 && child->quitting) kill(pid, SIGTERM);
        });
        (void)sender.send(std::move(answer));
        // Woken after the send, so that a poll it causes finds the answer.
        if (wake) wake();
    });
    return true;
}

FileDialogPoll poll_file_dialog(FileDialogSlot& slot) {
    std::lock_guard lock(slot.mutex_);
    if (!slot.receiver_) return FileDialogNone{};
    auto answer = slot.receiver_->try_recv();
    if (!answer) {
        QX_ASSERT(answer.error() == engine::RecvError::Empty,
                  "The file dialog should always send a value before closing the channel");
        return FileDialogPending{};
    }
    slot.receiver_.reset();
    // Two layers: the outer value says that an answer came, the inner optional whether it holds a
    // path.
    if (!*answer) return FileDialogCancelled{};
    return FileDialogPicked{std::move(**answer)};
}

}  // namespace qx::core::utils
