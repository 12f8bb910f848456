/*
 * Compiles the GLSL text of one shader stage to SPIR-V words for Vulkan 1.3 with shaderc, or
 * returns the compiler's messages as the error.
 */
#include "qx_gpu/shader_compiler.hpp"

#include <shaderc/shaderc.hpp>

#include <string>

namespace qx::gpu {

std::expected<std::vector<uint32_t>, GpuError> compile_glsl(std::string_view source, ShaderStage stage,
                                                           std::string_view name) {
    // Vertex is the fallback for a stage that is neither Fragment nor Compute.
    shaderc_shader_kind kind = shaderc_glsl_vertex_shader;
    if (stage == ShaderStage::Fragment) kind = shaderc_glsl_fragment_shader;
    if (stage == ShaderStage::Compute) kind = shaderc_glsl_compute_shader;
    shaderc::CompileOptions options;
    options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    options.SetSourceLanguage(shaderc_source_language_glsl);
    options.SetOptimizationLevel(shaderc_optimization_level_performance);
    shaderc::Compiler compiler;
    // shaderc wants a null-terminated name, which a string_view does not promise. The name appears
    // in its error messages.
    const std::string file(name);
    // The entry point is fixed as "main"; compose() maps any other name onto it with a #define.
    shaderc::SpvCompilationResult result =
        compiler.CompileGlslToSpv(source.data(), source.size(), kind, file.c_str(), "main", options);
    if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
        std::string message = result.GetErrorMessage();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return std::unexpected(GpuError{message});
    }
    return std::vector<uint32_t>(result.cbegin(), result.cend());
}

}  // namespace qx::gpu
