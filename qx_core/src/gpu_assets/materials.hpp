#pragma once
// The seven material kinds of page content: four opaque, three blended. Their fields, bind
// groups and shaders come with the render assets.

namespace qx::core::gpu_assets {

struct VitrelVertexColorMaterial {};
struct VitrelImageMaterial {};
struct VitrelMsdfMaterial {};
struct VitrelHighlightMaterial {};
struct VitrelBlendVertexColorMaterial {};
struct VitrelBlendImageMaterial {};
struct VitrelBlendMsdfMaterial {};

}  // namespace qx::core::gpu_assets
