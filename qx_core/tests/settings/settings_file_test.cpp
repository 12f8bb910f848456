// "Settings.toml" on disk: the written layout (checked by Python's TOML reader and a reviewed
// golden file), round trips, float texts, and what loading and saving do when things fail.

#include "settings/float_text.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_writer.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>

namespace qx::core::settings {
namespace {

using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Tests capture both targets, so an exact comparison with the captured lines also fails when the
// path or directory code logs something extra.
constexpr std::array<std::string_view, 2> LOG_TARGETS{SETTINGS_TARGET, "qx_core::utils::directories"};

// Neither "share" nor "Nimbrel" exists yet, so this load has to create the parent folders as well
// as the file. It returns plain defaults and logs only the "Loaded" line, with no warning about
// the missing file.
TEST(SettingsFile, FirstStartWritesTheDocumentedDefaults) {
    TempDir temp;
    const auto path = temp.path() / "share" / "Nimbrel" / "Settings.toml";
    LogCapture log(LOG_TARGETS);
    EXPECT_EQ(load_settings_at(path), AppSettings{});
    EXPECT_EQ(log.lines(), std::vector<std::string>{" INFO Loaded settings from \"" + path.string() + "\""});

    const std::string golden = QX_SOURCE_DIR "/qx_core/tests/settings/data/default_settings.toml";
    // The whole text is compared, so a change to a default, a comment, the key order or the
    // spacing in the writer needs the golden file changed with it.
    EXPECT_EQ(read_file(path), read_file(golden));
    // The command goes through the shell and needs python3 on the search path. The single quotes
    // keep a temporary path with spaces as one argument.
    const std::string check = fmt::format("python3 {}/qx_core/tests/settings/data/check_default_settings.py '{}'",
                                          QX_SOURCE_DIR, path.string());
    EXPECT_EQ(std::system(check.c_str()), 0) << "Python's tomllib disagrees with the defaults";
}

// Writes records to text and parses them back in memory. Each button kind without a payload is
// taken from BUTTON_NAMES, and the two kinds with a payload are added by hand with their edge
// values.
TEST(SettingsFile, EveryButtonAndPayloadRoundTrips) {
    std::vector<KeybindingButton> buttons;
    for (std::size_t i = 0; i < BUTTON_NAMES.size(); ++i) {
        // The cast relies on BUTTON_NAMES having the same order as ButtonKind, so that an index is
        // also a kind.
        const auto kind = static_cast<ButtonKind>(i);
        if (kind != ButtonKind::MouseOther && kind != ButtonKind::Unidentified) {
            buttons.push_back(KeybindingButton::key(kind));
        }
    }
    // The payload is 16 bits wide: 0 and 65535 are its two ends.
    for (const std::uint16_t n : {0, 4, 65535}) {
        buttons.push_back(KeybindingButton::mouse_other(n));
    }
    // One code for each native kind. The Android value is the largest 32-bit number and the macOS
    // value the largest 16-bit one, so a payload read with too narrow a type would show up here.
    for (const NativeKeyCode code : {NativeKeyCode{}, NativeKeyCode{NativeKeyKind::Android, 4294967295U},
                                     NativeKeyCode{NativeKeyKind::MacOS, 65535}, NativeKeyCode{NativeKeyKind::Windows, 30},
                                     NativeKeyCode{NativeKeyKind::Xkb, 0}}) {
        buttons.push_back(KeybindingButton::unidentified(code));
    }
    // 49 bindings per record: as many records as it takes to place every button once.
    for (std::size_t first = 0; first < buttons.size(); first += 49) {
        AppSettings settings;
        // Counts on from the record's first button, so the second record starts with button 49 and
        // not with button 0 again.
        std::size_t next = first;
        for_each_setting(settings, [&](std::string_view, auto& field) {
            // The visitor is called with fields of many types. The compile-time test keeps the
            // assignment from being compiled for those that are not key bindings.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Keybinding>) {
                // The remainder starts again at the first button when the last record has more
                // bindings than there are buttons left.
                const KeybindingButton button = buttons[next % buttons.size()];
                // The four flags vary with the running number, so that they cannot be swapped
                // unnoticed: 6 sets the first two, 7 only the fourth, and 30 the first three.
                field = Keybinding{next % 2 == 0, next % 3 == 0, next % 5 == 0, next % 7 == 0, button};
                ++next;
            }
        });
        settings.ui_scaling = UiScaling::X400;
        settings.background_color = Srgb{0, 128, 255};
        // The largest signed 64-bit integer, which is the largest value the file can hold for this
        // unsigned field; FailedSavesKeepTheOldFile tries one more.
        settings.max_transparent_items = 9223372036854775807ULL;
        // Negative zero compares equal to zero, so the record comparison below cannot see a lost
        // sign; the signbit check does.
        settings.screen_dpi = -0.0F;
        settings.fit_margin = 0.123456789F;
        const auto text = settings_file_text(settings);
        ASSERT_TRUE(text);
        const auto read = parse_settings_text(*text);
        // The streamed part runs only when the assertion fails, so error() is not called on a
        // successful result.
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(*read, settings);
        EXPECT_TRUE(std::signbit(read->screen_dpi));
    }
}

// Pins the text layout, which a round trip cannot check because other layouts would read back to
// the same record.
TEST(SettingsFile, PayloadButtonsUseSubTables) {
    AppSettings settings;
    settings.kb_show_find.button = KeybindingButton::unidentified({NativeKeyKind::Windows, 30});
    settings.kb_pick_document.button = KeybindingButton::mouse_other(9);
    settings.kb_toggle_toolbar.button = KeybindingButton::unidentified({});
    const std::string text = *settings_file_text(settings);
    EXPECT_NE(text.find("\n[kb_show_find.button.Unidentified]\nWindows = 30\n"), std::string::npos);
    // The button table holds nothing but the nested Unidentified table, so it gets no header of
    // its own.
    EXPECT_EQ(text.find("[kb_show_find.button]"), std::string::npos);
    EXPECT_NE(text.find("\n[kb_pick_document.button]\nMouseOther = 9\n"), std::string::npos);
    // A default native code has no number to store, so it is written as a string and not as
    // another sub-table.
    EXPECT_NE(text.find("\n[kb_toggle_toolbar.button]\nUnidentified = \"Unidentified\"\n"), std::string::npos);
}

// Significant digits of a decimal text, without sign, point, exponent or outer zeros.
std::string significant_digits(std::string_view text) {
    std::string digits;
    // Without an exponent the search gives npos and substr keeps the whole text.
    for (const char c : text.substr(0, text.find_first_of("eE"))) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    // For "0.0500" the digits 00500 become 500 here and 5 on the next line. If all digits are
    // zero, this erases everything and the next line erases from position 0 of an empty string,
    // which is allowed.
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

TEST(SettingsFile, FloatsAreShortestPlainDecimals) {
    struct Case {
        float value;
        const char* text;
    };
    // The values are widened to double before formatting, so 0.05F shows the digits of the nearest
    // float and not "0.05". Both signs of NaN give the same text, while the sign of zero is kept.
    const Case cases[]{
        {96.0F, "96.0"}, {1.5F, "1.5"}, {0.05F, "0.05000000074505806"}, {0.01F, "0.009999999776482582"},
        {std::bit_cast<float>(0x40e8a3d9U), "7.27000093460083"}, {-0.0F, "-0.0"}, {0.0F, "0.0"},
        {INFINITY, "inf"}, {-INFINITY, "-inf"}, {NAN, "nan"}, {-NAN, "nan"},
        {1e20F, "100000002004087730000.0"}, {1e-7F, "0.00000010000000116860974"}, {-2.5F, "-2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_f64(static_cast<double>(c.value)), c.text);
    }

    // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    for (int i = 0; i < 200000; ++i) {
        // Random bits, unlike random numbers from a range, reach very small, very large and
        // subnormal floats. Patterns that are infinite or NaN are skipped below.
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        const double wide = static_cast<double>(value);
        const std::string text = format_f64(wide);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        // Without a point, TOML would read the text as an integer.
        ASSERT_NE(text.find('.'), std::string::npos) << text;
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), wide) << text;
        ASSERT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), value) << text;
        // As short as the shortest round-trip form ({fmt}'s, which may use an exponent).
        ASSERT_EQ(significant_digits(text), significant_digits(fmt::format("{}", wide))) << text;
    }
}

