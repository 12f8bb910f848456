#pragma once
// Library contexts: one process-wide context, created on first use with the binding's allocator,
// its three locks and its message sinks, and one clone of it per thread. Every library call of the
// program, guarded or direct, is made with thread_context() of the calling thread; a context never
// moves to another thread.
//
//   fz_context* ctx = qx::mupdf::thread_context();   // never null
//   ErrorRecord* error = nullptr;
//   fz_page* page = guarded_page_at(ctx, document, 0, &error);

#include <mupdf/fitz.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qx::mupdf {

// A one-byte lock: compare-exchange from free to locked, a short spin, then the thread parks until
// the holder unlocks. Shared between threads by design (the library's locks).
class ByteLock {
public:
    void lock() noexcept;
    void unlock() noexcept;

private:
    static constexpr std::uint8_t FREE = 0;
    static constexpr std::uint8_t LOCKED = 1;
    std::atomic<std::uint8_t> state_{FREE};
};
static_assert(sizeof(ByteLock) == 1);

// Receives a library message: its address and its length counting the terminating NUL.
using MessageReceiver = void (*)(const char* text, std::size_t length_with_nul);

// The library's message receivers and locks; lives as long as the process and is shared by all
// threads (receivers are read atomically). Both receivers stay empty: the program installs none,
// so library warnings and error messages are discarded.
struct MessageSinks {
    std::atomic<MessageReceiver> error_receiver{nullptr};
    std::atomic<MessageReceiver> warning_receiver{nullptr};
    // By the library's lock index: 0 allocation, 1 FreeType, 2 glyph cache.
    std::array<ByteLock, FZ_LOCK_MAX> locks{};
};

// The context every thread clones. Created once, never released while the process runs.
struct GlobalLibraryContext {
    ByteLock lock;         // held while a thread clones the context
    MessageSinks* sinks;   // owned
    fz_context* context;
};

// The calling thread's library context: its own clone of the global context, made on the thread's
// first call and released when the thread exits. Panics with "Failed to create the global MuPDF
// context" or "Failed to clone the global MuPDF context" when the library cannot make them.
fz_context* thread_context();

// Builds the global context; run exactly once, by the first thread_context() of the process.
GlobalLibraryContext* create_global_context();

}  // namespace qx::mupdf

// Callbacks handed to the library (C linkage, never throw).
extern "C" {
// Allocation over the C heap; every block starts with a 16-byte header (alignment 8, total size
// including the header) and the library sees the address 16 bytes further on.
void* library_malloc(void* user, std::size_t size) noexcept;
// A null block is allocated; on failure returns null and leaves the old block valid.
void* library_realloc(void* user, void* block, std::size_t size) noexcept;
void library_free(void* user, void* block) noexcept;
// user: the address of MessageSinks::locks. An index above 2 is a broken invariant.
void library_lock(void* user, int index) noexcept;
void library_unlock(void* user, int index) noexcept;
// slot: the address of one receiver of MessageSinks.
void forward_library_message(void* slot, const char* message) noexcept;
}
