// Guarded library calls: failures come back as records in the error slot, never as jumps.
#include "corpus_file.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/errors.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qx::mupdf {
namespace {

// Exercises calls that report failure through an error slot, checking results on success, on
// failure and on an aborted run. The first three tests use the thread's own context, two of them
// with a document that a small holder opens and drops around the test. The last builds contexts on
// a counting allocator, whose static counters are shared by its callbacks and the test loop; the
// loop raises the budget until creation succeeds. Success leaves a slot as it was, so a slot must
// be null beforehand if null is to mean success.
struct OpenDocument {
    fz_document* document;
    OpenDocument()
    {
        ErrorRecord* error = nullptr;
        document = guarded_document_open(thread_context(), corpus_file("tiger.pdf").c_str(), &error);
        EXPECT_EQ(error, nullptr);
    }
    ~OpenDocument() { fz_drop_document(thread_context(), document); }
};

TEST(GuardedCalls, SlotIsWrittenOnlyOnFailure)
{
    fz_context* ctx = thread_context();
    OpenDocument open;
    // A made-up address that is compared and never dereferenced: any write to the slot, even of
    // null, would show as a change.
    auto* stale = reinterpret_cast<ErrorRecord*>(0x1234);
    ErrorRecord* error = stale;
    EXPECT_EQ(guarded_chapter_page_count(ctx, open.document, 0, &error), 1);
    EXPECT_EQ(error, stale);

    error = nullptr;
    // Page indices start at 0 and the document has one page, so index 1 is the first out of range;
    // the message counts from 1 and says 2.
    EXPECT_EQ(guarded_page_at(ctx, open.document, 1, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error_from_record(error), (MuPdfError{FZ_ERROR_GENERIC, "Page not found: 2"}));

    // Building on a packed path fails with the library's text.
    std::vector<std::uint8_t> flat(16);
    fz_path* empty = guarded_path_new(ctx, &error);
    path_pack_flat(ctx, flat.data(), flat.size(), empty);
    // The slot still holds the pointer handled above; without this reset the check below would
    // pass even if the call reported nothing.
    error = nullptr;
    guarded_path_lineto(ctx, reinterpret_cast<fz_path*>(flat.data()), 1, 1, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error_from_record(error).message, "Cannot modify a packed path");
    fz_drop_path(ctx, empty);
}

TEST(GuardedCalls, OpenFromMemoryWithoutTypeGivesNothing)
{
    fz_context* ctx = thread_context();
    fz_buffer* buffer = fz_new_buffer(ctx, 16);
    ErrorRecord* error = nullptr;
    EXPECT_EQ(guarded_document_open_memory(ctx, buffer, nullptr, &error), nullptr);
    EXPECT_EQ(error, nullptr);

    // A failed open still releases its stream: the buffer is ours alone again.
    EXPECT_EQ(guarded_document_open_memory(ctx, buffer, "application/pdf", &error), nullptr);
    ASSERT_NE(error, nullptr);
    error_from_record(error);
    EXPECT_EQ(buffer->refs, 1);
    fz_drop_buffer(ctx, buffer);
}

TEST(GuardedCalls, AbortedPageRunReturnsWithoutRecord)
{
    fz_context* ctx = thread_context();
    OpenDocument open;
    ErrorRecord* error = nullptr;
    fz_page* page = guarded_page_at(ctx, open.document, 0, &error);
    fz_cookie* cookie = guarded_cookie_new(ctx, &error);
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(cookie->abort, 0);
    cookie->abort = 1;
    fz_device* device = fz_new_device_of_size(ctx, sizeof(fz_device));  // draws nothing
    guarded_page_run(ctx, page, device, &fz_identity, cookie, &error);
    EXPECT_EQ(error, nullptr);
    fz_close_device(ctx, device);
    fz_drop_device(ctx, device);
    fz_free(ctx, cookie);
    fz_drop_page(ctx, page);
}

// An allocator that refuses every request after a budget, and counts blocks still allocated.
struct FailingAllocator {
    static inline std::atomic<int> budget{0};
    static inline std::atomic<int> live{0};
    static void* malloc(void* user, std::size_t size)
    {
        // With a budget of 2 the first two requests pass and the third sees 0 and is refused, as
        // is each one after it.
        if (budget-- <= 0)
            return nullptr;
        void* block = library_malloc(user, size);
        live += block != nullptr;
        return block;
    }
    static void* realloc(void* user, void* block, std::size_t size)
    {
        // A null block is a fresh allocation, so malloc counts it; resizing an existing block
        // spends budget but leaves the live count alone.
        if (!block)
            return malloc(user, size);
        return budget-- <= 0 ? nullptr : library_realloc(user, block, size);
    }
    static void free(void* user, void* block)
    {
        live -= block != nullptr;
        library_free(user, block);
    }
};

TEST(GuardedCalls, CreateContextReleasesAHalfMadeContext)
{
    MessageSinks sinks;
    const fz_alloc_context alloc{nullptr, FailingAllocator::malloc, FailingAllocator::realloc,
                                 FailingAllocator::free};
    const fz_locks_context locks{&sinks.locks, library_lock, library_unlock};
    int failures = 0;
    // Creation fails at budgets 0, 1, 2 and so on until one suffices, so failures ends equal to
    // that first sufficient budget.
    for (int budget = 0; budget < 400; ++budget) {
        FailingAllocator::budget = budget;
        FailingAllocator::live = 0;
        testing::internal::CaptureStderr();  // the library reports a failed start-up itself
        fz_context* ctx = create_context(&alloc, &locks);
        testing::internal::GetCapturedStderr();
        if (!ctx) {
            ++failures;
            EXPECT_EQ(FailingAllocator::live, 0) << "with " << budget << " allocations";
            continue;
        }
        fz_drop_context(ctx);
        EXPECT_EQ(FailingAllocator::live, 0);
        break;
    }
    EXPECT_GT(failures, 10) << "handler registration failed part-way at least once";
    EXPECT_LT(failures, 400) << "a context was made once allocations sufficed";
}

}  // namespace
}  // namespace qx::mupdf
