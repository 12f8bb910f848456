#pragma once
// Tasks: units of work for the task pools, their priorities and their handles.
//
//   Task<int> t = pool.spawn([] { return 6 * 7; });
//   std::expected<int, TaskFailure> r = t.wait();   // runs it here when no worker started it
//   pool.spawn_with_priority(-128, [v = std::move(big)] {}).detach();  // runs unobserved
//
// Dropping a handle that was not detached cancels the task: if no worker has started it, it
// never runs (its body, with what it captured, is released at once on the dropping thread); a
// task already running runs to its end and its result is dropped.
// A task that panics (or throws) is reported through the panic hook and ends with a failure;
// its worker carries on.

#include "qx_base/panic.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qx::engine {

// ---- priorities --------------------------------------------------------------------------------

enum class TaskPriorityKind : std::uint64_t {
    ByPriority = 0,  // value: signed priority, larger runs first
    ByPage = 1,      // value: page key, nearest to the focus page runs first
    WhenIdle = 2,    // value: signed priority, larger first; taken only when no other task waits
};

inline constexpr std::uint64_t PAGE_KEY_FLIP = std::uint64_t{1} << 63;

// Page key of a page index: the index with its top bit flipped, read as signed, so that page
// order is signed order.
constexpr std::int64_t page_key(std::uint64_t page) { return static_cast<std::int64_t>(page ^ PAGE_KEY_FLIP); }
constexpr std::uint64_t page_of_key(std::int64_t key) { return static_cast<std::uint64_t>(key) ^ PAGE_KEY_FLIP; }

struct TaskPriority {
    TaskPriorityKind kind = TaskPriorityKind::ByPriority;
    std::int64_t value = 0;  // priority, or page key

    static constexpr TaskPriority by_priority(std::int64_t priority) { return {TaskPriorityKind::ByPriority, priority}; }
    static constexpr TaskPriority by_page(std::uint64_t page) { return {TaskPriorityKind::ByPage, page_key(page)}; }
    static constexpr TaskPriority when_idle(std::int64_t priority) { return {TaskPriorityKind::WhenIdle, priority}; }
    friend bool operator==(const TaskPriority&, const TaskPriority&) = default;
};

inline constexpr std::int64_t FRAMEWORK_TASK_PRIORITY = 0;  // the framework's own tasks

// ---- outcome -----------------------------------------------------------------------------------

struct TaskFailure {
    enum class Kind {
        Panicked,   // the body panicked or threw (already reported through the panic hook)
        Cancelled,  // the pool shut down before the task ran
    };
    Kind kind;
    std::string message;
};

// ---- records (shared between the handle and the executor's queues) -----------------------------

class TaskRecord {
public:
    enum class State : std::uint32_t { Queued, Running, Finished, Cancelled };

    explicit TaskRecord(std::source_location spawned_at) : spawned_at_(spawned_at) {}
    virtual ~TaskRecord() = default;

    bool claim() {  // Queued -> Running; false when someone else took or cancelled it
        auto expected = State::Queued;
        return state_.compare_exchange_strong(expected, State::Running, std::memory_order_acq_rel);
    }
    bool cancel() {  // Queued -> Cancelled, releasing the body; false when it already started
        auto expected = State::Queued;
        if (!state_.compare_exchange_strong(expected, State::Cancelled, std::memory_order_acq_rel)) return false;
        release_body();
        state_.notify_all();
        return true;
    }
    void execute();  // after claim(): runs the body under panic isolation, then Finished
    [[nodiscard]] State state() const { return state_.load(std::memory_order_acquire); }
    void wait_done() const {  // until Finished or Cancelled
        for (auto s = state(); s == State::Queued || s == State::Running; s = state()) state_.wait(s);
    }
    [[nodiscard]] std::source_location spawned_at() const { return spawned_at_; }

protected:
    virtual void invoke() = 0;        // run the body and store its value
    virtual void release_body() = 0;  // drop the body unrun
    virtual void store_failure(TaskFailure failure) = 0;

private:
    std::atomic<State> state_{State::Queued};
    std::source_location spawned_at_;
};

template <class T>
class TypedTaskRecord final : public TaskRecord {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    TypedTaskRecord(std::move_only_function<T()> body, std::source_location at)
        : TaskRecord(at), body_(std::move(body)) {}

    std::expected<T, TaskFailure> take_outcome() {  // after wait_done()
        if (state() == State::Cancelled) {
            return std::unexpected(TaskFailure{TaskFailure::Kind::Cancelled, "task cancelled"});
        }
        if (failure_) return std::unexpected(std::move(*failure_));
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(*value_);
        }
    }

private:
    void invoke() override {
        auto body = std::move(body_);  // released here, on the running thread
        if constexpr (std::is_void_v<T>) {
            body();
            value_.emplace();
        } else {
            value_.emplace(body());
        }
    }
    void release_body() override { body_ = nullptr; }
    void store_failure(TaskFailure failure) override { failure_ = std::move(failure); }

    std::move_only_function<T()> body_;
    std::optional<Value> value_;
    std::optional<TaskFailure> failure_;
};

// ---- handle ------------------------------------------------------------------------------------

template <class T>
class [[nodiscard]] Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<TypedTaskRecord<T>> record) : record_(std::move(record)) {}
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            record_ = std::move(other.record_);
        }
        return *this;
    }
    ~Task() { cancel(); }

    void detach() { record_.reset(); }  // let it run unobserved
    void cancel() {                     // same as dropping the handle
        if (record_) record_->cancel();
        record_.reset();
    }
    [[nodiscard]] bool is_finished() const {  // done (or cancelled); wait() will not block
        return record_ && record_->state() != TaskRecord::State::Queued &&
               record_->state() != TaskRecord::State::Running;
    }
    [[nodiscard]] bool valid() const { return record_ != nullptr; }
    // Blocks until the task is done and returns its value. When no worker has started the task,
    // the calling thread runs it itself (so waiting inside a task, or on a pool without threads,
    // cannot starve). Consumes the handle.
    std::expected<T, TaskFailure> wait() {
        QX_ASSERT(record_, "wait on an empty task handle");
        auto record = std::move(record_);
        if (record->claim()) record->execute();
        record->wait_done();
        return record->take_outcome();
    }

private:
    std::shared_ptr<TypedTaskRecord<T>> record_;
};

}  // namespace qx::engine
