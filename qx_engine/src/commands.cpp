#include "qx_engine/commands.hpp"

namespace qx::engine {

void CommandQueue::apply(World& world) {
    // Commands may record further commands into this queue (through the world); take the batch.
    auto batch = std::move(commands_);
    commands_.clear();
    for (auto& command : batch) command(world);
}

}  // namespace qx::engine
