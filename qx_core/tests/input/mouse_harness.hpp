#pragma once
// An App with the real input plugin, MousePlugin, a GUI context, one camera and one primary window
// (800 x 600 physical pixels), and a hand-made Document of ten complete pages. Input goes in as
// the window shell's events; each frame is the GUI frame around one app update. No command
// handler runs, so the commands of a frame stay pending for the test to take.
//
// The camera looks at (300, -400) at scale 1: the pixel (x, y) shows the world point
// (x - 100, -100 - y). Page 5 holds a row of twenty glyphs "abcdefghijklmnopqrst" from world x 250
// to 350 and y -405 to -395, an internal link to page 7 at x 400..450 (pixels 500..550) and an
// annotation at x 150..200 (pixels 250..300), both over y -420..-380 (pixels 280..320).

#include "../document/text_fixture.hpp"
#include "app/vitrel_app_plugin.hpp"
#include "capture/page_progress.hpp"
#include "document/document.hpp"
#include "input/mouse_plugin.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_gui/sdl_input.hpp"
#include "qx_render/camera.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/window/window.hpp"
#include "ui/camera_effects.hpp"
#include "ui/input_state.hpp"
#include "utils/action.hpp"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qx::core::testing {

inline constexpr std::uint64_t PAGE_COUNT = 10;
inline constexpr std::uint64_t TEXT_PAGE = 5;
inline constexpr std::string_view PAGE_TEXT = "abcdefghijklmnopqrst";

// Marks every stage of the page as done.
inline void complete_page(capture::PageProgress& progress) {
    progress.set_capture_finished();
    progress.schedule_post(0);
}

inline document::PageLinks page_links(std::vector<document::LinkRecord> records) {
    std::vector<capture::LayeredRTree<document::LinkRecord>::Leaf> leaves;
    for (auto& record : records) leaves.push_back({record.rect, record.index, std::move(record)});
    document::PageLinks links{.tree = capture::LayeredRTree<document::LinkRecord>(std::move(leaves)),
                              .count = records.size(),
                              .scratch = {}};
    return links;
}

// Annotations in drawing order; their ids count from 2^63 up by `first_running`.
inline document::PageAnnotations page_annotations(std::vector<document::AnnotationRecord> records,
                                                  std::uint64_t first_running = 0) {
    std::vector<capture::LayeredRTree<std::uint64_t>::Leaf> leaves;
    for (std::uint64_t i = 0; i < records.size(); ++i) {
        records[i].id = document::annotation_ref(first_running + i);
        records[i].has_bounds = 1;
        leaves.push_back({records[i].rect, i, i});
    }
    document::PageAnnotations out{.records = std::move(records), .tree = {}, .count = leaves.size(), .scratch = {}};
    out.tree = capture::LayeredRTree<std::uint64_t>(std::move(leaves));
    return out;
}

// A Document of `pages` complete pages of 600 x 800 points, current page `current`.
inline document::Document hand_made_document(std::uint64_t pages, std::uint64_t current) {
    document::Document doc;
    doc.page_progress = capture::make_page_progress(pages);
    doc.page_count_value = pages;
    for (std::uint64_t p = 0; p < pages; ++p) complete_page(doc.page_progress[p]);
    doc.page_bounds.assign(pages, capture::Box{0.0F, -800.0F, 600.0F, 0.0F});
    doc.page_links.resize(pages);
    doc.page_annotations.resize(pages);
    doc.annotation_counts = utils::SegmentsTree(pages);
    doc.annotation_row_counts = utils::SegmentsTree(pages);
    doc.current_page = current;
    return doc;
}

// A tooltip's glyphs as drawn: each quad matched to its glyph in the atlas by its texture corners,
// with its colour and its slant (top-left x minus bottom-left x). Needs the drawing context current.
struct DrawnTooltip {
    std::string text;  // without spaces, which draw nothing
    std::vector<ImU32> colors;
    std::vector<float> shears;
};

inline std::optional<DrawnTooltip> drawn_tooltip(const ImDrawData& data) {
    std::map<std::array<float, 4>, char32_t> glyphs;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        for (const ImFontGlyph& g : font->Glyphs) {
            if (g.Visible) glyphs[{g.U0, g.V0, g.U1, g.V1}] = g.Codepoint;
        }
    }
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        if (list._OwnerName == nullptr || !std::string_view(list._OwnerName).starts_with("##Tooltip")) continue;
        DrawnTooltip out;
        const auto& v = list.VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i) {
            const auto it = glyphs.find({v[i].uv.x, v[i].uv.y, v[i + 2].uv.x, v[i + 2].uv.y});
            if (it == glyphs.end() || v[i + 1].uv.x != v[i + 2].uv.x || v[i + 3].uv.x != v[i].uv.x) continue;
            out.text.push_back(static_cast<char>(it->second));
            out.colors.push_back(v[i].col);
            out.shears.push_back(v[i].pos.x - v[i + 3].pos.x);
            i += 3;
        }
        return out;
    }
    return std::nullopt;
}

