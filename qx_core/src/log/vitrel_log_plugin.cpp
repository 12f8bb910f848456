/*
 * Sets up the log at once when the plugin is built.
 */
#include "log/vitrel_log_plugin.hpp"

#include "log/log_facility.hpp"
#include "utils/directories.hpp"

namespace qx::core::log {

void VitrelLogPlugin::build(engine::App&) { set_up_logging(utils::log_file_path()); }

}  // namespace qx::core::log
