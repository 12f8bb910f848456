// Device: creation of buffers, textures, samplers, bind groups and layouts; Queue: writes,
// submission and work-done callbacks.
//
// Sections: [device] (creation, encoders, poll) [queue] (writes, submit)

#include "qx_gpu/device.hpp"

#include "qx_base/panic.hpp"
#include "vk_convert.hpp"
#include "vk_device.hpp"

#include <algorithm>
#include <cstring>
#include <map>

namespace qx::gpu {

namespace {

// Creates Vulkan objects from plain descriptors and feeds the queue with writes and finished
// command buffers. Creation wraps the handles in a shared object that keeps what it depends on
// alive, and leaves first-use work, such as zeroing a buffer or moving an image to its layout, to
// the device's pending commands. Queue writes go through staging memory, while submit collects
// command buffers, their pools and their retained objects for DeviceShared. A Device passes its
// DeviceOwner on to the Queues it returns, and the owner's destructor drains the shared state.
struct DeviceOwner {
    std::shared_ptr<detail::DeviceShared> shared;
    ~DeviceOwner() { shared->drain(); }
};

// The set layout, the pool sizes and the descriptor writes all take their type from here, and
// Vulkan requires the three to agree. A new binding kind therefore has to be added in this
// function first.
VkDescriptorType descriptor_type(const BindGroupLayoutEntry& entry) {
    switch (entry.kind) {
        case BindGroupLayoutEntry::Kind::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
        case BindGroupLayoutEntry::Kind::Texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case BindGroupLayoutEntry::Kind::Buffer: break;
    }
    // Read-only and writable storage give the same descriptor type, as Vulkan makes no distinction
    // at this level. A dynamic offset does change the type, and such a binding takes one value
    // from the offsets given to set_bind_group.
    if (entry.buffer.type == BufferBindingType::Uniform) {
        return entry.buffer.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC
                                               : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    }
    return entry.buffer.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC
                                           : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

}  // namespace

// ---- [device] ----

Device::Device(std::shared_ptr<detail::DeviceShared> shared)
    : shared_(shared), owner_(std::make_shared<DeviceOwner>(DeviceOwner{std::move(shared)})) {}

const Limits& Device::limits() const { return shared_->limits; }

const AdapterInfo& Device::adapter_info() const { return shared_->info; }

// The queue gets the owner as well as the shared state, so that a Queue can outlast the Device it
// came from.
Queue Device::queue() const { return Queue(shared_, owner_); }

// Gives each buffer its own memory allocation, bound at offset 0, and schedules a fill with zeros
// so that reads before the first write give a defined value.
Buffer Device::create_buffer(const BufferDescriptor& descriptor) const {
    QX_ASSERT(descriptor.size % COPY_BUFFER_ALIGNMENT == 0, "buffer \"{}\" size {} is not a multiple of 4",
              descriptor.label, descriptor.size);
    auto object = std::make_shared<detail::BufferObject>();
    object->device = shared_;
    object->size = descriptor.size;
    object->usage = descriptor.usage;
    VkDevice device = shared_->device;
    // Vulkan refuses a buffer of size 0, so an empty one gets 4 bytes underneath. object->size
    // keeps the requested 0.
    VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                            .size = std::max<uint64_t>(descriptor.size, 4),
                            .usage = detail::to_vk(descriptor.usage),
                            .sharingMode = VK_SHARING_MODE_EXCLUSIVE};
    detail::check(vkCreateBuffer(device, &info, nullptr, &object->buffer), "vkCreateBuffer");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, object->buffer, &requirements);
    // Buffers the CPU reads back ask for host-visible, coherent memory, so that no explicit
    // invalidation is needed before reading, and for cached memory, which makes CPU reads fast.
    // Other buffers ask for device-local memory.
    const bool host_read = descriptor.usage.contains(BufferUsage::MapRead);
    object->memory = host_read
                         ? shared_->allocate(requirements,
                                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                             VK_MEMORY_PROPERTY_HOST_CACHED_BIT)
                         : shared_->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    detail::check(vkBindBufferMemory(device, object->buffer, object->memory, 0), "vkBindBufferMemory");
    if (host_read) {
        void* mapped = nullptr;
        // The mapping is made once and its pointer kept in the object; Vulkan allows memory to
        // stay mapped while the GPU uses it.
        detail::check(vkMapMemory(device, object->memory, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
        object->mapped = static_cast<std::byte*>(mapped);
    }
    shared_->set_name(VK_OBJECT_TYPE_BUFFER, detail::raw_handle(object->buffer), descriptor.label);
    // The raw handle is copied for the lambda because object is moved into the returned Buffer.
    // Passing object alongside gives the pending work its own reference to the buffer.
    // VK_WHOLE_SIZE rounds down to a multiple of 4, which loses nothing here since the size is
    // already one.
    VkBuffer buffer = object->buffer;
    shared_->record_pending(
        [buffer](VkCommandBuffer cmd) { vkCmdFillBuffer(cmd, buffer, 0, VK_WHOLE_SIZE, 0); }, object);
    return Buffer(std::move(object), shared_->new_id());
}

// Sizes the buffer from the contents and ignores descriptor.size. The length is rounded up to a
// multiple of 4, so 5 bytes give (5 + 3) / 4 * 4 = 8.
Buffer Device::create_buffer_init(const BufferDescriptor& descriptor, std::span<const std::byte> contents) const {
    BufferDescriptor padded = descriptor;
    padded.size = (contents.size() + 3) / 4 * 4;
    Buffer buffer = create_buffer(padded);
    if (!contents.empty()) {
        // write_buffer accepts only multiples of 4, so the contents are copied into a padded array
        // whose tail is zero. Writing the rounded size straight from contents would read past its
        // end.
        std::vector<std::byte> bytes(padded.size, std::byte{0});
        std::memcpy(bytes.data(), contents.data(), contents.size());
        // The write has to take effect after the zero fill that create_buffer schedules; the other
        // way round, the fill would wipe the contents.
        queue().write_buffer(buffer, 0, bytes);
    }
    return buffer;
}

// Creates a 2D image with its own device-local memory. The third size component becomes the number
// of array layers, never a depth.
Texture Device::create_texture(const TextureDescriptor& descriptor) const {
    auto object = std::make_shared<detail::TextureObject>();
    object->device = shared_;
    object->descriptor = descriptor;
    VkDevice device = shared_->device;
    VkImageCreateInfo info{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                           .imageType = VK_IMAGE_TYPE_2D,
                           .format = detail::to_vk(descriptor.format),
                           .extent = {descriptor.size.width, descriptor.size.height, 1},
                           .mipLevels = descriptor.mip_level_count,
                           .arrayLayers = descriptor.size.depth_or_array_layers,
                           .samples = detail::to_vk_samples(descriptor.sample_count),
                           .tiling = VK_IMAGE_TILING_OPTIMAL,
                           .usage = detail::to_vk(descriptor.usage, descriptor.format),
                           .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
                           .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED};
    detail::check(vkCreateImage(device, &info, nullptr, &object->image), "vkCreateImage");
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, object->image, &requirements);
    object->memory = shared_->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    detail::check(vkBindImageMemory(device, object->image, object->memory, 0), "vkBindImageMemory");
    shared_->set_name(VK_OBJECT_TYPE_IMAGE, detail::raw_handle(object->image), descriptor.label);

    VkImage image = object->image;
    VkImageAspectFlags aspect = detail::aspect_of(descriptor.format);
    // Brings all mip levels and layers into the GENERAL layout, the one that attachments, copies
    // and descriptors name in this layer. It must run before the first use and just once, as a
    // transition from UNDEFINED lets the driver discard the contents.
    shared_->record_pending(
        [image, aspect](VkCommandBuffer cmd) {
            // No source stage is named because nothing has used the new image yet. The destination
            // covers all commands, as the first use may be of any kind. Ignoring the queue
            // families means that no ownership transfer takes place.
            VkImageMemoryBarrier2 barrier{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2,
                                          .srcStageMask = VK_PIPELINE_STAGE_2_NONE,
                                          .dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                          .dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
                                          .oldLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                                          .newLayout = VK_IMAGE_LAYOUT_GENERAL,
                                          .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                          .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                          .image = image,
                                          .subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0,
                                                               VK_REMAINING_ARRAY_LAYERS}};
            VkDependencyInfo dependency{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO,
                                        .imageMemoryBarrierCount = 1,
                                        .pImageMemoryBarriers = &barrier};
            vkCmdPipelineBarrier2(cmd, &dependency);
        },
        object);
    return Texture(std::move(object), shared_->new_id());
}

