#pragma once
// The Document's per-frame systems, run only while the Document exists: document_update in Update
// and document_post_update in PostUpdate, before the asset stores publish their events. It
// registers the three draw lists; the Document is inserted by the first load, the asset stores by
// the mesh, image, storage-buffer and material plugins.

#include "qx_engine/plugin.hpp"

namespace qx::core::document {

struct DocumentPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::document
