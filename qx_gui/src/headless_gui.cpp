/*
 * Loads font files into a FontSet and runs a GUI context at a size given by the caller, with input
 * handed in directly instead of coming from a window. Font bytes are read whole into shared
 * storage that travels with each face.
 */
#include "qx_gui/headless_gui.hpp"

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace qx::gui {
// The returned face carries both a span over the bytes and the shared pointer that owns them. The
// span stays valid only while the vector is not resized, so nothing may grow it after this.
std::expected<FontFace, std::string> read_font_face(std::string name,
                                                    const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(fmt::format("cannot open font \"{}\"", path.string()));
    }
    auto bytes = std::make_shared<std::vector<std::byte>>();
    std::vector<char> chars((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bytes->resize(chars.size());
    std::memcpy(bytes->data(), chars.data(), chars.size());
    return FontFace{std::move(name), std::span<const std::byte>(*bytes), 0, bytes};
}

std::expected<FontSet, std::string> debian_test_fonts() {
    static constexpr std::pair<const char*, const char*> FACES[] = {
        {"NotoSans", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
        {"NotoSansCJK", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
        {"NotoSansAdlam", "/usr/share/fonts/truetype/noto/NotoSansAdlam-Regular.ttf"},
        {"Symbola", "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"},
    };
    FontSet set;
    // This reference is used throughout the loop; adding another family meanwhile could invalidate
    // it.
    FontFamily& proportional = set.families.emplace_back(FontFamily{"proportional", {}});
    // Faces enter the family in table order, and the first one that fails to load abandons the
    // whole set.
    for (auto [name, path] : FACES) {
        auto face = read_font_face(name, path);
        if (!face) {
            return std::unexpected(face.error());
        }
        set.faces.push_back(std::move(*face));
        proportional.faces.emplace_back(name);
    }
    return set;
}

HeadlessGui::HeadlessGui(FontSet fonts, std::string default_family, float default_points,
                         float width, float height)
    : context_(std::move(fonts), std::move(default_family), default_points),
      width_(width),
      height_(height) {}

void HeadlessGui::input(const GuiInputEvent& event) {
    feed_input(context_.io(), std::span<const GuiInputEvent>(&event, 1));
}

}  // namespace qx::gui
