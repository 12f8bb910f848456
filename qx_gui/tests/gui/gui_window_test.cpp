// The GUI in a real window: the shell's plugins with GuiPlugin, the GUI drawn by the window view's
// graph after its clear, read from the X screen; input injected with xdotool reaches the GUI and
// the framework's input sets alike.
#include "gui_render_node.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_gui/headless_gui.hpp"
#include "qx_gui/input_mask.hpp"
#include "qx_render/plugin_groups.hpp"
#include "qx_render/render_app.hpp"
#include "render_support.hpp"
#include "shell_support.hpp"

#include <imgui.h>

#include <cstdlib>
#include <string>

namespace qx::engine::testing {
namespace {

using gui::Gui;
using gui::GuiInputMask;

// What the panel and the input watcher saw (window coordinates).
struct WindowSeen {
    // Centres of the widgets as last drawn; the script aims its clicks and its pixel read at them.
    ImVec2 button;
    ImVec2 field;
    int clicks = 0;
    // InputText writes into this fixed buffer of 32 bytes, so size() stays 32 and the typed text
    // ends at the first zero.
    std::string text = std::string(32, '\0');
    bool field_focused = false;
    // The last key the framework saw pressed, and whether the GUI's mask took it in that frame.
    shell::KeyCode key = shell::KeyCode::Unidentified;
    bool key_masked = false;
    bool ideograph = false;  // show a character the atlas does not have yet
    int frames = 0;
};

// Has to be called right after the widget it measures, since ImGui remembers only the last item.
ImVec2 last_item_centre() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return {(min.x + max.x) / 2, (min.y + max.y) / 2};
}

// Draws the panel in Update and records what the script waits for. NoBackground leaves the clear
// colour visible around the widgets, where the script reads it.
void window_panel(ResMut<WindowSeen> seen) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(320, 240));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    // After the click the pointer rests on the button, so all three states get the same red;
    // otherwise the later pixel check would see the hover colour.
    for (ImGuiCol colour : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
        ImGui::PushStyleColor(colour, IM_COL32(255, 0, 0, 255));
    }
    if (ImGui::Button("Filled", ImVec2(120, 40))) ++seen->clicks;
    ImGui::PopStyleColor(3);
    seen->button = last_item_centre();
    ImGui::TextUnformatted("A label");
    ImGui::InputText("##field", seen->text.data(), seen->text.size());
    seen->field = last_item_centre();
    if (seen->ideograph) ImGui::TextUnformatted("\u6F22");
    ImGui::End();
    ++seen->frames;
}

// After the GUI frame: the mask as the keybinding systems would fill it, against the keys the
// framework saw this frame.
void watch_keys(MainThread, ResMut<Gui> gui, Res<shell::ButtonInput<shell::KeyCode>> keys, ResMut<WindowSeen> seen,
                Local<bool> had_focus) {
    // The mask is built anew in each run; only the focus of the frame before is carried over, in
    // had_focus, which must be updated after finish_run has read it.
    GuiInputMask<shell::KeyCode> mask;
    const gui::GuiFrameCapture& capture = gui->context->capture();
    mask.finish_run(capture.keyboard_focus, *had_focus, keys->just_pressed(shell::KeyCode::Escape), shell::KeyCode::Escape,
                    capture.pointer);
    *had_focus = capture.keyboard_focus;
    seen->field_focused = capture.keyboard_focus;
    for (shell::KeyCode key : {shell::KeyCode::KeyA, shell::KeyCode::KeyB}) {
        // Only the frame of the press is recorded, and the mask's answer is taken in that same
        // frame, so both describe the same press.
        if (keys->just_pressed(key)) {
            seen->key = key;
            seen->key_masked = mask.masks({}, key);
        }
    }
}

// Allows a difference of 2 per channel for rounding in the colour's way to the screen.
bool near(std::array<int, 3> pixel, std::array<int, 3> expected) {
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - expected[c]) > 2) return false;
    }
    return true;
}

