// The copy commands through the system clipboard of a window app (an X display), on a page of
// right-to-left text: display order from CopySelectedText, stored order from CopyRawSelectedText;
// and the annotation toggle sent twice.

#include "document/document_actions.hpp"
#include "document/reorder_bidi_text.hpp"
#include "qx_engine/system.hpp"
#include "qx_shell/window/clipboard.hpp"
#include "shell_support.hpp"
#include "text_capture.hpp"

#include <gtest/gtest.h>

namespace qx::core::document {
namespace {

using engine::testing::Script;

// The action's resource must already be in the world, which is why the test inserts one for each
// command it sends.
template <class Command>
void send(engine::World& world) {
    world.resource_mut<utils::Action<Command>>().send(Command{});
}

// A clipboard without text counts as empty, so an empty expected text would match it. The test
// therefore checks at the end that the stored text was not empty.
bool clipboard_holds(const std::string& text) { return shell::clipboard_text().value_or("") == text; }

// Commands are sent in one step and their effect is awaited in a later one: a step that returns
// false is not done yet. The steps write to local strings by reference, so these must outlive the
// run of the app.
TEST(TextClipboard, CopiesInDisplayOrderAndAsStored) {
    testing::LoadedText loaded = testing::load_text(QX_SHARED_DIR "/corpus/habibi.pdf");
    Document& document = loaded.document;
    // A mixed start, so that the final check can tell setting all alike from flipping each one
    // twice, which would bring this same list back.
    document.annotation_visibility = {true, false, true};
    std::string stored;
    std::string display;
    Script script;
    script
        .then("select all and copy",
              [](engine::World& world) {
                  send<SelectAllText>(world);
                  send<CopySelectedText>(world);
                  return true;
              })
        .then("the display order is on the clipboard",
              [&](engine::World& world) {
                  // The expected texts are taken from the selection the app itself made. Where the
                  // reordering returns nothing, the stored text stands in for the display text.
                  const auto& selection = world.resource<Document>().highlights.selection;
                  if (!selection) return false;
                  stored = selection->text;
                  display = reorder_bidi_text(stored, false).value_or(stored);
                  return clipboard_holds(display);
              })
        .then("raw copy",
              [](engine::World& world) {
                  // No new select-all is sent: the raw copy works on the selection that is still
                  // there from the first step.
                  send<CopyRawSelectedText>(world);
                  return true;
              })
        .then("the stored order is on the clipboard", [&](engine::World&) { return clipboard_holds(stored); })
        .then("toggle twice",
              [](engine::World& world) {
                  // The second toggle is sent only after the first has shown its effect, so each
                  // is seen to act by itself.
                  send<ToggleAnnotationsVisibility>(world);
                  return true;
              })
        .then("toggled once", [](engine::World& world) { return !world.resource<Document>().annotations_visible; })
        .then("toggle again",
              [](engine::World& world) {
                  send<ToggleAnnotationsVisibility>(world);
                  return true;
              })
        .then("toggled twice", [](engine::World& world) { return world.resource<Document>().annotations_visible; })
        .then("done", [](engine::World& world) {
            world.resource_mut<engine::Events<engine::AppExit>>().send(engine::AppExit::success());
            return true;
        });
    engine::App app = engine::testing::make_window_app(shell::Window{}, std::move(script));
    // The document moves into the world here. The local reference no longer shows its state, so
    // the steps and the last check read the resource instead.
    app.insert_resource(std::move(loaded.document));
    app.insert_resource(utils::Action<SelectAllText>{});
    app.insert_resource(utils::Action<CopySelectedText>{});
    app.insert_resource(utils::Action<CopyRawSelectedText>{});
    app.insert_resource(utils::Action<ToggleAnnotationsVisibility>{});
    app.add_systems(engine::Update{}, engine::system(handle_actions));
    EXPECT_EQ(app.run().code, 0);
    // If both orders were equal, the two copies could not be told apart and the steps above would
    // prove nothing. The strings are filled during the run, so this can only be checked
    // afterwards.
    EXPECT_NE(display, stored) << "the page holds right-to-left text";
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(app.world().resource<Document>().annotation_visibility, (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace qx::core::document