Sampler Device::create_sampler(const SamplerDescriptor& descriptor) const {
    auto object = std::make_shared<detail::SamplerObject>();
    object->device = shared_;
    // Anisotropic filtering needs both the device feature and a request above 1. A request for 16
    // on a device without the feature quietly gives a sampler with anisotropy off and a maximum of
    // 1.
    const bool anisotropy = shared_->sampler_anisotropy && descriptor.max_anisotropy > 1;
    // Without a compare function, compareEnable is false and Vulkan ignores the Always given as
    // compareOp. The border colour likewise matters only to axes that use ClampToBorder.
    VkSamplerCreateInfo info{.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
                             .magFilter = detail::to_vk(descriptor.mag_filter),
                             .minFilter = detail::to_vk(descriptor.min_filter),
                             .mipmapMode = detail::to_vk_mipmap(descriptor.mipmap_filter),
                             .addressModeU = detail::to_vk(descriptor.address_mode_u),
                             .addressModeV = detail::to_vk(descriptor.address_mode_v),
                             .addressModeW = detail::to_vk(descriptor.address_mode_w),
                             .mipLodBias = 0.0f,
                             .anisotropyEnable = anisotropy,
                             .maxAnisotropy = anisotropy ? static_cast<float>(descriptor.max_anisotropy) : 1.0f,
                             .compareEnable = descriptor.compare.has_value(),
                             .compareOp = detail::to_vk(descriptor.compare.value_or(CompareFunction::Always)),
                             .minLod = descriptor.lod_min_clamp,
                             .maxLod = descriptor.lod_max_clamp,
                             .borderColor = detail::to_vk(descriptor.border_color.value_or(BorderColor::TransparentBlack)),
                             .unnormalizedCoordinates = VK_FALSE};
    detail::check(vkCreateSampler(shared_->device, &info, nullptr, &object->sampler), "vkCreateSampler");
    shared_->set_name(VK_OBJECT_TYPE_SAMPLER, detail::raw_handle(object->sampler), descriptor.label);
    return Sampler(std::move(object), shared_->new_id());
}

BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const {
    auto object = std::make_shared<detail::BindGroupLayoutObject>();
    object->device = shared_;
    object->entries = descriptor.entries;
    // The stored copy is ordered by binding number, so entries listed as 2, 0, 1 are kept as 0, 1,
    // 2 whatever order the caller used. Vulkan requires the numbers within one layout to be
    // distinct.
    std::ranges::sort(object->entries, {}, &BindGroupLayoutEntry::binding);
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const auto& entry : object->entries) {
        bindings.push_back({.binding = entry.binding,
                            .descriptorType = descriptor_type(entry),
                            .descriptorCount = 1,
                            .stageFlags = detail::to_vk(entry.visibility)});
    }
    VkDescriptorSetLayoutCreateInfo info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
                                         .bindingCount = static_cast<uint32_t>(bindings.size()),
                                         .pBindings = bindings.data()};
    detail::check(vkCreateDescriptorSetLayout(shared_->device, &info, nullptr, &object->layout),
                  "vkCreateDescriptorSetLayout");
    shared_->set_name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, detail::raw_handle(object->layout), descriptor.label);
    return BindGroupLayout(std::move(object), shared_->new_id());
}

// Allocates one descriptor set from a pool of its own and fills all its bindings. The asserts tie
// each entry to the layout: the counts must match, the binding must exist there and the resource
// must be of the kind it names.
BindGroup Device::create_bind_group(const BindGroupDescriptor& descriptor) const {
    QX_ASSERT(descriptor.layout, "bind group \"{}\" has no layout", descriptor.label);
    auto object = std::make_shared<detail::BindGroupObject>();
    // The group keeps its layout object, and through it the device state, for as long as it lives.
    object->layout = descriptor.layout.object();
    const auto& layout_entries = object->layout->entries;
    VkDevice device = shared_->device;

    // The pool is sized for exactly this set. A layout with two plain uniform buffers, a texture
    // and a sampler gives three pool sizes, with counts 2, 1 and 1.
    std::map<VkDescriptorType, uint32_t> counts;
    for (const auto& entry : layout_entries) ++counts[descriptor_type(entry)];
    std::vector<VkDescriptorPoolSize> sizes;
    for (auto [type, count] : counts) sizes.push_back({type, count});
    VkDescriptorPoolCreateInfo pool_info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
                                         .maxSets = 1,
                                         .poolSizeCount = static_cast<uint32_t>(sizes.size()),
                                         .pPoolSizes = sizes.data()};
    detail::check(vkCreateDescriptorPool(device, &pool_info, nullptr, &object->pool), "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo allocate_info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                              .descriptorPool = object->pool,
                                              .descriptorSetCount = 1,
                                              .pSetLayouts = &object->layout->layout};
    detail::check(vkAllocateDescriptorSets(device, &allocate_info, &object->set), "vkAllocateDescriptorSets");
    shared_->set_name(VK_OBJECT_TYPE_DESCRIPTOR_SET, detail::raw_handle(object->set), descriptor.label);

    // Together with the lookup in the loop, equal counts mean that entries with distinct binding
    // numbers fill the whole layout, leaving no descriptor unwritten.
    QX_ASSERT(descriptor.entries.size() == layout_entries.size(), "bind group \"{}\" has {} entries, its layout {}",
              descriptor.label, descriptor.entries.size(), layout_entries.size());
    // The writes hold pointers into these vectors until vkUpdateDescriptorSets runs, so both get
    // their full size up front. Growing them with push_back could move the elements and leave
    // earlier pointers dangling.
    std::vector<VkDescriptorBufferInfo> buffer_infos(descriptor.entries.size());
    std::vector<VkDescriptorImageInfo> image_infos(descriptor.entries.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < descriptor.entries.size(); ++i) {
        const BindGroupEntry& entry = descriptor.entries[i];
        // Entries are matched by binding number, not by position, so the caller may list them in
        // any order.
        auto layout_entry = std::ranges::find(layout_entries, entry.binding, &BindGroupLayoutEntry::binding);
        QX_ASSERT(layout_entry != layout_entries.end(), "bind group \"{}\": binding {} is not in its layout",
                  descriptor.label, entry.binding);
        VkWriteDescriptorSet write{.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                                   .dstSet = object->set,
                                   .dstBinding = entry.binding,
                                   .descriptorCount = 1,
                                   .descriptorType = descriptor_type(*layout_entry)};
        if (const auto* binding = std::get_if<BufferBinding>(&entry.resource)) {
            QX_ASSERT(layout_entry->kind == BindGroupLayoutEntry::Kind::Buffer && binding->buffer,
                      "bind group \"{}\": binding {} wants a buffer", descriptor.label, entry.binding);
            // An absent size means the rest of the buffer: offset 64 in a buffer of 256 bytes
            // binds 192. With a dynamic offset an explicit size is needed, because the offset is
            // added on top and Vulkan requires the shifted range to stay inside the buffer.
            uint64_t size = binding->size.value_or(binding->buffer.size() - binding->offset);
            buffer_infos[i] = {binding->buffer.object()->buffer, binding->offset, size};
            write.pBufferInfo = &buffer_infos[i];
            // The set itself stores bare handles, so this reference is what keeps the buffer alive
            // while the group exists. Views and samplers are held the same way.
            object->resources.push_back(binding->buffer.object());
        } else if (const auto* view = std::get_if<TextureView>(&entry.resource)) {
            QX_ASSERT(layout_entry->kind == BindGroupLayoutEntry::Kind::Texture && *view,
                      "bind group \"{}\": binding {} wants a texture view", descriptor.label, entry.binding);
            // The layout named here must be the one the image is in when a shader reads it, which
            // is GENERAL after the transition made at creation.
            image_infos[i] = {VK_NULL_HANDLE, view->object()->view, VK_IMAGE_LAYOUT_GENERAL};
            write.pImageInfo = &image_infos[i];
            object->resources.push_back(view->object());
        } else {
            const auto& sampler = std::get<Sampler>(entry.resource);
            QX_ASSERT(layout_entry->kind == BindGroupLayoutEntry::Kind::Sampler && sampler,
                      "bind group \"{}\": binding {} wants a sampler", descriptor.label, entry.binding);
            // A separate sampler descriptor uses only the sampler handle; Vulkan ignores the view
            // and layout fields.
            image_infos[i] = {sampler.object()->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            write.pImageInfo = &image_infos[i];
            object->resources.push_back(sampler.object());
        }
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return BindGroup(std::move(object), shared_->new_id());
}

// The position of a group layout in the list becomes its set number in shaders and the index for
// set_bind_group. The group objects are kept too, since flush_groups uses their number to decide
// how many slots to bind.
PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const {
    auto object = std::make_shared<detail::PipelineLayoutObject>();
    object->device = shared_;
    std::vector<VkDescriptorSetLayout> layouts;
    for (const auto& group : descriptor.bind_group_layouts) {
        QX_ASSERT(group, "pipeline layout \"{}\" has a null bind group layout", descriptor.label);
        object->groups.push_back(group.object());
        layouts.push_back(group.object()->layout);
    }
    VkPipelineLayoutCreateInfo info{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                    .setLayoutCount = static_cast<uint32_t>(layouts.size()),
                                    .pSetLayouts = layouts.data()};
    detail::check(vkCreatePipelineLayout(shared_->device, &info, nullptr, &object->layout), "vkCreatePipelineLayout");
    shared_->set_name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, detail::raw_handle(object->layout), descriptor.label);
    return PipelineLayout(std::move(object), shared_->new_id());
}

