#pragma once
// Plain values of the GPU layer: formats, usages, states and descriptors.
//
// Sections: [errors] [flags] [formats] [buffers and textures] [samplers] [bind groups]
// [pipelines] [passes and copies] [limits and features]
//
// The shapes follow the WebGPU model the render code is written against; no Vulkan type appears
// here. Conventions: clip space has y up and depth 0..1 (as in WebGPU); a texture row copied to or
// from a buffer by a command encoder starts at a multiple of COPY_BYTES_PER_ROW_ALIGNMENT.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::gpu {

// ---- [errors] ----

struct GpuError {
    std::string message;
};

// ---- [flags] ----

template <class Bits>
struct Flags {
    uint32_t bits = 0;
    constexpr Flags() = default;
    constexpr Flags(Bits bit) : bits(static_cast<uint32_t>(bit)) {}
    constexpr explicit Flags(uint32_t raw) : bits(raw) {}
    constexpr Flags operator|(Flags other) const { return Flags(bits | other.bits); }
    constexpr bool contains(Flags other) const { return (bits & other.bits) == other.bits; }
    constexpr bool operator==(const Flags&) const = default;
};

// Marks an enumeration as the bits of a Flags set, so that `a | b` of two bits gives the set.
template <class Bits>
inline constexpr bool IS_FLAG_BITS = false;

template <class Bits>
    requires IS_FLAG_BITS<Bits>
constexpr Flags<Bits> operator|(Bits a, Bits b) {
    return Flags<Bits>(a) | Flags<Bits>(b);
}

enum class BufferUsage : uint32_t {
    MapRead = 1 << 0,
    MapWrite = 1 << 1,
    CopySrc = 1 << 2,
    CopyDst = 1 << 3,
    Index = 1 << 4,
    Vertex = 1 << 5,
    Uniform = 1 << 6,
    Storage = 1 << 7,
};
using BufferUsages = Flags<BufferUsage>;
template <>
inline constexpr bool IS_FLAG_BITS<BufferUsage> = true;

enum class TextureUsage : uint32_t {
    CopySrc = 1 << 0,
    CopyDst = 1 << 1,
    TextureBinding = 1 << 2,
    StorageBinding = 1 << 3,
    RenderAttachment = 1 << 4,
};
using TextureUsages = Flags<TextureUsage>;
template <>
inline constexpr bool IS_FLAG_BITS<TextureUsage> = true;

enum class ShaderStage : uint32_t {
    Vertex = 1 << 0,
    Fragment = 1 << 1,
    Compute = 1 << 2,
};
using ShaderStages = Flags<ShaderStage>;
template <>
inline constexpr bool IS_FLAG_BITS<ShaderStage> = true;

enum class ColorWrite : uint32_t {
    Red = 1 << 0,
    Green = 1 << 1,
    Blue = 1 << 2,
    Alpha = 1 << 3,
};
using ColorWrites = Flags<ColorWrite>;
template <>
inline constexpr bool IS_FLAG_BITS<ColorWrite> = true;
inline constexpr ColorWrites COLOR_WRITES_NONE{};
inline constexpr ColorWrites COLOR_WRITES_ALL{0xFu};

// ---- [formats] ----

enum class TextureFormat : uint8_t {
    Rgba8Unorm,
    Rgba8UnormSrgb,
    Bgra8Unorm,
    Bgra8UnormSrgb,
    Depth32Float,
    Depth16Unorm,
};

// Bytes of one texel (every format here is uncompressed).
uint32_t texel_size(TextureFormat format);
bool is_depth_format(TextureFormat format);
bool is_srgb_format(TextureFormat format);

enum class VertexFormat : uint8_t {
    Float32,
    Float32x2,
    Float32x3,
    Float32x4,
    // Integer attributes reach the shader bit for bit (GLSL uint / uvec*): no float conversion.
    Uint32,
    Uint32x2,
    Uint32x3,
    Uint32x4,
    Unorm8x4,
};

