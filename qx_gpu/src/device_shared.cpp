// The device's shared state: memory, the pending batch of queue writes, submission on the timeline
// semaphore, and retiring finished work (deferred destruction, callbacks, staging reuse).
//
// Sections: [memory and names] [pending batch] [submission] [retiring]

#include "qx_base/panic.hpp"
#include "vk_device.hpp"

#include <algorithm>
#include <cstring>

namespace qx::gpu::detail {

namespace {

// Queue writes collect in one open batch, pending, whose command buffer, staging chunks and
// retained objects stay together until submit swaps the batch out and queues it ahead of the
// caller's command buffers. Each submission gets the next timeline value and an in_flight record,
// which maintain later compares with the semaphore's counter to recycle pools and chunks, release
// objects and run callbacks. Where locks nest, they are taken in the order submit_mutex,
// write_gate, pending_mutex, retire_mutex, and new code must keep that order to avoid deadlock.
// Recorders share write_gate, while submit and drain take it exclusively to detach the batch.
constexpr uint64_t STAGING_CHUNK_SIZE = 4ull << 20;
constexpr uint64_t STAGING_ALIGNMENT = 16;

// Rounds up to a multiple of alignment by integer division: 20 with alignment 16 gives 35 / 16 *
// 16 = 32, while 16 stays 16 and 0 stays 0. The sum wraps if value is within alignment - 1 of the
// uint64_t maximum.
uint64_t align_up(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

// Orders all earlier commands on the queue before all later ones and makes their writes visible to
// them. The host stage and host read access also cover the CPU reading results from mapped memory
// once the work has completed.
void full_barrier(VkCommandBuffer cmd) {
    VkMemoryBarrier2 barrier{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2,
                             .srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                             .srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT,
                             .dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_HOST_BIT,
                             .dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT |
                                              VK_ACCESS_2_HOST_READ_BIT};
    VkDependencyInfo dependency{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO,
                                .memoryBarrierCount = 1,
                                .pMemoryBarriers = &barrier};
    vkCmdPipelineBarrier2(cmd, &dependency);
}

// Waits for the GPU, retires finished submissions, then discards the batch that was still being
// recorded: its commands never run, and its pool and chunks go back to the free lists.
void DeviceShared::drain() {
    vkDeviceWaitIdle(device);
    // The device is already idle, so the counter read in maintain covers the finished submissions
    // and no timeline wait is needed.
    maintain(false);
    Batch batch;
    {
        std::unique_lock gate(write_gate);
        std::lock_guard lock(pending_mutex);
        std::swap(batch, pending);
    }
    // Runs after the swap block has released its locks, so destructors of retained objects do not
    // execute under write_gate or pending_mutex.
    batch.retained.clear();
    std::lock_guard lock(retire_mutex);
    if (batch.pool != VK_NULL_HANDLE) {
        vkResetCommandPool(device, batch.pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
        free_pools.push_back(batch.pool);
    }
    free_chunks.insert(free_chunks.end(), batch.chunks.begin(), batch.chunks.end());
}

// Only the free lists are walked here, so drain must run first to move pools and chunks into them.
// The device goes last because every other destroy call needs it.
DeviceShared::~DeviceShared() {
    if (device == VK_NULL_HANDLE) return;
    drain();
    for (auto& chunk : free_chunks) {
        vkDestroyBuffer(device, chunk.buffer, nullptr);
        vkFreeMemory(device, chunk.memory, nullptr);
    }
    for (VkCommandPool pool : free_pools) vkDestroyCommandPool(device, pool, nullptr);
    vkDestroySemaphore(device, timeline, nullptr);
    vkDestroyDevice(device, nullptr);
}

// ---- [memory and names] ----

VkDeviceMemory DeviceShared::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                                      VkMemoryPropertyFlags preferred) {
    // Returns the lowest memory type index that the resource allows and that has every requested
    // flag, or -1. With memoryTypeBits 0b1010 only types 1 and 3 are considered.
    auto find = [&](VkMemoryPropertyFlags flags) -> int {
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((requirements.memoryTypeBits & (1u << i)) &&
                (memory.memoryTypes[i].propertyFlags & flags) == flags) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // Preferred flags are a wish: if no type has both sets, the search repeats with the required
    // flags alone, and only a failure there trips the assertion.
    int type = find(required | preferred);
    if (type < 0) type = find(required);
    QX_ASSERT(type >= 0, "no GPU memory type fits (bits {:#x})", requirements.memoryTypeBits);
    VkMemoryAllocateInfo info{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                              .allocationSize = requirements.size,
                              .memoryTypeIndex = static_cast<uint32_t>(type)};
    VkDeviceMemory result = VK_NULL_HANDLE;
    check(vkAllocateMemory(device, &info, nullptr, &result), "vkAllocateMemory");
    return result;
}

void DeviceShared::set_name(VkObjectType type, uint64_t handle, std::string_view label) {
    if (!instance->debug_utils || label.empty()) return;
    static const auto set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(instance->instance, "vkSetDebugUtilsObjectNameEXT"));
    if (!set_object_name) return;
    // A string_view need not be null-terminated, but pObjectName must be, hence the copy.
    std::string name(label);
    VkDebugUtilsObjectNameInfoEXT info{.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT,
                                       .objectType = type,
                                       .objectHandle = handle,
                                       .pObjectName = name.c_str()};
    set_object_name(device, &info);
}

// ---- [pending batch] ----

VkCommandPool DeviceShared::acquire_pool() {
    {
        // The lock covers only the free list; creating a new pool happens after it is released.
        std::lock_guard lock(retire_mutex);
        if (!free_pools.empty()) {
            VkCommandPool pool = free_pools.back();
            free_pools.pop_back();
            return pool;
        }
    }
    VkCommandPoolCreateInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                 .flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
                                 .queueFamilyIndex = queue_family};
    VkCommandPool pool = VK_NULL_HANDLE;
    check(vkCreateCommandPool(device, &info, nullptr, &pool), "vkCreateCommandPool");
    return pool;
}

// Opens the batch lazily, so a submission without queue writes carries no extra command buffer.
// The caller must hold pending_mutex. A non-null cmd means recording is already under way;
// swapping in a fresh Batch is what makes the next call start over.
void DeviceShared::begin_pending() {
    if (pending.cmd != VK_NULL_HANDLE) return;
    pending.pool = acquire_pool();
    VkCommandBufferAllocateInfo allocate_info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                              .commandPool = pending.pool,
                                              .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                              .commandBufferCount = 1};
    check(vkAllocateCommandBuffers(device, &allocate_info, &pending.cmd), "vkAllocateCommandBuffers");
    VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                   .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    check(vkBeginCommandBuffer(pending.cmd, &begin), "vkBeginCommandBuffer");
}

// Returns a mapped chunk with room for at least size bytes. Requests up to 4 MiB (4194304 bytes)
// reuse a free chunk or create a full 4 MiB one; a larger request gets a buffer of exactly its own
// size.
StagingChunk DeviceShared::take_chunk(uint64_t size) {
    if (size <= STAGING_CHUNK_SIZE) {
        std::lock_guard lock(retire_mutex);
        if (!free_chunks.empty()) {
            // Any free chunk fits without a size check, because none is ever created smaller than
            // STAGING_CHUNK_SIZE.
            StagingChunk chunk = free_chunks.back();
            free_chunks.pop_back();
            chunk.used = 0;
            return chunk;
        }
        size = STAGING_CHUNK_SIZE;
    }
    StagingChunk chunk;
    chunk.size = size;
    VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                            .size = size,
                            .usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                            .sharingMode = VK_SHARING_MODE_EXCLUSIVE};
    check(vkCreateBuffer(device, &info, nullptr, &chunk.buffer), "vkCreateBuffer (staging)");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, chunk.buffer, &requirements);
    // Coherent memory lets callers write through the mapping without flushing. The mapping is kept
    // for the chunk's lifetime, so reuse needs no new map call.
    chunk.memory = allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0);
    check(vkBindBufferMemory(device, chunk.buffer, chunk.memory, 0), "vkBindBufferMemory");
    void* mapped = nullptr;
    check(vkMapMemory(device, chunk.memory, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
    chunk.mapped = static_cast<std::byte*>(mapped);
    return chunk;
}

// Appends commands to the batch without submitting them; they run with the next submit. The record
// function is called with write_gate and pending_mutex held, so it should do nothing but record.
// The retained object stays alive until that submission has finished.
void DeviceShared::record_pending(const std::function<void(VkCommandBuffer)>& record,
                                  std::shared_ptr<const void> retain) {
    std::shared_lock gate(write_gate);
    std::lock_guard lock(pending_mutex);
    begin_pending();
    // Separates this work from whatever was recorded or submitted before, so writes to the same
    // resource take effect in call order.
    full_barrier(pending.cmd);
    record(pending.cmd);
    if (retain) pending.retained.push_back(std::move(retain));
}

// Like record_pending, but adds no barrier before the commands, so record must supply any ordering
// it needs itself. The semaphore is waited on by the whole submission, including commands recorded
// earlier in the batch.
void DeviceShared::record_pending_wait(const std::function<void(VkCommandBuffer)>& record,
                                       std::shared_ptr<const void> retain, VkSemaphore wait) {
    std::shared_lock gate(write_gate);
    std::lock_guard lock(pending_mutex);
    begin_pending();
    record(pending.cmd);
    if (retain) pending.retained.push_back(std::move(retain));
    pending.waits.push_back(wait);
}

// Shares submit_mutex with submit because Vulkan requires access to a queue to be externally
// synchronized. The result is returned unchecked, leaving the caller to handle codes such as an
// out-of-date swapchain.
VkResult DeviceShared::present(VkSwapchainKHR swapchain, uint32_t image, VkSemaphore wait) {
    std::lock_guard lock(submit_mutex);
    VkPresentInfoKHR info{.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR,
                          .waitSemaphoreCount = 1,
                          .pWaitSemaphores = &wait,
                          .swapchainCount = 1,
                          .pSwapchains = &swapchain,
                          .pImageIndices = &image};
    return vkQueuePresentKHR(queue, &info);
}

// Reserves staging space and records the copy first, then fills the bytes. That order works
// because the GPU reads them only after submission. Since fill runs with the gate held shared, it
// must not call submit or drain, which take the gate exclusively.
void DeviceShared::stage_write(std::shared_ptr<const void> retain, uint64_t size,
                               const std::function<void(std::byte*)>& fill,
                               const std::function<void(VkCommandBuffer, VkBuffer, uint64_t)>& record) {
    // The gate stays shared while the bytes are copied, so a submission never takes the batch
    // before its staging memory is filled; the copy itself runs outside the batch lock.
    std::shared_lock gate(write_gate);
    std::byte* destination = nullptr;
    {
        std::lock_guard lock(pending_mutex);
        begin_pending();
        uint64_t aligned = align_up(size, STAGING_ALIGNMENT);
        // Only the newest chunk is tried. With 4194288 of 4194304 bytes used, 16 remain, so a
        // 20-byte write, aligned to 32, opens a new chunk and the old tail stays unused until the
        // chunk is recycled.
        if (pending.chunks.empty() || pending.chunks.back().size - pending.chunks.back().used < aligned) {
            pending.chunks.push_back(take_chunk(aligned));
        }
        StagingChunk& chunk = pending.chunks.back();
        uint64_t offset = chunk.used;
        // Advancing used under the lock gives each writer its own range, which is why concurrent
        // fills need no lock between them.
        chunk.used += aligned;
        destination = chunk.mapped + offset;
        full_barrier(pending.cmd);
        record(pending.cmd, chunk.buffer, offset);
        if (retain) pending.retained.push_back(std::move(retain));
    }
    fill(destination);
}

// ---- [submission] ----

uint64_t DeviceShared::submit(std::vector<VkCommandBuffer> command_buffers, std::vector<VkCommandPool> pools,
                              Retained retained, VkSemaphore signal_binary) {
    // Held to the end so that timeline values reach the queue in increasing order, as a timeline
    // semaphore requires, and in_flight stays sorted by value.
    std::lock_guard submit_lock(submit_mutex);
    Batch batch;
    {
        // Taking the gate exclusively waits for every stage_write still copying into this batch.
        std::unique_lock gate(write_gate);
        std::lock_guard lock(pending_mutex);
        std::swap(batch, pending);
    }
    std::vector<VkCommandBufferSubmitInfo> buffers;
    if (batch.cmd != VK_NULL_HANDLE) {
        // Makes the batch's writes visible to the caller's command buffers, which follow it in the
        // same submission.
        full_barrier(batch.cmd);
        check(vkEndCommandBuffer(batch.cmd), "vkEndCommandBuffer");
        buffers.push_back({.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, .commandBuffer = batch.cmd});
        // The batch's pool joins the caller's pools; all of them are reset and put on the free
        // list once this submission completes, so the caller must give them up.
        pools.push_back(batch.pool);
    }
    for (VkCommandBuffer cmd : command_buffers) {
        buffers.push_back({.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, .commandBuffer = cmd});
    }
    std::vector<VkSemaphoreSubmitInfo> waits;
    for (VkSemaphore semaphore : batch.waits) {
        waits.push_back({.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO,
                         .semaphore = semaphore,
                         .stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT});
    }
    // If the last value was 7, this submission signals 8. The value advances even when there are
    // no command buffers at all.
    uint64_t value = last_submitted.load() + 1;
    std::vector<VkSemaphoreSubmitInfo> signals{{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO,
                                                .semaphore = timeline,
                                                .value = value,
                                                .stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT}};
    if (signal_binary != VK_NULL_HANDLE) {
        signals.push_back({.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO,
                           .semaphore = signal_binary,
                           .stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT});
    }
    VkSubmitInfo2 info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2,
                       .waitSemaphoreInfoCount = static_cast<uint32_t>(waits.size()),
                       .pWaitSemaphoreInfos = waits.data(),
                       .commandBufferInfoCount = static_cast<uint32_t>(buffers.size()),
                       .pCommandBufferInfos = buffers.data(),
                       .signalSemaphoreInfoCount = static_cast<uint32_t>(signals.size()),
                       .pSignalSemaphoreInfos = signals.data()};
    check(vkQueueSubmit2(queue, 1, &info, VK_NULL_HANDLE), "vkQueueSubmit2");
    // Stored only after the submit call, so a thread that reads last_submitted and waits for it is
    // waiting on a signal already queued.
    last_submitted.store(value);

    InFlight record{.value = value, .pools = std::move(pools), .retained = std::move(retained),
                    .chunks = std::move(batch.chunks)};
    for (auto& object : batch.retained) record.retained.push_back(std::move(object));
    std::lock_guard lock(retire_mutex);
    in_flight.push_back(std::move(record));
    return value;
}

