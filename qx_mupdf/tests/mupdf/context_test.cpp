// Library contexts: one global context, one clone per thread, the allocator and the locks, and a
// library that never writes to the terminal.
#include "corpus_file.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace qx::mupdf {
namespace {

TEST(Context, EveryThreadGetsItsOwnCloneOnItsFirstCall)
{
    // In a fresh process (ctest runs each test alone) the threads race to create the global
    // context.
    constexpr int THREADS = 4;
    const std::string minimal = corpus_file("minimal-document.pdf");
    std::barrier start(THREADS);
    std::vector<fz_context*> contexts(THREADS);
    std::vector<fz_context*> again(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            contexts[t] = thread_context();
            again[t] = thread_context();
            start.arrive_and_wait();  // every clone is alive at once
            // Clones share the library's stores: a document opened here works on every thread.
            EXPECT_TRUE(open_document(minimal));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_NE(contexts[t], nullptr);
        EXPECT_EQ(again[t], contexts[t]) << "a thread keeps its clone";
        for (int u = 0; u < t; ++u)
            EXPECT_NE(contexts[t], contexts[u]);
    }
}

TEST(Context, DocumentsMoveBetweenThreads)
{
    auto document = open_document(corpus_file("pdflatex-4-pages.pdf"));
    ASSERT_TRUE(document);
    std::thread([copy = *document] {
        // Another thread, another clone; the last release happens here or on the main thread.
        EXPECT_EQ(page_count(copy), 4);
        EXPECT_TRUE(load_page(copy, 3));
    }).join();
}

TEST(Context, LibraryWritesNothingToTheTerminal)
{
    std::ifstream in(corpus_file("tiger.pdf"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    bytes.resize(bytes.size() * 2 / 3);  // no xref, cut mid-stream: warnings and repair
    bytes.replace(bytes.size() / 2, 40, std::string(40, '\xF3'));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (auto document = open_document_from_memory(std::as_bytes(std::span(bytes)), "application/pdf")) {
        if (auto page = load_page(*document, 0)) {
            fz_context* ctx = thread_context();
            fz_device* device = fz_new_device_of_size(ctx, sizeof(fz_device));
            ErrorRecord* error = nullptr;
            guarded_page_run(ctx, page->get(), device, &fz_identity, nullptr, &error);
            if (error)
                error_from_record(error);
            fz_close_device(ctx, device);
            fz_drop_device(ctx, device);
        }
    }
    (void)open_document("/nonexistent/file.pdf");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Context, AllocatorHeaderAndFailedGrowth)
{
    auto* block = static_cast<unsigned char*>(library_malloc(nullptr, 100));
    ASSERT_NE(block, nullptr);
    std::uint64_t header[2];
    std::memcpy(header, block - 16, sizeof header);
    EXPECT_EQ(header[0], 8u);
    EXPECT_EQ(header[1], 116u);
    std::memset(block, 0x5A, 100);

    EXPECT_EQ(library_realloc(nullptr, block, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(library_malloc(nullptr, SIZE_MAX - 8), nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0x5A) << "the old block stays intact";

    block = static_cast<unsigned char*>(library_realloc(nullptr, block, 1000));
    ASSERT_NE(block, nullptr);
    std::memcpy(header, block - 16, sizeof header);
    EXPECT_EQ(header[1], 1016u);
    EXPECT_EQ(block[99], 0x5A);
    library_free(nullptr, block);
    library_free(nullptr, nullptr);
}

TEST(ContextDeathTest, LockIndexOutOfRangeIsABrokenInvariant)
{
    MessageSinks sinks;
    EXPECT_EXIT(library_lock(&sinks.locks, 3), testing::ExitedWithCode(101),
                "library lock index 3 out of range");
}

}  // namespace
}  // namespace qx::mupdf
