#pragma once
// The Document's per-frame systems: document_update in Update, run only while the Document
// exists. It registers no resources; the Document is inserted by the first load.

#include "qx_engine/plugin.hpp"

namespace qx::core::document {

struct DocumentPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::document
