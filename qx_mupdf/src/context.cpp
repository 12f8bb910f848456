/*
 * Supplies the context that the binding calls MuPDF with. The first thread_context call in the
 * process builds one global context, wired to the allocator, lock and message callbacks defined
 * here; each calling thread then gets its own clone, kept in a thread-local slot. The clones share
 * the locks and message receivers in MessageSinks, so that block must outlive them and is deleted
 * only when creating the context fails.
 */
#include "qx_mupdf/context.hpp"

#include "qx_base/panic.hpp"
#include "qx_mupdf/guarded_calls.h"
#include "system_fonts.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qx::mupdf {
namespace {

constexpr std::size_t HEADER_SIZE = 16;
constexpr std::uint64_t HEADER_ALIGNMENT = 8;
// The same limit that library_realloc derives from a stored alignment of 8.
constexpr std::uint64_t MAX_TOTAL = (std::uint64_t{1} << 63) - 8;
constexpr int SPINS_BEFORE_PARKING = 64;

// Sits directly in front of each block handed to the library, so that library_realloc can read the
// alignment back.
struct AllocationHeader {
    std::uint64_t alignment;
    std::uint64_t total;
};
static_assert(sizeof(AllocationHeader) == HEADER_SIZE);

// Returns the address 16 bytes past the real start. library_realloc and library_free step back by
// the same amount, so a pointer from plain malloc must not reach them.
void* finish_block(void* block, std::uint64_t alignment, std::uint64_t total)
{
    AllocationHeader header{alignment, total};
    std::memcpy(block, &header, sizeof header);
    return static_cast<std::byte*>(block) + HEADER_SIZE;
}

std::once_flag global_once;
GlobalLibraryContext* global = nullptr;

// The thread's clone, released at thread exit.
struct ThreadSlot {
    fz_context* context = nullptr;
    ~ThreadSlot()
    {
        if (context)
            fz_drop_context(context);
    }
};
thread_local ThreadSlot thread_slot;

// user is the locks array that create_global_context registered with the library.
ByteLock& lock_at(void* user, int index)
{
    QX_ASSERT(index >= 0 && index < FZ_LOCK_MAX, "library lock index {} out of range (three locks)",
              index);
    return (*static_cast<std::array<ByteLock, FZ_LOCK_MAX>*>(user))[static_cast<std::size_t>(index)];
}

}  // namespace

void ByteLock::lock() noexcept
{
    for (int spin = 0;; ++spin) {
        // Reset on each round, because a failed exchange overwrites expected with the value it
        // found.
        std::uint8_t expected = FREE;
        if (state_.compare_exchange_weak(expected, LOCKED, std::memory_order_acquire))
            return;
        // Rounds 0 to 63 only retry; from round 64 on the thread sleeps. The wait returns at once
        // if the state is no longer LOCKED, so an unlock just before it is not missed.
        if (spin >= SPINS_BEFORE_PARKING)
            state_.wait(LOCKED, std::memory_order_relaxed);
    }
}

void ByteLock::unlock() noexcept
{
    state_.store(FREE, std::memory_order_release);
    state_.notify_one();
}

GlobalLibraryContext* create_global_context()
{
    auto* sinks = new MessageSinks{};
    const fz_alloc_context alloc{nullptr, library_malloc, library_realloc, library_free};
    const fz_locks_context locks{&sinks->locks, library_lock, library_unlock};
    fz_context* context = create_context(&alloc, &locks);
    if (!context) {
        delete sinks;
        QX_PANIC("Failed to create the global MuPDF context");
    }
    fz_set_error_callback(context, forward_library_message, &sinks->error_receiver);
    fz_set_warning_callback(context, forward_library_message, &sinks->warning_receiver);
    install_system_font_loaders(context);
    return new GlobalLibraryContext{{}, sinks, context};
}

fz_context* thread_context()
{
    if (thread_slot.context)
        return thread_slot.context;
    std::call_once(global_once, [] { global = create_global_context(); });
    // All threads clone the same global context, so cloning is done one thread at a time.
    global->lock.lock();
    fz_context* clone = fz_clone_context(global->context);
    global->lock.unlock();
    if (!clone)
        QX_PANIC("Failed to clone the global MuPDF context");
    thread_slot.context = clone;
    return clone;
}

}  // namespace qx::mupdf

using qx::mupdf::AllocationHeader;
using qx::mupdf::HEADER_ALIGNMENT;
using qx::mupdf::HEADER_SIZE;
using qx::mupdf::MAX_TOTAL;

extern "C" void* library_malloc(void*, std::size_t size) noexcept
{
    // Checked before the addition below, which could otherwise wrap to a small total.
    if (size > MAX_TOTAL - HEADER_SIZE)
        return nullptr;
    const std::uint64_t total = size + HEADER_SIZE;
    void* block = std::malloc(total);
    if (!block)
        return nullptr;
    return qx::mupdf::finish_block(block, HEADER_ALIGNMENT, total);
}

extern "C" void* library_realloc(void* user, void* block, std::size_t size) noexcept
{
    if (!block)
        return library_malloc(user, size);
    std::byte* start = static_cast<std::byte*>(block) - HEADER_SIZE;
    AllocationHeader header;
    std::memcpy(&header, start, sizeof header);
    const std::uint64_t alignment = header.alignment;
    // Only a power of two is accepted. As with realloc, a null return leaves the old block valid
    // and still owned by the caller.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    const std::uint64_t limit = (std::uint64_t{1} << 63) - alignment;
    if (size > limit - HEADER_SIZE)
        return nullptr;
    const std::uint64_t total = size + HEADER_SIZE;
    void* resized = std::realloc(start, total);
    if (!resized)
        return nullptr;
    return qx::mupdf::finish_block(resized, alignment, total);
}

extern "C" void library_free(void*, void* block) noexcept
{
    if (block)
        std::free(static_cast<std::byte*>(block) - HEADER_SIZE);
}

extern "C" void library_lock(void* user, int index) noexcept
{
    qx::mupdf::lock_at(user, index).lock();
}

extern "C" void library_unlock(void* user, int index) noexcept
{
    qx::mupdf::lock_at(user, index).unlock();
}

extern "C" void forward_library_message(void* slot, const char* message) noexcept
{
    const auto receiver = static_cast<std::atomic<qx::mupdf::MessageReceiver>*>(slot)->load();
    // The length includes the closing nul: "ab" is passed with 3.
    if (receiver)
        receiver(message, std::strlen(message) + 1);
}