// Blocks without a timeout until the counter reaches value, and returns at once if it already has.
// A value that has not been submitted blocks until some submission reaches it.
void DeviceShared::wait_for(uint64_t value) {
    VkSemaphoreWaitInfo info{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO,
                             .semaphoreCount = 1,
                             .pSemaphores = &timeline,
                             .pValues = &value};
    check(vkWaitSemaphores(device, &info, UINT64_MAX), "vkWaitSemaphores");
}

// ---- [retiring] ----

void DeviceShared::maintain(bool wait_all) {
    if (wait_all) wait_for(last_submitted.load());
    uint64_t completed = 0;
    check(vkGetSemaphoreCounterValue(device, timeline, &completed), "vkGetSemaphoreCounterValue");

    std::vector<InFlight> finished;
    std::vector<DueCallback> due;
    {
        std::lock_guard lock(retire_mutex);
        // Values ascend from the front, so the first unfinished record ends the search. With
        // completed at 5 and records 4, 5 and 6, the first two are taken.
        while (!in_flight.empty() && in_flight.front().value <= completed) {
            finished.push_back(std::move(in_flight.front()));
            in_flight.pop_front();
        }
        // Callbacks still waiting move to the front and due ones to the back. The stable partition
        // keeps both groups in the order they were registered.
        auto split = std::stable_partition(callbacks.begin(), callbacks.end(),
                                           [&](const DueCallback& c) { return c.value > completed; });
        std::move(split, callbacks.end(), std::back_inserter(due));
        callbacks.erase(split, callbacks.end());
    }
    std::vector<VkCommandPool> pools;
    std::vector<StagingChunk> chunks;
    for (InFlight& record : finished) {
        // Done without retire_mutex, since destructors are arbitrary code that may need this
        // device's locks.
        record.retained.clear();  // destroys objects whose last user was this submission
        for (VkCommandPool pool : record.pools) {
            vkResetCommandPool(device, pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
            pools.push_back(pool);
        }
        for (StagingChunk& chunk : record.chunks) {
            // Only standard chunks are kept for reuse; oversized ones are freed so that one large
            // upload does not hold its memory indefinitely.
            if (chunk.size == STAGING_CHUNK_SIZE) {
                chunks.push_back(chunk);
            } else {
                vkDestroyBuffer(device, chunk.buffer, nullptr);
                vkFreeMemory(device, chunk.memory, nullptr);
            }
        }
    }
    if (!pools.empty() || !chunks.empty()) {
        std::lock_guard lock(retire_mutex);
        free_pools.insert(free_pools.end(), pools.begin(), pools.end());
        free_chunks.insert(free_chunks.end(), chunks.begin(), chunks.end());
    }
    // Callbacks run last and outside the lock, after the finished submissions' objects are
    // released, so a callback may itself call add_callback.
    for (DueCallback& callback : due) callback.callback();
}

// Ties the callback to the latest submission so far; writes still in the pending batch are not
// covered. It never runs from here: even if that submission has already finished, it waits for the
// next maintain call.
void DeviceShared::add_callback(std::function<void()> callback) {
    uint64_t value = last_submitted.load();
    std::lock_guard lock(retire_mutex);
    callbacks.push_back({value, std::move(callback)});
}

}  // namespace qx::gpu::detail
