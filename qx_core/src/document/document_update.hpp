#pragma once
// document_update (Update, while the Document exists): takes in every waiting loader message,
// notices the end of the load, sends the two initial camera fits and keeps the frame loop awake
// while pages are still arriving.

#include "app/window_resources.hpp"
#include "document/document.hpp"
#include "input/fit_rect.hpp"
#include "qx_engine/system_param.hpp"
#include "settings/app_settings.hpp"
#include "utils/action.hpp"

#include <string_view>

namespace qx::core::document {

inline constexpr std::string_view DOCUMENT_TARGET = "qx_core::document";

// Each frame, in order: drain the channel while Loading (disconnected: end the load as Canceled
// when aborted or when DocumentInfo never came, else as Loaded with the library's resource store of
// this thread emptied; either with its log line); the initial fits; the search upkeep; while still
// Loading, a short wake-up when the current page is complete, else continuous frames.
void document_update(engine::ResMut<Document> document, engine::ResMut<utils::Action<input::FitRect>> fit_rect,
                     engine::ResMut<app::UpdateModeManager> update_mode, engine::Res<settings::AppSettings> settings,
                     engine::Res<app::PrimaryWindowReady> window_ready);

}  // namespace qx::core::document