// Runs `command` once, then polls `done`.
std::function<bool(World&)> once_then(std::function<std::string(World&)> command, std::function<bool(World&)> done) {
    // The closure carries its own `sent` flag, so the command runs on the first call and later
    // calls only poll. The command text is built at that moment, from the widget positions known
    // by then.
    return [command = std::move(command), done = std::move(done), sent = false](World& w) mutable {
        if (!sent) {
            run_command(command(w));
            sent = true;
        }
        return done(w);
    };
}

std::array<int, 3> button_on_screen(World& w) {
    const auto g = x_geometry(x_window_id(w));
    const ImVec2 button = w.resource<WindowSeen>().button;
    // Window origin plus widget position gives the screen position. That works without scaling
    // because the window is created with a scale factor of 1.
    return screen_pixel(g.x + int(button.x), g.y + int(button.y));
}

std::uint64_t atlas_generation(World& w) { return w.resource<Gui>().context->fonts().generation(); }

std::string click_at(World& w, ImVec2 at) {
    const auto g = x_geometry(x_window_id(w));
    return "xdotool mousemove " + std::to_string(g.x + int(at.x)) + " " + std::to_string(g.y + int(at.y)) +
           " click 1";
}

// A script steps through the running application: a step is polled until it returns true, then the
// next one begins. Steps build on each other, so their order matters: the key outside the field
// has to come before the click that focuses it, and the atlas grows only after the button was seen
// on screen with the first one.
TEST(GuiWindow, AButtonAndALabelAreOnScreenAndClicksAndKeysReachTheGuiAndTheFramework) {
    // The same colour the camera clears to below, where the third channel is 128.0 / 255.0.
    const std::array<int, 3> background{0, 0, 128};
    std::array<int, 3> button_pixel{};
    std::array<int, 3> background_pixel{};
    Script script;
    script
        .then("frames presented", [](World& w) {
            // Lets more than ten polls pass before the window is looked at, so the screen has had
            // frames to show.
            static int frames = 0;
            return ++frames > 10 && x_geometry(x_window_id(w)).viewable;
        })
        .then("the button over the background", [&](World& w) {
            const auto g = x_geometry(x_window_id(w));
            // Both pixels are kept outside the step, so the final message can print the last ones
            // read.
            button_pixel = button_on_screen(w);
            // The point (280, 200) is inside the 320 by 240 window, but right of the 120 wide
            // button and below the widgets.
            background_pixel = screen_pixel(g.x + 280, g.y + 200);
            return near(button_pixel, {255, 0, 0}) && near(background_pixel, background);
        })
        .then("a click on the button",
              once_then([](World& w) { return click_at(w, w.resource<WindowSeen>().button); },
                        [](World& w) { return w.resource<WindowSeen>().clicks == 1; }))
        .then("a key outside the field",
              once_then([](World&) { return std::string("xdotool key b"); },
                        [](World& w) {
                            const WindowSeen& seen = w.resource<WindowSeen>();
                            EXPECT_FALSE(seen.key_masked) << "no widget has the keyboard";
                            return seen.key == shell::KeyCode::KeyB;
                        }))
        .then("the field focused by a click",
              once_then([](World& w) { return click_at(w, w.resource<WindowSeen>().field); },
                        [](World& w) { return w.resource<WindowSeen>().field_focused; }))
        .then("a key typed into the field",
              once_then([](World&) { return std::string("xdotool key a"); },
                        [](World& w) {
                            const WindowSeen& seen = w.resource<WindowSeen>();
                            // Key and text may arrive in different frames, so the step waits for
                            // both before it checks the mask. c_str() cuts the 32 byte buffer at
                            // its first zero; comparing the whole string with "a" would fail.
                            if (seen.key != shell::KeyCode::KeyA || seen.text.c_str() != std::string("a")) return false;
                            EXPECT_TRUE(seen.key_masked) << "the field has the keyboard";
                            return true;
                        }))
        .then("the atlas grown for a new character",
              [generation = std::uint64_t{0}, frames = 0](World& w) mutable {
                  WindowSeen& seen = w.resource_mut<WindowSeen>();
                  if (!seen.ideograph) {
                      seen.ideograph = true;
                      // The old generation is noted in the same call that turns the character on,
                      // so the growth it causes can be told apart from earlier rebuilds.
                      generation = atlas_generation(w);
                      return false;
                  }
                  if (atlas_generation(w) == generation) return false;
                  // Zero means the growth has not been seen yet. If it is first seen at frame 40,
                  // the step passes at frame 46, which leaves time for the new atlas to reach the
                  // renderer.
                  if (frames == 0) frames = seen.frames;
                  return seen.frames > frames + 5;
              })
        .then("the GUI still drawn after the atlas was uploaded again",
              [&](World& w) {
                  button_pixel = button_on_screen(w);
                  return near(button_pixel, {255, 0, 0});
              })
        .then("the display following a resize", [](World& w) {
            // The new size is written on each poll until the GUI's display has followed it, which
            // can take more than one frame.
            w.get<shell::Window>(primary_window(w))->resolution = {400, 300, 1.0f};
            const auto& display = w.resource<gui::GuiDisplay>();
            return display.width == 400 && display.height == 300;
        })
        .then("closed by the window manager", [](World& w) {
            // Done as soon as the request is sent. The last step never returns true, so the run
            // has to end through the window closing.
            run_command("wmctrl -i -c " + x_window_id(w));
            return true;
        })
        .then("closing", [](World&) { return false; });

    shell::Window window;
    // The same size as the panel, at scale 1, so GUI positions are also window pixels.
    window.resolution = {320, 240, 1.0f};
    window.position = shell::WindowPosition{120, 120};
    // Declared before the application, so it is destroyed after the render plugin made from it.
    const ValidationMessages validation;
    App app;
    app.add_plugins(render::ShellPlugins{}.build().set(shell::WindowPlugin(window)).set(validated_render_plugin(validation)));
    auto fonts = gui::debian_test_fonts();
    ASSERT_TRUE(fonts) << fonts.error();
    gui::GuiPlugin gui_plugin;
    gui_plugin.fonts = std::move(*fonts);
    gui_plugin.default_family = "proportional";
    app.add_plugins(std::move(gui_plugin));
    // Some steps refer to this function's local pixels. The application is declared after them and
    // is therefore destroyed first.
    app.insert_main_thread_resource(std::move(script));
    // watch_keys runs after the GUI frame has ended, because it reads what that frame captured;
    // earlier it would see the state of the frame before.
    app.init_resource<WindowSeen>()
        .add_systems(Update{}, systems(run_script, window_panel))
        .add_systems(PostUpdate{}, system(watch_keys).after(gui::end_gui_frame));
    render::render_app(app).with_world([](World& w) {
        render::RenderGraph graph = clear_graph();
        // The GUI node is tied to the clear node's label so that it draws after it; the other way
        // round the clear would wipe the GUI.
        gui::add_gui_node(graph, render::render_label<ClearNodeLabel>());
        w.resource_mut<render::RenderGraph>().add_sub_graph(render::render_label<ClearGraph>(), std::move(graph));
    });
    render::Camera camera;
    camera.clear_color = {render::ClearColorConfig::Kind::Custom, {0.0, 0.0, 128.0 / 255.0, 1.0}};
    app.world().spawn(camera, render::CameraRenderGraph{render::render_label<ClearGraph>()}, render::Msaa{1});
    // Returns once the window has been closed; a script that gets stuck earlier never sends that
    // request.
    EXPECT_EQ(app.run().code, 0);
    validation.check();
    // Steps count from 0, so 10 is the eleventh and last one, "closing": all ten before it have
    // passed.
    EXPECT_EQ(app.world().resource<Script>().at, 10u)
        << "button pixel " << button_pixel[0] << " " << button_pixel[1] << " " << button_pixel[2] << ", background "
        << background_pixel[0] << " " << background_pixel[1] << " " << background_pixel[2];
}

}  // namespace
}  // namespace qx::engine::testing
