#pragma once
// The history of visited locations: the commands that save the view and jump back and forward,
// and the three systems that record the view at the start of every frame (First), jump
// (HandleActions) and store a saved view at the end of the frame (Last), each while a Document
// exists.

#include "qx_engine/plugin.hpp"

namespace qx::core::document {

struct SavePageLocationInHistory {};
struct JumpBackward {};
struct JumpForward {};

struct LocationHistoryPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::document