enum class IndexFormat : uint8_t { Uint16, Uint32 };

// ---- [buffers and textures] ----

struct BufferDescriptor {
    std::string label;
    uint64_t size = 0;  // a multiple of 4
    BufferUsages usage;
};

struct Extent3d {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth_or_array_layers = 1;
    bool operator==(const Extent3d&) const = default;
};

struct Origin3d {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

enum class TextureDimension : uint8_t { D2 };

struct TextureDescriptor {
    std::string label;
    Extent3d size;
    uint32_t mip_level_count = 1;
    uint32_t sample_count = 1;
    TextureDimension dimension = TextureDimension::D2;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    TextureUsages usage;
};

// Every field left empty takes the texture's own value (the default view). A view keeps the
// texture's format (textures have no extra view formats).
struct TextureViewDescriptor {
    std::string label{};
    std::optional<TextureFormat> format{};
    uint32_t base_mip_level = 0;
    std::optional<uint32_t> mip_level_count{};
};

// ---- [samplers] ----

enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat, ClampToBorder };
enum class FilterMode : uint8_t { Nearest, Linear };
enum class CompareFunction : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BorderColor : uint8_t { TransparentBlack, OpaqueBlack, OpaqueWhite };

struct SamplerDescriptor {
    std::string label;
    AddressMode address_mode_u = AddressMode::ClampToEdge;
    AddressMode address_mode_v = AddressMode::ClampToEdge;
    AddressMode address_mode_w = AddressMode::ClampToEdge;
    FilterMode mag_filter = FilterMode::Nearest;
    FilterMode min_filter = FilterMode::Nearest;
    FilterMode mipmap_filter = FilterMode::Nearest;
    float lod_min_clamp = 0.0f;
    float lod_max_clamp = 32.0f;
    std::optional<CompareFunction> compare{};
    uint16_t max_anisotropy = 1;  // 1 = off
    std::optional<BorderColor> border_color{};
};

// ---- [bind groups] ----

enum class BufferBindingType : uint8_t { Uniform, Storage, ReadOnlyStorage };

struct BufferBindingLayout {
    BufferBindingType type = BufferBindingType::Uniform;
    bool has_dynamic_offset = false;
    uint64_t min_binding_size = 0;  // 0 = not checked
};

enum class SamplerBindingType : uint8_t { Filtering, NonFiltering, Comparison };

struct SamplerBindingLayout {
    SamplerBindingType type = SamplerBindingType::Filtering;
};

enum class TextureSampleType : uint8_t { Float, UnfilterableFloat, Depth, Uint, Sint };

struct TextureBindingLayout {
    TextureSampleType sample_type = TextureSampleType::Float;
    bool multisampled = false;
};

struct BindGroupLayoutEntry {
    uint32_t binding = 0;
    ShaderStages visibility{};
    enum class Kind : uint8_t { Buffer, Sampler, Texture } kind = Kind::Buffer;
    BufferBindingLayout buffer{};
    SamplerBindingLayout sampler{};
    TextureBindingLayout texture{};

    static BindGroupLayoutEntry uniform(uint32_t binding, ShaderStages visibility, bool dynamic_offset = false,
                                        uint64_t min_size = 0);
    static BindGroupLayoutEntry storage(uint32_t binding, ShaderStages visibility, bool read_only,
                                        uint64_t min_size = 0);
    static BindGroupLayoutEntry texture_2d(uint32_t binding, ShaderStages visibility, TextureSampleType type,
                                           bool multisampled = false);
    static BindGroupLayoutEntry sampler_of(uint32_t binding, ShaderStages visibility, SamplerBindingType type);
};

struct BindGroupLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayoutEntry> entries;
};

// ---- [pipelines] ----

enum class VertexStepMode : uint8_t { Vertex, Instance };

struct VertexAttribute {
    VertexFormat format = VertexFormat::Float32x4;
    uint64_t offset = 0;
    uint32_t shader_location = 0;
};

