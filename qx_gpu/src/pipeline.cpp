// Shader modules, render pipelines (dynamic rendering, dynamic viewport and scissor) and compute
// pipelines.

#include "qx_base/panic.hpp"
#include "qx_gpu/device.hpp"
#include "vk_convert.hpp"
#include "vk_device.hpp"

namespace qx::gpu {

namespace {

// The entry point is fixed, so each SPIR-V module must export one called "main". The module must
// not be null, and it has to outlive the pipeline creation call because only its raw handle is
// stored here.
VkPipelineShaderStageCreateInfo stage_info(VkShaderStageFlagBits stage, const ShaderModule& module) {
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
            .stage = stage,
            .module = module.object()->module,
            .pName = "main"};
}

}  // namespace

// Hands the SPIR-V words to the driver and returns a refusal as GpuError. The words must not be
// empty, as Vulkan requires a code size above 0.
std::expected<ShaderModule, GpuError> Device::create_shader_module(std::string_view label,
                                                                   std::span<const uint32_t> spirv) const {
    auto object = std::make_shared<detail::ShaderModuleObject>();
    object->device = shared_;
    // The size is in bytes, not words: 300 words give 1200. Using whole uint32_t values also meets
    // Vulkan's demand for a multiple of 4.
    VkShaderModuleCreateInfo info{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                                  .codeSize = spirv.size_bytes(),
                                  .pCode = spirv.data()};
    if (VkResult result = vkCreateShaderModule(shared_->device, &info, nullptr, &object->module);
        result != VK_SUCCESS) {
        // After a failed call the handle is not to be relied on, so it is nulled before the object
        // is dropped.
        object->module = VK_NULL_HANDLE;
        return std::unexpected(
            GpuError{fmt::format("shader module \"{}\" was refused (error {})", label, static_cast<int>(result))});
    }
    shared_->set_name(VK_OBJECT_TYPE_SHADER_MODULE, detail::raw_handle(object->module), label);
    return ShaderModule(std::move(object), shared_->new_id());
}

