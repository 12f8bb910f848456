#pragma once
// LoadContext: the state one load shares between its load job and the jobs it spawns, held by
// shared reference.

#include "capture/batch_pool.hpp"
#include "page_assets/text_builder.hpp"

#include <cstdint>
#include <mutex>
#include <vector>

namespace qx::core::capture {

// Serialises the library calls on one load's document and its pages: a library document is not
// safe for use by two threads at once. The load job holds it around its own calls on the document
// and pages (a page's whole run included); the links job around resolving link URIs.
struct DocumentCallsLock {
    std::mutex mutex;
};

// The page texts of a load, collected as pages finish: once `target` records are in, the call
// that added the last takes them all and builds the document text. Guarded by `mutex`.
struct PageTextAccumulator {
    std::mutex mutex;
    std::vector<page_assets::TextSpan> texts;  // key: page index
    std::uint64_t target = 0;                  // pages whose text will arrive; 0 once taken
};

struct LoadContext {
    BatchPool batch_pool;
    DocumentCallsLock document_calls;
    PageTextAccumulator page_text;
};

}  // namespace qx::core::capture