struct VertexBufferLayout {
    uint64_t array_stride = 0;
    VertexStepMode step_mode = VertexStepMode::Vertex;
    std::vector<VertexAttribute> attributes;
};

enum class PrimitiveTopology : uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class FrontFace : uint8_t { Ccw, Cw };
enum class CullMode : uint8_t { None, Front, Back };
enum class PolygonMode : uint8_t { Fill, Line, Point };

struct PrimitiveState {
    PrimitiveTopology topology = PrimitiveTopology::TriangleList;
    std::optional<IndexFormat> strip_index_format;
    FrontFace front_face = FrontFace::Ccw;
    CullMode cull_mode = CullMode::None;
    PolygonMode polygon_mode = PolygonMode::Fill;
    bool unclipped_depth = false;
    bool operator==(const PrimitiveState&) const = default;
};

struct DepthBiasState {
    int32_t constant = 0;
    float slope_scale = 0.0f;
    float clamp = 0.0f;
    bool operator==(const DepthBiasState&) const = default;
};

// Stencil is always off in this program.
struct DepthStencilState {
    TextureFormat format = TextureFormat::Depth32Float;
    bool depth_write_enabled = false;
    CompareFunction depth_compare = CompareFunction::Always;
    DepthBiasState bias{};
    bool operator==(const DepthStencilState&) const = default;
};

struct MultisampleState {
    uint32_t count = 1;
    uint32_t mask = ~0u;
    bool alpha_to_coverage_enabled = false;
    bool operator==(const MultisampleState&) const = default;
};

enum class BlendFactor : uint8_t {
    Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst, DstAlpha, OneMinusDstAlpha,
    SrcAlphaSaturated, Constant, OneMinusConstant,
};
enum class BlendOperation : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

struct BlendComponent {
    BlendFactor src_factor = BlendFactor::One;
    BlendFactor dst_factor = BlendFactor::Zero;
    BlendOperation operation = BlendOperation::Add;
    bool operator==(const BlendComponent&) const = default;
};

struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
    bool operator==(const BlendState&) const = default;
};

struct ColorTargetState {
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::optional<BlendState> blend{};  // empty = replace
    ColorWrites write_mask = COLOR_WRITES_ALL;
    bool operator==(const ColorTargetState&) const = default;
};

// ---- [passes and copies] ----

inline constexpr uint32_t COPY_BYTES_PER_ROW_ALIGNMENT = 256;
inline constexpr uint64_t COPY_BUFFER_ALIGNMENT = 4;

enum class LoadOp : uint8_t { Clear, Load };
enum class StoreOp : uint8_t { Store, Discard };

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
};

// Half-open range start..end, as in "vertices 0..3".
struct Range {
    uint32_t start = 0;
    uint32_t end = 0;
};

struct ImageDataLayout {
    uint64_t offset = 0;
    std::optional<uint32_t> bytes_per_row;   // needed when more than one row is copied
    std::optional<uint32_t> rows_per_image{};  // needed when more than one layer is copied
};

// ---- [limits and features] ----

struct Limits {
    uint32_t max_texture_dimension_2d = 0;
    uint64_t max_buffer_size = 0;
    uint32_t max_storage_buffer_binding_size = 0;
    uint32_t max_uniform_buffer_binding_size = 0;
    uint32_t min_uniform_buffer_offset_alignment = 0;
    uint32_t min_storage_buffer_offset_alignment = 0;
    uint32_t max_bind_groups = 0;
};

enum class DeviceType : uint8_t { DiscreteGpu, IntegratedGpu, Other, VirtualGpu, Cpu };
enum class Backend : uint8_t { Vulkan, Dx12, Metal };

struct AdapterInfo {
    std::string name;
    DeviceType device_type = DeviceType::Other;
    Backend backend = Backend::Vulkan;
    std::string driver;
    uint32_t vendor_id = 0;
    uint32_t device_id = 0;
};

}  // namespace qx::gpu