// Translates the descriptor into Vulkan state structs held in local variables, which point at one
// another, and passes them to the driver in one call. A missing layout or vertex shader trips an
// assertion, whereas an unsupported polygon mode or a driver refusal comes back as GpuError.
std::expected<RenderPipeline, GpuError> Device::create_render_pipeline(
    const RenderPipelineDescriptor& descriptor) const {
    QX_ASSERT(descriptor.layout && descriptor.vertex.module, "render pipeline \"{}\" lacks a layout or vertex shader",
              descriptor.label);
    // The flag was recorded by request_device. Without the feature Vulkan permits only filled
    // polygons, so other modes are refused before the driver sees them.
    if (descriptor.primitive.polygon_mode != PolygonMode::Fill && !shared_->fill_mode_non_solid) {
        return std::unexpected(GpuError{fmt::format("render pipeline \"{}\": the device draws filled polygons only",
                                                    descriptor.label)});
    }
    std::vector<VkPipelineShaderStageCreateInfo> stages{
        stage_info(VK_SHADER_STAGE_VERTEX_BIT, descriptor.vertex.module)};
    // The fragment stage is optional; a pipeline without one can still write depth and ends up
    // with no colour attachments below.
    if (descriptor.fragment) stages.push_back(stage_info(VK_SHADER_STAGE_FRAGMENT_BIT, descriptor.fragment->module));

    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // The position in the buffer list becomes the binding number, and each attribute repeats it.
    // With a per-vertex layout first and a per-instance layout second, the second one's attributes
    // get binding 1. Shader locations share one number space across all buffers, so they must not
    // repeat between layouts.
    for (uint32_t slot = 0; slot < descriptor.vertex.buffers.size(); ++slot) {
        const VertexBufferLayout& buffer = descriptor.vertex.buffers[slot];
        bindings.push_back({slot, static_cast<uint32_t>(buffer.array_stride),
                            buffer.step_mode == VertexStepMode::Vertex ? VK_VERTEX_INPUT_RATE_VERTEX
                                                                       : VK_VERTEX_INPUT_RATE_INSTANCE});
        for (const VertexAttribute& attribute : buffer.attributes) {
            attributes.push_back({attribute.shader_location, slot, detail::to_vk(attribute.format),
                                  static_cast<uint32_t>(attribute.offset)});
        }
    }
    // Takes raw pointers into the two vectors, which must not grow after this point. Both may be
    // empty, for shaders that compute positions from the vertex index.
    VkPipelineVertexInputStateCreateInfo vertex_input{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
        .vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size()),
        .pVertexBindingDescriptions = bindings.data(),
        .vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size()),
        .pVertexAttributeDescriptions = attributes.data()};
    const PrimitiveState& primitive = descriptor.primitive;
    // Only the presence of a strip index format matters here: it turns primitive restart on. The
    // index value that restarts a strip follows from the index type bound at draw time.
    VkPipelineInputAssemblyStateCreateInfo input_assembly{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
        .topology = detail::to_vk(primitive.topology),
        .primitiveRestartEnable = primitive.strip_index_format.has_value()};
    // Only the counts are fixed. The pointers stay null because the rectangles themselves are
    // dynamic state.
    VkPipelineViewportStateCreateInfo viewport{.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
                                               .viewportCount = 1,
                                               .scissorCount = 1};
    const DepthBiasState bias = descriptor.depth_stencil ? descriptor.depth_stencil->bias : DepthBiasState{};
    // Bias is enabled by a nonzero constant or slope: constant 2 with slope 0 switches it on with
    // factor 2.0. Requesting unclipped depth on a device without depth clamping falls back to
    // normal clipping and raises no error. The line width has to be 1.0, since request_device does
    // not enable wide lines.
    VkPipelineRasterizationStateCreateInfo rasterization{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
        .depthClampEnable = primitive.unclipped_depth && shared_->depth_clamp,
        .polygonMode = detail::to_vk(primitive.polygon_mode),
        .cullMode = detail::to_vk(primitive.cull_mode),
        .frontFace = detail::to_vk(primitive.front_face),
        .depthBiasEnable = bias.constant != 0 || bias.slope_scale != 0.0f,
        .depthBiasConstantFactor = static_cast<float>(bias.constant),
        .depthBiasClamp = bias.clamp,
        .depthBiasSlopeFactor = bias.slope_scale,
        .lineWidth = 1.0f};
    const MultisampleState& multisample = descriptor.multisample;
    // Vulkan reads one 32-bit mask word per 32 samples, so a single word suffices for every sample
    // count up to 32. The local gives the struct a VkSampleMask to point at and must live until
    // the pipeline is created.
    VkSampleMask sample_mask = multisample.mask;
    VkPipelineMultisampleStateCreateInfo multisample_info{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
        .rasterizationSamples = detail::to_vk_samples(multisample.count),
        .pSampleMask = &sample_mask,
        .alphaToCoverageEnable = multisample.alpha_to_coverage_enabled};
    // Zeroed fields mean no depth test and no depth writes, and the undefined format tells dynamic
    // rendering that there is no depth attachment. Both hold if the descriptor has no depth state.
    VkPipelineDepthStencilStateCreateInfo depth{.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
    if (descriptor.depth_stencil) {
        // Enabled even for pipelines that only write depth, because Vulkan performs no depth
        // writes while the test is off. A compare function that always passes gives the effect of
        // no test.
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = descriptor.depth_stencil->depth_write_enabled;
        depth.depthCompareOp = detail::to_vk(descriptor.depth_stencil->depth_compare);
        depth_format = detail::to_vk(descriptor.depth_stencil->format);
    }
    // These two lists run in parallel: entry i of each describes colour attachment i, so every
    // path through the loop must push to both.
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    std::vector<VkFormat> color_formats;
    if (descriptor.fragment) {
        for (const auto& target : descriptor.fragment->targets) {
            VkPipelineColorBlendAttachmentState blend{};
            if (!target) {
                // An empty target keeps its place so that later ones do not shift. Targets A,
                // none, B give formats A, UNDEFINED, B, and shader output 2 still reaches B. The
                // zeroed blend state has an empty write mask.
                color_formats.push_back(VK_FORMAT_UNDEFINED);
                blends.push_back(blend);
                continue;
            }
            color_formats.push_back(detail::to_vk(target->format));
            blend.colorWriteMask = detail::to_vk(target->write_mask);
            // Without a blend state the zeroed fields leave blending off, and the shader output
            // replaces the stored colour. Targets may differ in this, which is why request_device
            // demands independent blend.
            if (target->blend) {
                const BlendState& state = *target->blend;
                blend.blendEnable = VK_TRUE;
                blend.srcColorBlendFactor = detail::to_vk(state.color.src_factor);
                blend.dstColorBlendFactor = detail::to_vk(state.color.dst_factor);
                blend.colorBlendOp = detail::to_vk(state.color.operation);
                blend.srcAlphaBlendFactor = detail::to_vk(state.alpha.src_factor);
                blend.dstAlphaBlendFactor = detail::to_vk(state.alpha.dst_factor);
                blend.alphaBlendOp = detail::to_vk(state.alpha.operation);
            }
            blends.push_back(blend);
        }
    }
    VkPipelineColorBlendStateCreateInfo color_blend{.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
                                                    .attachmentCount = static_cast<uint32_t>(blends.size()),
                                                    .pAttachments = blends.data()};
    // Viewport and scissor must be set on the command buffer before drawing. In return, a resized
    // target needs no new pipeline.
    VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
                                             .dynamicStateCount = 2,
                                             .pDynamicStates = dynamic_states};
    // Stands in for a render pass object. The formats listed here must match the attachments of
    // the rendering in which the pipeline is later used.
    VkPipelineRenderingCreateInfo rendering{.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO,
                                            .colorAttachmentCount = static_cast<uint32_t>(color_formats.size()),
                                            .pColorAttachmentFormats = color_formats.data(),
                                            .depthAttachmentFormat = depth_format};
    // Refers by pointer to nearly every local built above, so all of them have to stay in scope
    // until vkCreateGraphicsPipelines returns.
    VkGraphicsPipelineCreateInfo info{.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                      .pNext = &rendering,
                                      .stageCount = static_cast<uint32_t>(stages.size()),
                                      .pStages = stages.data(),
                                      .pVertexInputState = &vertex_input,
                                      .pInputAssemblyState = &input_assembly,
                                      .pViewportState = &viewport,
                                      .pRasterizationState = &rasterization,
                                      .pMultisampleState = &multisample_info,
                                      .pDepthStencilState = &depth,
                                      .pColorBlendState = &color_blend,
                                      .pDynamicState = &dynamic,
                                      .layout = descriptor.layout.object()->layout};
    auto object = std::make_shared<detail::RenderPipelineObject>();
    // The layout is recorded with the pipeline, while shader modules are not: Vulkan needs those
    // only during creation.
    object->layout = descriptor.layout.object();
    if (VkResult result = vkCreateGraphicsPipelines(shared_->device, VK_NULL_HANDLE, 1, &info, nullptr,
                                                    &object->pipeline);
        result != VK_SUCCESS) {
        object->pipeline = VK_NULL_HANDLE;
        return std::unexpected(GpuError{
            fmt::format("render pipeline \"{}\" failed (error {})", descriptor.label, static_cast<int>(result))});
    }
    // Naming and the new id come after success, so a failed pipeline consumes no id.
    shared_->set_name(VK_OBJECT_TYPE_PIPELINE, detail::raw_handle(object->pipeline), descriptor.label);
    return RenderPipeline(std::move(object), shared_->new_id());
}

