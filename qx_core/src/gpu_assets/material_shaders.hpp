#pragma once
// The program's shaders by fixed handle, and the shader modules they import.
//
// The GLSL files of material_shaders/ are embedded when the build is configured
// (embedded_material_shader). VitrelShaders maps fixed handles (distinct constants) to shared
// sources; it is one store held by a resource in the main world and the same store in the render
// world, so a pipeline built on either side finds the same source objects. Modules are registered
// in the pipeline cache's composer by import path (add_embedded_shader_module) and imported with
// #import by the shaders.

#include "qx_engine/plugin.hpp"
#include "qx_gpu/shader_composer.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace qx::core::gpu_assets {

// Where the embedded files live in the source tree; a shader's name is this folder plus its file.
inline constexpr std::string_view MATERIAL_SHADERS_DIR = "qx_core/src/gpu_assets/material_shaders/";

// The text of material_shaders/<file_name>, or nothing for a file that is not there.
std::optional<std::string_view> embedded_material_shader(std::string_view file_name);

struct ShaderHandle {
    std::uint64_t value = 0;
    friend auto operator<=>(const ShaderHandle&, const ShaderHandle&) = default;
};

class VitrelShaders {
public:
    // Stores `source` under `handle`, replacing what was there.
    void insert(ShaderHandle handle, std::shared_ptr<const gpu::ShaderSource> source) const;
    std::shared_ptr<const gpu::ShaderSource> get(ShaderHandle handle) const;  // null when absent
    std::size_t size() const;
    // Whether both resources share one store.
    friend bool operator==(const VitrelShaders& a, const VitrelShaders& b) { return a.store_ == b.store_; }

private:
    struct Store {
        mutable std::mutex mutex;
        std::map<ShaderHandle, std::shared_ptr<const gpu::ShaderSource>> sources;
    };
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

// The embedded file as a shader source named by its path in the source tree; panics when the file
// is not embedded (a start-up invariant).
std::shared_ptr<const gpu::ShaderSource> embedded_shader_source(std::string_view file_name);

// The VitrelShaders of the application, created in both worlds (one store) unless present.
const VitrelShaders& vitrel_shaders(engine::App& app);

// Registers the embedded module file under the import path it declares, unless a module of
// `import_path` is registered already; panics when the file is missing or does not parse.
void add_embedded_shader_module(gpu::ShaderComposer& composer, std::string_view import_path,
                                std::string_view file_name);

}  // namespace qx::core::gpu_assets
