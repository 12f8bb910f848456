// A settings file that cannot be read survives the first Save as a backup beside it, and the
// settings panel and the log say so.
#include "settings/settings_file.hpp"

#include "../support/test_support.hpp"
#include "../ui/settings/settings_harness.hpp"

#include <gtest/gtest.h>


namespace qx::core {
namespace {

namespace fs = std::filesystem;

// Follows a settings text that does not parse from the load to the save. Reading gives the default
// settings and a status with the reason; saving takes that same status, moves the old text to a
// free backup name and notes the name in the status. The first test calls the functions directly,
// the second goes through the panel, which builds its notice from the status resource.
constexpr const char* CORRUPT = "start_in_dark_mode = true\nmax_recent_files = 12\nfit_margin = [oops\n";

TEST(SettingsBackup, AnUnreadableSettingsFileIsKeptAsABackupBeforeTheFirstSave) {
    testing::TempDir dir;
    const fs::path path = dir.path() / "Settings.toml";
    testing::write_file(path, CORRUPT);
    // With the plain ".bak" name taken, the backup has to move on to ".bak.1" and leave the older
    // text alone.
    testing::write_file(dir.path() / "Settings.toml.bak", "an older backup\n");
    testing::LogCapture log({settings::SETTINGS_TARGET});

    settings::LoadedSettings loaded = settings::read_settings_at(path);
    // The first two lines of CORRUPT are well formed and only the third is broken, yet the result
    // must equal the defaults: nothing is taken over from a text that fails further down.
    EXPECT_EQ(loaded.settings, settings::AppSettings{}) << "the run goes on with the defaults";
    ASSERT_TRUE(loaded.status.unreadable.has_value());
    EXPECT_TRUE(loaded.status.unreadable->reason.starts_with("(Deserialization) ")) << loaded.status.unreadable->reason;
    EXPECT_EQ(testing::read_file(path), CORRUPT) << "untouched by the load";

    loaded.settings.fit_margin = 0.5F;
    ASSERT_TRUE(settings::save_settings_at(path, loaded.settings, &loaded.status).has_value());
    const fs::path backup = dir.path() / "Settings.toml.bak.1";
    EXPECT_EQ(testing::read_file(backup), CORRUPT) << "kept, beside the older backup";
    EXPECT_EQ(testing::read_file(dir.path() / "Settings.toml.bak"), "an older backup\n");
    EXPECT_EQ(loaded.status.unreadable->backup, backup);
    EXPECT_EQ(settings::read_settings_at(path).settings.fit_margin, 0.5F);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " WARN Kept the unreadable settings file as \"" + backup.string() + "\""),
              lines.end());

    // A later save keeps nothing more: the file is the program's own now.
    ASSERT_TRUE(settings::save_settings_at(path, loaded.settings, &loaded.status).has_value());
    // The first save left the unreadable entry set and filled in its backup path, so a set entry
    // alone must not make the next save keep another copy.
    EXPECT_FALSE(fs::exists(dir.path() / "Settings.toml.bak.2"));

    // A file read well is no trouble at all.
    EXPECT_FALSE(settings::read_settings_at(path).status.unreadable.has_value());
}

TEST(SettingsBackup, TheSettingsPanelSaysTheFileCouldNotBeRead) {
    testing::SettingsHarness ui;
    // The panel's Save is given no path by the test, so the test works on the path the program
    // itself finds and removes both files at the end.
    const fs::path path = *utils::settings_file_path();
    testing::write_file(path, CORRUPT);
    ui.app.insert_resource(settings::read_settings_at(path).status);
    ui.open_panel();
    ASSERT_TRUE(ui.layout().file_notice.has_value());
    EXPECT_TRUE(ui.layout().file_notice->starts_with("The settings file could not be read ((Deserialization) "))
        << *ui.layout().file_notice;

    ui.settings().fit_margin = 0.25F;
    ui.frame();
    ui.click(ui.layout().panel_buttons[0].rect);  // Save
    ui.frames(2);
    const fs::path backup = path.string() + ".bak";
    EXPECT_EQ(testing::read_file(backup), CORRUPT);
    ASSERT_TRUE(ui.layout().file_notice.has_value());
    EXPECT_NE(ui.layout().file_notice->find("kept as \"" + backup.string() + "\""), std::string::npos)
        << *ui.layout().file_notice;
    EXPECT_EQ(settings::read_settings_at(path).settings.fit_margin, 0.25F);
    fs::remove(backup);
    fs::remove(path);
}

}  // namespace
}  // namespace qx::core