// Needs only a layout and one shader stage, with no fixed-function state to translate. Errors are
// split as for render pipelines: missing inputs trip the assertion and driver refusals are
// returned as GpuError.
std::expected<ComputePipeline, GpuError> Device::create_compute_pipeline(
    const ComputePipelineDescriptor& descriptor) const {
    QX_ASSERT(descriptor.layout && descriptor.module, "compute pipeline \"{}\" lacks a layout or shader",
              descriptor.label);
    VkComputePipelineCreateInfo info{.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO,
                                     .stage = stage_info(VK_SHADER_STAGE_COMPUTE_BIT, descriptor.module),
                                     .layout = descriptor.layout.object()->layout};
    auto object = std::make_shared<detail::ComputePipelineObject>();
    object->layout = descriptor.layout.object();
    if (VkResult result = vkCreateComputePipelines(shared_->device, VK_NULL_HANDLE, 1, &info, nullptr,
                                                   &object->pipeline);
        result != VK_SUCCESS) {
        // The object is discarded on return, and the null handle marks that there is no pipeline
        // to destroy.
        object->pipeline = VK_NULL_HANDLE;
        return std::unexpected(GpuError{
            fmt::format("compute pipeline \"{}\" failed (error {})", descriptor.label, static_cast<int>(result))});
    }
    shared_->set_name(VK_OBJECT_TYPE_PIPELINE, detail::raw_handle(object->pipeline), descriptor.label);
    return ComputePipeline(std::move(object), shared_->new_id());
}

}  // namespace qx::gpu
