/*
 * Turns embedded shader text into shared source objects, keeps them by handle behind one mutex,
 * and registers module files with a shader composer. Copies of a VitrelShaders point at the same
 * store, so a source inserted through one world's resource is found through the other's.
 */
#include "gpu_assets/material_shaders.hpp"

#include "qx_base/panic.hpp"
#include "qx_engine/app.hpp"
#include "qx_render/render_app.hpp"

#include <string>

namespace qx::core::gpu_assets {

void VitrelShaders::insert(ShaderHandle handle, std::shared_ptr<const gpu::ShaderSource> source) const {
    std::lock_guard lock(store_->mutex);
    store_->sources.insert_or_assign(handle, std::move(source));
}

std::shared_ptr<const gpu::ShaderSource> VitrelShaders::get(ShaderHandle handle) const {
    std::lock_guard lock(store_->mutex);
    // The pointer is copied out under the lock, so the caller's source stays alive even if insert
    // replaces the entry afterwards.
    const auto it = store_->sources.find(handle);
    return it == store_->sources.end() ? nullptr : it->second;
}

std::size_t VitrelShaders::size() const {
    std::lock_guard lock(store_->mutex);
    return store_->sources.size();
}

std::shared_ptr<const gpu::ShaderSource> embedded_shader_source(std::string_view file_name) {
    const auto text = embedded_material_shader(file_name);
    QX_ASSERT(text.has_value(), "the shader file {} is not embedded", file_name);
    return std::make_shared<const gpu::ShaderSource>(
        gpu::ShaderSource{std::string(MATERIAL_SHADERS_DIR) + std::string(file_name), std::string(*text)});
}

const VitrelShaders& vitrel_shaders(engine::App& app) {
    // Only the main world is checked. Returning early keeps a filled store from being replaced by
    // an empty one on a later call.
    if (const auto* shaders = app.world().get_resource<VitrelShaders>()) return *shaders;
    const VitrelShaders shaders;
    render::render_app(app).with_world([&](engine::World& w) { w.insert_resource(shaders); });
    app.insert_resource(shaders);
    return app.world().resource<VitrelShaders>();
}

void add_embedded_shader_module(gpu::ShaderComposer& composer, std::string_view import_path,
                                std::string_view file_name) {
    if (composer.has_module(import_path)) return;
    const auto added = composer.add_module(*embedded_shader_source(file_name));
    QX_ASSERT(added.has_value(), "the shader module {} does not parse: {}", file_name,
              added ? std::string() : added.error().message);
    // A file that declares another path would parse, yet leave shaders importing this one without
    // their module.
    QX_ASSERT(composer.has_module(import_path), "{} does not declare the import path {}", file_name, import_path);
}

}  // namespace qx::core::gpu_assets
