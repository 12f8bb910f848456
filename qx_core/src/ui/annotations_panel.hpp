#pragma once
// The annotations side panel: every annotation of the document, grouped by page, in the
// Document's virtual list; a count line, Show All / Hide All, selection with arrow-key stepping,
// per-annotation visibility, and the hovered annotation for the page view.

#include "app/window_resources.hpp"
#include "document/document.hpp"
#include "input/fit_rect.hpp"
#include "settings/app_settings.hpp"
#include "ui/input_state.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::core::ui {

// The name of an annotation of the library's type `kind` (−1 unknown), by its
// `mupdf::AnnotationKind`. Text notes, unknown and unlisted values show "No Content".
std::string_view annotation_kind_name(std::int32_t kind);

// "Annotation: n / total" with a selection (n its 1-based number in the document), else
// "Annotations: total".
std::string annotation_count_text(const document::Document& doc);

// Whether every page's annotations have arrived: the page count is known and all are in.
bool all_annotations_in(const document::Document& doc);

// The annotation after (or before) the selection, wrapping over the pages that have annotations;
// none without a selection or without annotations.
std::optional<document::AnnotationAddress> step_annotation(const document::Document& doc, bool forward);

// Selects `address`: scrolls its row into view, marks the Document changed when the selection
// changes, requests its page and, with bounds, fits the camera to them.
void select_annotation(document::Document& doc, document::AnnotationAddress address,
                       const settings::AppSettings& settings, utils::Action<input::FitRect>* fit);

// Show All (true) / Hide All (false): the global flag and every annotation's visibility.
void set_all_annotations_visible(document::Document& doc, bool visible);

struct AnnotationsPanelContext {
    bool& open;
    document::Document& doc;
    const settings::AppSettings& settings;
    utils::Action<input::FitRect>* fit = nullptr;
    app::UpdateModeManager* updates = nullptr;
    std::optional<RevealRequest> reveal;
    GuiInputMask* mask = nullptr;  // the focused list keeps its keys from the keybindings
};

void annotations_panel_ui(AnnotationsPanelContext& context);

}  // namespace qx::core::ui
