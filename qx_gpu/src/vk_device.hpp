#pragma once
// Internal: the Vulkan objects behind the public handles, and the device state they share.
// Only the layer's own .cpp files include this header.
//
// Sections: [instance] [device] [objects]
//
// How work flows (the "submission model"):
// - Every image lives in VK_IMAGE_LAYOUT_GENERAL after creation (swapchain images move to
//   PRESENT_SRC only for presentation), so passes need memory barriers only, no layout tracking.
// - Queue writes, buffer zeroing and image initialisation are recorded into the pending batch, a
//   command buffer that is submitted first at the next submission.
// - Every submission signals the timeline semaphore with the next value. Objects used by a
//   submission are retained (shared references) until the timeline passes its value; this is the
//   deferred destruction of objects still in flight.
// - Lock order: submit_mutex -> write_gate -> pending_mutex -> retire_mutex.

#include "qx_gpu/handles.hpp"
#include "qx_gpu/instance.hpp"
#include "qx_gpu/types.hpp"

#include <vulkan/vulkan.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace qx::gpu::detail {

// Panics with the call's name when a Vulkan call fails in a way the program cannot recover from.
void check(VkResult result, std::string_view what);

// ---- [instance] ----

struct InstanceShared {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    bool debug_utils = false;
    bool surface_support = false;
    bool xcb_surface = false;  // VK_KHR_xcb_surface is enabled
    std::function<void(std::string_view)> on_validation_message;
    ~InstanceShared();
};

struct AdapterData {
    std::shared_ptr<InstanceShared> instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    AdapterInfo info;
    Limits limits;
};

// ---- [device] ----

struct StagingChunk {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::byte* mapped = nullptr;
    uint64_t size = 0;
    uint64_t used = 0;
};

using Retained = std::vector<std::shared_ptr<const void>>;

struct Batch {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    Retained retained;
    std::vector<StagingChunk> chunks;
    std::vector<VkSemaphore> waits;  // binary semaphores (swapchain acquisition)
};

struct InFlight {
    uint64_t value = 0;
    std::vector<VkCommandPool> pools;
    Retained retained;
    std::vector<StagingChunk> chunks;
};

struct DueCallback {
    uint64_t value = 0;
    std::function<void()> callback;
};

struct DeviceShared {
    std::shared_ptr<InstanceShared> instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory{};
    Limits limits;
    AdapterInfo info;
    bool fill_mode_non_solid = false;
    bool sampler_anisotropy = false;
    bool depth_clamp = false;
    // Debug labels of passes (present with VK_EXT_debug_utils), for validation messages and tools.
    PFN_vkCmdBeginDebugUtilsLabelEXT begin_label = nullptr;
    PFN_vkCmdEndDebugUtilsLabelEXT end_label = nullptr;
    VkSemaphore timeline = VK_NULL_HANDLE;
    std::atomic<uint64_t> next_id{1};

    std::mutex submit_mutex;
    std::atomic<uint64_t> last_submitted{0};  // written under submit_mutex

    std::shared_mutex write_gate;  // shared: a queue write in progress; exclusive: taking the batch
    std::mutex pending_mutex;
    Batch pending;

    std::mutex retire_mutex;
    std::deque<InFlight> in_flight;
    std::vector<StagingChunk> free_chunks;
    std::vector<VkCommandPool> free_pools;
    std::vector<DueCallback> callbacks;

    ~DeviceShared();