// The cases cover the parser, the value checks, the encoding and the file system. In each one the
// caller still gets a usable record.
TEST(SettingsFile, LoadFailuresLogOneWarningAndGiveTheDefaults) {
    TempDir temp;
    const auto folder = temp.path() / "Nimbrel";
    const auto path = folder / "Settings.toml";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::filesystem::path path;
        std::string error;  // the text after the path
    };
    // The preparations capture by reference and run later, inside the loop. Two errors stop after
    // "(IO) " or "(Deserialization) " because the rest of the wording comes from the system or the
    // TOML parser. The last case relies on Linux, where no folder can be created under /proc.
    const Case cases[]{
        {"bad syntax", [&] { write_file(path, "screen_dpi = = 2\n"); }, path, "(Deserialization) "},
        {"bad value", [&] { write_file(path, "start_in_dark_mode = true\nmax_recent_files = -1\n"); }, path,
         "(Deserialization) invalid value: integer `-1`, expected u64"},
        {"not UTF-8", [&] { write_file(path, "screen_dpi = 1.0 # \xff\n"); }, path,
         "(IO) stream did not contain valid UTF-8"},
        {"folder where the file should be", [&] { std::filesystem::create_directories(path / "x"); }, path,
         "(IO) Is a directory"},
        {"file where the data folder should be", [&] { write_file(temp.path() / "plain", "x"); },
         temp.path() / "plain" / "Settings.toml", "(IO) Not a directory"},
        {"folder that cannot be created", [] {}, "/proc/nimbrel-settings-test/Nimbrel/Settings.toml", "(IO) "},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left at the usual path; "plain" lies outside this folder
        // and stays.
        std::filesystem::remove_all(folder);
        c.prepare();
        const bool existed = std::filesystem::exists(c.path);
        // When a folder stands at the path there is no text to remember, so only regular files are
        // read here and compared below.
        const std::string before = existed && std::filesystem::is_regular_file(c.path) ? read_file(c.path) : "";
        LogCapture log(LOG_TARGETS);
        EXPECT_EQ(load_settings_at(c.path), AppSettings{}) << c.name;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1U) << c.name;
        const std::string prefix = " WARN Failed to load settings at \"" + c.path.string() + "\": " + c.error;
        EXPECT_TRUE(lines[0].starts_with(prefix)) << c.name << "\n  " << lines[0];
        if (existed && std::filesystem::is_regular_file(c.path)) {
            EXPECT_EQ(read_file(c.path), before) << c.name << ": the file must stay untouched";
        }
    }

    LogCapture log(LOG_TARGETS);
    EXPECT_EQ(load_settings_at(std::nullopt), AppSettings{});
    EXPECT_EQ(log.lines(), std::vector<std::string>{" WARN Failed to load settings: Could not find path"});
}