// Takes a command pool for this encoder alone, allocates one command buffer from it and starts
// recording at once. As pools must not be used from two threads at a time, separate pools keep
// encoders from sharing one while recording.
CommandEncoder Device::create_command_encoder(std::string_view label) const {
    auto state = std::make_shared<detail::EncoderState>();
    state->device = shared_;
    state->pool = shared_->acquire_pool();
    VkCommandBufferAllocateInfo allocate_info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                              .commandPool = state->pool,
                                              .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                              .commandBufferCount = 1};
    detail::check(vkAllocateCommandBuffers(shared_->device, &allocate_info, &state->cmd), "vkAllocateCommandBuffers");
    // One-time submission matches Queue::submit, which refuses a command buffer that was already
    // submitted.
    VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                   .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    detail::check(vkBeginCommandBuffer(state->cmd, &begin), "vkBeginCommandBuffer");
    shared_->set_name(VK_OBJECT_TYPE_COMMAND_BUFFER, detail::raw_handle(state->cmd), label);
    return CommandEncoder(std::move(state));
}

void Device::poll(PollMode mode) const { shared_->maintain(mode == PollMode::Wait); }

// ---- [queue] ----

void Queue::write_buffer(const Buffer& buffer, uint64_t offset, std::span<const std::byte> data) const {
    // An empty write returns before the checks, so its offset may be anything.
    if (data.empty()) return;
    QX_ASSERT(offset % 4 == 0 && data.size() % 4 == 0, "buffer writes need offset and size multiples of 4 ({}, {})",
              offset, data.size());
    QX_ASSERT(offset + data.size() <= buffer.size(), "buffer write of {} bytes at {} overruns {} bytes", data.size(),
              offset, buffer.size());
    VkBuffer destination = buffer.object()->buffer;
    // The first lambda fills the staging memory, the second records the copy into the buffer. Both
    // capture by reference, so stage_write has to run them before it returns; deferring either
    // would leave it with dangling references to the arguments.
    shared_->stage_write(
        buffer.object(), data.size(), [&](std::byte* staging) { std::memcpy(staging, data.data(), data.size()); },
        [&](VkCommandBuffer cmd, VkBuffer staging, uint64_t staging_offset) {
            VkBufferCopy region{staging_offset, offset, data.size()};
            vkCmdCopyBuffer(cmd, staging, destination, 1, &region);
        });
}