struct MouseHarness {
    engine::App app;
    engine::Entity window;

    explicit MouseHarness(settings::MouseMode mode = settings::MouseMode::Select) {
        app.insert_resource(app::vitrel_schedule_order());
        settings::AppSettings s;
        s.default_mouse_mode = mode;
        app.insert_resource(std::move(s));
        app.add_plugins(shell::InputPlugin{});
        app.init_resource<ui::GuiInputMask>();
        gui::Gui gui;
        gui.context = std::make_unique<gui::GuiContext>(gui::FontSet{}, std::string{}, 14.0F);
        app.insert_main_thread_resource(std::move(gui));
        shell::Window w;
        w.resolution.physical_width = 800;
        w.resolution.physical_height = 600;
        window = app.world().spawn(std::move(w), shell::PrimaryWindow{});
        render::Transform transform;
        transform.x = 300.0F;
        transform.y = -400.0F;
        app.world().spawn(render::Camera{}, transform, render::OrthographicProjection{.near = 0.0F, .far = 1.0F, .scale = 1.0F},
                          ui::VitrelCameraEffects{});
        app.add_plugins(input::MousePlugin{});

        document::Document doc = hand_made_document(PAGE_COUNT, TEXT_PAGE);
        document::testing::HandText text;
        for (std::size_t i = 0; i < PAGE_TEXT.size(); ++i) {
            text.glyph(PAGE_TEXT.substr(i, 1), {.origin = {250.0F + 5.0F * static_cast<float>(i), -405.0F}}, true);
        }
        std::vector<document::SharedTextData> pages(PAGE_COUNT);
        pages[TEXT_PAGE] = text.page(TEXT_PAGE);
        document::testing::install_per_page(doc, std::move(pages));
        doc.page_links[TEXT_PAGE] = page_links({{.target = document::PageDestination{.page = 7},
                                                 .rect = {400.0F, -420.0F, 450.0F, -380.0F},
                                                 .index = 0}});
        doc.page_annotations[TEXT_PAGE] =
            page_annotations({{.author = {}, .contents = {0, "Note"}, .id = 0, .has_bounds = 1,
                               .rect = {150.0F, -420.0F, 200.0F, -380.0F}, .kind = 0}});
        doc.annotation_visibility.assign(1, true);
        app.world().insert_resource(std::move(doc));
    }

    template <class E>
    void send(E event) {
        app.world().resource_mut<engine::Events<E>>().send(std::move(event));
    }
    gui::GuiContext& gui() { return *app.world().resource_mut<gui::Gui>().context; }
    void move(float x, float y) {
        send(shell::CursorMoved{window, x, y});
        const gui::GuiInputEvent moved = gui::PointerMoved{x, y};
        gui::feed_input(gui().io(), std::span<const gui::GuiInputEvent>(&moved, 1));
    }
    void button(shell::MouseButton b, bool down) {
        send(shell::MouseButtonInput{b, down ? shell::ButtonState::Pressed : shell::ButtonState::Released, window});
    }
    void key(shell::KeyCode k, bool down) {
        send(shell::KeyboardInput{.key_code = k, .native = {}, .state = down ? shell::ButtonState::Pressed : shell::ButtonState::Released,
                                  .repeat = false, .window = window});
    }
    void wheel(float x, float y, shell::MouseScrollUnit unit = shell::MouseScrollUnit::Line) {
        send(shell::MouseWheel{unit, x, y, window});
    }
    void frame() {
        gui().begin_frame(800.0F, 600.0F, 1.0F / 60.0F);
        app.update();
        last_draw = &gui().end_frame();
    }
    ImDrawData* last_draw = nullptr;  // valid until the next frame begins
    template <class T>
    std::optional<T> take() {
        return app.world().resource_mut<utils::Action<T>>().take();
    }
    document::Document& document() { return app.world().resource_mut<document::Document>(); }
    settings::AppSettings& settings() { return app.world().resource_mut<settings::AppSettings>(); }
    input::ActiveMouseMode& mode() { return app.world().resource_mut<input::ActiveMouseMode>(); }
    input::MouseControllerState& state() { return app.world().resource_mut<input::MouseControllerState>(); }
    ui::GuiInputMask& mask() { return app.world().resource_mut<ui::GuiInputMask>(); }
    render::Transform& transform() {
        return std::get<0>(*engine::Query<render::Transform&>(app.world()).single());
    }
    gui::GuiCursor cursor() { return gui().cursor(); }
};

}  // namespace qx::core::testing
