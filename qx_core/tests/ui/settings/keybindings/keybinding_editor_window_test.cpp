// `nimbrel` under Xvfb: in the settings panel's Keybindings section a click on a row's key button
// starts a capture, xdotool's Ctrl+P is stored, Save writes it to "Settings.toml", and a second row
// given the same keys shows both rows' keys red.

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

namespace qx::core::testing {
namespace {

using engine::testing::contains;
using Rgb = std::array<int, 3>;

// The first key button's row span and columns: the leftmost blue run on the row band below the
// Keybindings header that is narrower than a header.
struct KeyButton {
    int left = -1, right = -1, top = -1, bottom = -1;
    int x() const { return (left + right) / 2; }
    int y() const { return (top + bottom) / 2; }
};

std::optional<KeyButton> key_button_below(const ScreenCrop& window, int from_row) {
    for (int row = from_row; row < window.height; ++row) {
        int start = -1;
        for (int column = 0; column <= 530; ++column) {
            const bool in = column < 530 && blueish(window.at(column, row));
            if (in && start < 0) start = column;
            if (!in && start >= 0) {
                if (column - start >= 60 && column - start < 300) {
                    const auto spans = bands(window, start + 3, blueish, 10);  // left of the centred text
                    for (const auto& span : spans) {
                        if (span[0] <= row && row <= span[1]) return KeyButton{start, column - 1, span[0], span[1]};
                    }
                }
                start = -1;
            }
        }
    }
    return std::nullopt;
}

ScreenCrop crop_of(const OpenDocument& doc, const KeyButton& b) {
    return ScreenCrop::read(doc.client.x + b.left, doc.client.y + b.top, b.right - b.left + 1, b.bottom - b.top + 1);
}

// Pixels of a strong red on a key button (its text drawn red).
int red_pixels(const ScreenCrop& window, const KeyButton& b) {
    int count = 0;
    for (int row = b.top; row <= b.bottom; ++row) {
        for (int column = b.left; column <= b.right; ++column) {
            const Rgb& c = window.at(column, row);
            count += c[0] > 150 && c[0] > c[1] + 60 && c[0] > c[2] + 40 ? 1 : 0;
        }
    }
    return count;
}

TEST(KeybindingEditorWindow, CaptureStoresCtrlPSaveWritesItAndAConflictIsRed) {
    OpenDocument doc(QX_SHARED_DIR "/corpus/tiger.pdf", {}, 1000, 600);
    ASSERT_TRUE(doc.ready()) << "no window or no document loaded";
    const auto shown = open_settings(doc);
    ASSERT_TRUE(shown) << "no settings panel";
    const ScreenCrop& panel = *shown;
    const auto headers = bands(panel, 450, blueish, 20);  // General, Keybindings, ... (right of the rows)
    ASSERT_GE(headers.size(), 2U) << "no section headers";
    // The Save button: the first blue square above the headers, at the panel's left.
    const auto save = bands(panel, 12, blueish, 10);
    ASSERT_FALSE(save.empty());
    ASSERT_LT(save[0][1], headers[0][0]);
    const int save_y = (save[0][0] + save[0][1]) / 2;

    doc.click(300, (headers[1][0] + headers[1][1]) / 2);
    const auto first = key_button_below(doc.settled(), headers[1][1] + 2);
    ASSERT_TRUE(first) << "no key button under the Keybindings header";
    doc.mouse_to(first->x(), first->y());
    doc.settled();
    const ScreenCrop hovered = crop_of(doc, *first);

    doc.click(first->x(), first->y());
    doc.settled();
    const ScreenCrop capturing = crop_of(doc, *first);
    EXPECT_GT(capturing.pixels_differing(hovered, 100), 20) << "the button's text changes to the capture prompt";

    doc.chord("ctrl+p");
    doc.settled();
    const ScreenCrop stored = crop_of(doc, *first);
    EXPECT_GT(stored.pixels_differing(capturing, 100), 20) << "the capture ended";

    doc.click(12, save_y);
    const std::filesystem::path file = doc.data.path() / "Nimbrel" / "Settings.toml";
    std::string section;
    EXPECT_TRUE(poll_until([&] {
        const std::string text = read_file(file);
        const auto at = text.find("[kb_pick_document]\n");
        section = at == std::string::npos ? "" : text.substr(at, text.find("\n[", at + 1) - at);
        return !section.empty();
    }, std::chrono::seconds(5))) << read_file(file);
    EXPECT_TRUE(contains(section, "control = true\n")) << section;
    EXPECT_TRUE(contains(section, "button = \"KeyP\"")) << section;

    // The next row's button given the same keys: both rows conflict.
    const ScreenCrop before = doc.settled();
    const auto second = key_button_below(before, first->bottom + 4);
    ASSERT_TRUE(second);
    EXPECT_EQ(red_pixels(before, *second), 0);
    EXPECT_EQ(red_pixels(before, *first), 0);
    doc.click(second->x(), second->y());
    doc.chord("ctrl+p");
    const ScreenCrop after = doc.settled();
    EXPECT_GT(red_pixels(after, *second), 10) << "the conflicting row's keys are red";
    EXPECT_GT(red_pixels(after, *first), 10) << "the row it conflicts with is red too";
}

}  // namespace
}  // namespace qx::core::testing
