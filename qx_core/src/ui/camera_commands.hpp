#pragma once
// The camera and history commands the panels send: FitLinkTarget moves the view to a destination
// in the document (the camera handler also remembers the previous location);
// SavePageLocationInHistory remembers the current location before a jump.

#include "document/location_history_plugin.hpp"
#include "input/camera_commands.hpp"

namespace qx::core::ui {

using document::SavePageLocationInHistory;
using input::FitLinkTarget;

}  // namespace qx::core::ui
