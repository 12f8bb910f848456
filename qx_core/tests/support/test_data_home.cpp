#include "app_support.hpp"

#include <cstdlib>

namespace qx::core::testing {
namespace {

// Set while the test binary starts, before any test asks for a data path; removed at exit.
struct DataHome {
    std::filesystem::path path;
    DataHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-app-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
const DataHome DATA_HOME;

}  // namespace

const std::filesystem::path& test_data_home() { return DATA_HOME.path; }

}  // namespace qx::core::testing