// Copies texel rows from the caller's layout into tightly packed staging memory and from there
// into the texture. The caller's strides need no 256-byte alignment, unlike in the command
// encoder's copies.
void Queue::write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                          const ImageDataLayout& layout, Extent3d size) const {
    const Texture& texture = destination.texture;
    // Widened to 64 bits before multiplying, so the sizes built from it below are computed in 64
    // bits as well.
    const uint64_t row = static_cast<uint64_t>(size.width) * texel_size(texture.format());
    const uint32_t rows = size.height;
    const uint32_t layers = size.depth_or_array_layers;
    if (row == 0 || rows == 0 || layers == 0) return;
    const uint64_t bytes_per_row = layout.bytes_per_row.value_or(static_cast<uint32_t>(row));
    const uint64_t rows_per_image = layout.rows_per_image.value_or(rows);
    QX_ASSERT(rows == 1 || bytes_per_row >= row, "texture write: bytes per row {} below the row size {}",
              bytes_per_row, row);
    // The last row needs only its own bytes, not a full stride. Ten four-byte texels (row 40), 4
    // rows and a stride of 64 need 3 * 64 + 40 = 232 bytes, not 256. A second layer with
    // rows_per_image 4 adds 4 * 64, giving 488.
    const uint64_t last = layout.offset + (layers - 1) * rows_per_image * bytes_per_row + (rows - 1) * bytes_per_row + row;
    QX_ASSERT(last <= data.size(), "texture write needs {} bytes of data, has {}", last, data.size());
    VkImage image = texture.object()->image;
    VkImageAspectFlags aspect = detail::aspect_of(texture.format());
    shared_->stage_write(
        texture.object(), row * rows * layers,
        [&](std::byte* staging) {
            for (uint32_t layer = 0; layer < layers; ++layer) {
                for (uint32_t y = 0; y < rows; ++y) {
                    // Padding between rows and layers is dropped on the way. With the same
                    // numbers, row 2 of layer 1 is read at 256 + 128 = 384 and written at (4 + 2)
                    // * 40 = 240.
                    std::memcpy(staging + (static_cast<uint64_t>(layer) * rows + y) * row,
                                data.data() + layout.offset + layer * rows_per_image * bytes_per_row + y * bytes_per_row,
                                row);
                }
            }
        },
        [&](VkCommandBuffer cmd, VkBuffer staging, uint64_t staging_offset) {
            // Row length and image height are left at 0, which Vulkan takes as tightly packed.
            // That fits the staging data only because the rows were repacked; keeping the caller's
            // stride there would require setting both.
            VkBufferImageCopy region{.bufferOffset = staging_offset,
                                     .imageSubresource = {aspect, destination.mip_level, destination.origin.z, layers},
                                     .imageOffset = {static_cast<int32_t>(destination.origin.x),
                                                     static_cast<int32_t>(destination.origin.y), 0},
                                     .imageExtent = {size.width, size.height, 1}};
            vkCmdCopyBufferToImage(cmd, staging, image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
        });
}

// Gathers the command buffers in the order given and passes them to DeviceShared in a single call,
// together with their pools and the objects they use.
void Queue::submit(std::vector<CommandBuffer> command_buffers) const {
    std::vector<VkCommandBuffer> buffers;
    std::vector<VkCommandPool> pools;
    detail::Retained retained;
    for (auto& command_buffer : command_buffers) {
        const auto& state = command_buffer.state();
        QX_ASSERT(state && state->finished && !state->submitted, "submitting a command buffer twice or unfinished");
        // Marked inside the loop, so the assert also catches the same recording appearing twice in
        // one list.
        state->submitted = true;
        buffers.push_back(state->cmd);
        pools.push_back(state->pool);
        // The pool now belongs to the submission. Clearing the handle keeps the encoder state from
        // referring to a pool that may be reused for other work.
        state->pool = VK_NULL_HANDLE;
        // The references move to the submission as well, so the command buffer can be destroyed
        // right after this call without releasing objects the GPU still needs.
        for (auto& object : state->retained) retained.push_back(std::move(object));
        state->retained.clear();
    }
    shared_->submit(std::move(buffers), std::move(pools), std::move(retained));
    // The same upkeep as a poll that does not wait, so it happens on each submit even if the
    // program never calls poll().
    shared_->maintain(false);
}

// The callback moves into the shared device state, so whatever it captures by reference must stay
// alive until it has run.
void Queue::on_submitted_work_done(std::function<void()> callback) const {
    shared_->add_callback(std::move(callback));
}

}  // namespace qx::gpu
