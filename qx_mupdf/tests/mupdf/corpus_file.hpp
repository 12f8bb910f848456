#pragma once
// Paths of the shared corpus (QX_SHARED_DIR/corpus, whose folder the build checks when it is
// configured). A file missing from it stops the test that asks for it with a message naming the
// file, where reading it blindly would crash or test nothing.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace qx::mupdf {

inline std::string corpus_file(const std::string& name)
{
    std::string path = QX_SHARED_DIR "/corpus/" + name;
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("corpus file " + path + " is missing (QX_SHARED_DIR is " QX_SHARED_DIR ")");
    return path;
}

}  // namespace qx::mupdf
