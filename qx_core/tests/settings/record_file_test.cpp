// The one load of the record files (settings, window state), shown on a small stand-in record:
// the default is written only where no file is, and every failure is one warning and no record.

#include "settings/record_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qx::core::settings {
namespace {

using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Count {
    int n = 7;
    bool operator==(const Count&) const = default;
};

std::expected<Count, utils::FileError> parse_count(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::unexpected(utils::FileError::deserialization("not a count"));
    }
    return Count{std::stoi(std::string(text))};
}

std::expected<void, utils::FileError> write_count(const std::filesystem::path& path, const Count& count) {
    if (auto created = utils::create_parent_directory(path); !created) {
        return created;
    }
    return transform(utils::replace_file_contents(path, std::to_string(count.n)), [](const utils::FileIdentity&) {});
}

constexpr RecordFile<Count> COUNT_FILE{"Failed to load count", parse_count, write_count};

TEST(RecordFile, ReadsWritesTheDefaultOnlyWhereNoFileIsAndLogsFailures) {
    TempDir temp;
    write_file(temp.path() / "plain", "x");
    struct Case {
        const char* name;
        std::string existing;  // the file's text before the load; empty: no file
        utils::OptionalPath path;
        std::optional<Count> loaded;
        std::string warning;  // empty: none
        std::string after;    // the file's text after the load
    };
    const auto path = temp.path() / "Nimbrel" / "Count.txt";
    const Case cases[]{
        {"missing file", "", path, Count{}, "", "7"},
        {"existing file", "12", path, Count{12}, "", "12"},
        {"bad file", "x", path, std::nullopt,
         " WARN Failed to load count at \"" + path.string() + "\": (Deserialization) not a count", "x"},
        {"first write fails", "", temp.path() / "plain" / "Count.txt", std::nullopt,
         " WARN Failed to load count at \"" + (temp.path() / "plain" / "Count.txt").string() +
             "\": (IO) Not a directory",
         ""},
        {"no path", "", std::nullopt, std::nullopt, " WARN Failed to load count: Could not find path", ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(path.parent_path());
        if (!c.existing.empty()) {
            write_file(path, c.existing);
        }
        LogCapture log({"qx_core::utils::directories"});
        EXPECT_EQ(load_or_create_record(c.path, COUNT_FILE), c.loaded) << c.name;
        EXPECT_EQ(log.lines(), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
            << c.name;
        if (c.path && !c.after.empty()) {
            EXPECT_EQ(read_file(*c.path), c.after) << c.name;
        }
    }
}

}  // namespace
}  // namespace qx::core::settings
