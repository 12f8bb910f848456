#pragma once
// The hand-made PDFs that show known rendering faults, kept beside these tests.

#include <filesystem>

namespace qx::core::passes::page_render {

inline std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(QX_SOURCE_DIR) / "qx_core/tests/passes/rendering/data" / name;
}

}  // namespace qx::core::passes::page_render
