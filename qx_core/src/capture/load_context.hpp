#pragma once
// LoadContext: the state one load shares between its load job and the jobs it spawns, held by
// shared reference.

#include "capture/batch_pool.hpp"

#include <mutex>

namespace qx::core::capture {

// Serialises the library calls on one load's document and its pages: a library document is not
// safe for use by two threads at once. The load job holds it around its own calls on the document
// and pages (a page's whole run included); the links job around resolving link URIs.
struct DocumentCallsLock {
    std::mutex mutex;
};

struct LoadContext {
    BatchPool batch_pool;
    DocumentCallsLock document_calls;
};

}  // namespace qx::core::capture
