#pragma once
// The two commands of document loading: LoadDocument (open this path) and PickDocument (show the
// open-document dialog).

#include <filesystem>

namespace qx::core::loading {

struct LoadDocument {
    std::filesystem::path path;  // native, need not be valid Unicode
};

struct PickDocument {};

}  // namespace qx::core::loading