    uint64_t new_id() { return next_id.fetch_add(1, std::memory_order_relaxed); }
    VkDeviceMemory allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                            VkMemoryPropertyFlags preferred);
    void set_name(VkObjectType type, uint64_t handle, std::string_view label);

    VkCommandPool acquire_pool();  // a reset pool with one primary command buffer allocated by the caller
    // Records into the pending batch under its lock; `retain` keeps objects alive until it ran.
    void record_pending(const std::function<void(VkCommandBuffer)>& record, std::shared_ptr<const void> retain);
    // Like record_pending; the batch's submission also waits for `wait` (a binary semaphore).
    void record_pending_wait(const std::function<void(VkCommandBuffer)>& record, std::shared_ptr<const void> retain,
                             VkSemaphore wait);
    // Presents under the queue lock.
    VkResult present(VkSwapchainKHR swapchain, uint32_t image, VkSemaphore wait);
    // Copies bytes into staging memory and records a buffer-to-buffer or buffer-to-image copy.
    void stage_write(std::shared_ptr<const void> retain, uint64_t size,
                     const std::function<void(std::byte*)>& fill,
                     const std::function<void(VkCommandBuffer, VkBuffer, uint64_t)>& record);
    // Submits the pending batch and then `command_buffers` as one submission; returns its value.
    uint64_t submit(std::vector<VkCommandBuffer> command_buffers, std::vector<VkCommandPool> pools, Retained retained,
                    VkSemaphore signal_binary = VK_NULL_HANDLE);
    void wait_for(uint64_t value);
    void maintain(bool wait_all);
    void add_callback(std::function<void()> callback);
    // Waits for all work, releases everything in flight and drops the unsubmitted batch.
    void drain();

private:
    StagingChunk take_chunk(uint64_t size);  // under pending_mutex
    void begin_pending();                    // under pending_mutex
};

// A barrier making every earlier write visible to every later access, the host's reads included.
void full_barrier(VkCommandBuffer cmd);

// ---- [objects] ----

struct BufferObject {
    std::shared_ptr<DeviceShared> device;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::byte* mapped = nullptr;  // host-visible buffers (MapRead) stay mapped for their life
    uint64_t size = 0;
    BufferUsages usage;
    std::atomic<bool> map_ready{false};
    ~BufferObject();
};

struct TextureObject {
    std::shared_ptr<DeviceShared> device;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;  // null for swapchain images
    TextureDescriptor descriptor;
    std::shared_ptr<const void> owner;  // keeps a swapchain alive while its image is used
    ~TextureObject();
};

struct TextureViewObject {
    std::shared_ptr<TextureObject> texture;
    VkImageView view = VK_NULL_HANDLE;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    uint32_t base_mip_level = 0;
    ~TextureViewObject();
};

struct SamplerObject {
    std::shared_ptr<DeviceShared> device;
    VkSampler sampler = VK_NULL_HANDLE;
    ~SamplerObject();
};

struct BindGroupLayoutObject {
    std::shared_ptr<DeviceShared> device;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    std::vector<BindGroupLayoutEntry> entries;
    ~BindGroupLayoutObject();
};

struct BindGroupObject {
    std::shared_ptr<BindGroupLayoutObject> layout;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    Retained resources;
    ~BindGroupObject();
};

struct PipelineLayoutObject {
    std::shared_ptr<DeviceShared> device;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<BindGroupLayoutObject>> groups;
    ~PipelineLayoutObject();
};

struct ShaderModuleObject {
    std::shared_ptr<DeviceShared> device;
    VkShaderModule module = VK_NULL_HANDLE;
    ~ShaderModuleObject();
};

struct RenderPipelineObject {
    std::shared_ptr<PipelineLayoutObject> layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    ~RenderPipelineObject();
};

struct ComputePipelineObject {
    std::shared_ptr<PipelineLayoutObject> layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    ~ComputePipelineObject();
};

struct EncoderState {
    std::shared_ptr<DeviceShared> device;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    Retained retained;
    bool in_pass = false;
    bool labelled_pass = false;
    bool finished = false;
    bool submitted = false;
    // Render and compute pass state.
    std::shared_ptr<PipelineLayoutObject> pipeline_layout;
    VkPipelineBindPoint bind_point = VK_PIPELINE_BIND_POINT_GRAPHICS;
    struct BoundGroup {
        VkDescriptorSet set = VK_NULL_HANDLE;
        std::vector<uint32_t> offsets;
        bool dirty = false;
    };
    std::vector<BoundGroup> groups;
    ~EncoderState();
};

}  // namespace qx::gpu::detail