// Shows that loading corrects values without writing them back: a step of 0 becomes 1 and Metal
// becomes Vulkan in the record, yet the file keeps the user's text until a save.
TEST(SettingsFile, ReadValuesAreNormalisedInMemoryOnly) {
    TempDir temp;
    const auto path = temp.path() / "Settings.toml";
    const std::string text = "keybindings_pan_step = 0\nstart_in_dark_mode = true\ngraphics_backend = \"Metal\"\n";
    write_file(path, text);
    const AppSettings loaded = load_settings_at(path);
    EXPECT_EQ(loaded.keybindings_pan_step, 1U);
    EXPECT_TRUE(loaded.start_in_dark_mode);
    EXPECT_EQ(loaded.graphics_backend, GraphicsBackend::Vulkan);
    EXPECT_EQ(read_file(path), text);

    // Capturing starts after the first load, so its "Loaded" line is not among the lines compared
    // below.
    LogCapture log(LOG_TARGETS);
    save_settings_at(path, loaded);
    EXPECT_EQ(log.lines(), std::vector<std::string>{" INFO Saved settings to \"" + path.string() + "\""});
    EXPECT_EQ(read_file(path), *settings_file_text(loaded));
    // Values that have been normalised once must come through a save and another load unchanged.
    EXPECT_EQ(load_settings_at(path), loaded);
}

TEST(SettingsFile, FailedSavesKeepTheOldFile) {
    TempDir temp;
    const auto path = temp.path() / "Settings.toml";
    write_file(path, "start_in_dark_mode = true\n");
    AppSettings settings;
    // This is 2 to the power of 63, one more than a signed 64-bit integer can hold, so the record
    // cannot be turned into TOML.
    settings.max_transparent_items = 9223372036854775808ULL;
    {
        LogCapture log(LOG_TARGETS);
        save_settings_at(path, settings);
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_TRUE(log.lines()[0].starts_with(" WARN Failed to save settings at \"" + path.string() +
                                               "\": (Serialization) "))
            << log.lines()[0];
        EXPECT_EQ(read_file(path), "start_in_dark_mode = true\n");
    }
    {
        // A folder at the target path makes the replacement itself fail, after the record has been
        // serialised without trouble. Its inner folder shows that the contents survive.
        const auto folder = temp.path() / "Folder.toml";
        std::filesystem::create_directories(folder / "inside");
        LogCapture log(LOG_TARGETS);
        save_settings_at(folder, AppSettings{});
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_TRUE(log.lines()[0].starts_with(" WARN Failed to save settings at \"" + folder.string() + "\": (IO) "));
        EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);
    }
    {
        LogCapture log(LOG_TARGETS);
        save_settings_at(std::nullopt, AppSettings{});
        EXPECT_EQ(log.lines(), std::vector<std::string>{" WARN Failed to save settings: Could not find path"});
    }
}

}  // namespace
}  // namespace qx::core::settings
