// Window surface and swapchain. Swapchain images live in the GENERAL layout while a frame renders
// into them (like every other image) and move to PRESENT_SRC just before presentation.
//
// Sections: [state] [capabilities] [configure] [acquire] [present]

#include "qx_gpu/surface.hpp"

#include "qx_base/panic.hpp"
#include "vk_convert.hpp"
#include "vk_device.hpp"

#include "x11_surface.hpp"

#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <deque>

namespace qx::gpu {

// ---- [state] ----

namespace detail {

// Shared owner of one VkSwapchainKHR. Each swapchain texture holds a reference through its owner
// field, so an old swapchain survives a new configure until its last texture is gone. The device
// reference keeps the VkDevice alive until the destroy call.
struct SwapchainObject {
    std::shared_ptr<DeviceShared> device;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    ~SwapchainObject() { vkDestroySwapchainKHR(device->device, swapchain, nullptr); }
};

// Semaphore for vkAcquireNextImageKHR, chosen before the image index is known and therefore pooled
// apart from the images.
struct ReusableSemaphore {
    VkSemaphore semaphore = VK_NULL_HANDLE;
    // Starts at 0 (free at once), is UINT64_MAX between acquire and present, then holds the
    // timeline value of the presenting submission.
    uint64_t free_after = 0;  // timeline value of the last submission that waited on it
};

// State shared by a Surface and the SurfaceTexture objects it hands out, so a frame can still be
// presented after the Surface handle is gone. The device is null until the first configure, which
// then ties the surface to that device.
struct SurfaceShared {
    std::shared_ptr<InstanceShared> instance;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    std::shared_ptr<DeviceShared> device;
    std::shared_ptr<SwapchainObject> swapchain;
    std::vector<Texture> images;
    // Tied to images and not to frames because a present gives no signal of its own when it has
    // finished waiting. Getting the same image from a later acquire is what shows that its
    // semaphore can be signalled again.
    std::vector<VkSemaphore> rendered;  // one per image, signalled by the frame's last submission
    std::vector<ReusableSemaphore> acquire_semaphores;
    // Holds indices, which stay valid when acquire_semaphores grows; SIZE_MAX means no acquire is
    // waiting to be matched with a present.
    std::vector<size_t> image_acquire;  // which acquire semaphore each image used
    // Timeline values of the frames handed to present(), oldest at the front.
    std::deque<uint64_t> frames_in_flight;
    SurfaceConfiguration configuration;
    PresentMode mode = PresentMode::Fifo;
    // Number of swapchains built so far; a configure that keeps the current one does not raise it.
    uint64_t created = 0;
    // The surface's own connection to the X server, when it has one (x11_surface.hpp).
    X11Connection connection;

    // Tears down from the most dependent object to the least: textures, swapchain, semaphores,
    // surface, connection. The wait comes first because the GPU may still be using the images and
    // semaphores. A surface that was not configured has no device and skips straight to the
    // surface itself.
    ~SurfaceShared() {
        if (device) {
            {
                // Vulkan requires outside synchronisation for a queue, so even the idle wait takes
                // the submit lock.
                std::lock_guard lock(device->submit_mutex);
                vkQueueWaitIdle(device->queue);
            }
            device->maintain(false);
            // The textures hold references to the swapchain, so they have to go before the reset
            // below can release it.
            images.clear();
            swapchain.reset();
            for (VkSemaphore semaphore : rendered) vkDestroySemaphore(device->device, semaphore, nullptr);
            for (auto& reusable : acquire_semaphores) vkDestroySemaphore(device->device, reusable.semaphore, nullptr);
        }
        if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance->instance, surface, nullptr);
        connection.reset();  // after the surface made on it
    }

    // Makes a binary semaphore, which is what acquire and present need. Requires device to be set.
    VkSemaphore new_semaphore() const {
        VkSemaphoreCreateInfo info{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore semaphore = VK_NULL_HANDLE;
        check(vkCreateSemaphore(device->device, &info, nullptr, &semaphore), "vkCreateSemaphore");
        return semaphore;
    }
};

}  // namespace detail

namespace {

// Falls back to FIFO, the one mode Vulkan requires every surface to support.
VkPresentModeKHR to_vk(PresentMode mode) {
    switch (mode) {
        case PresentMode::Fifo: return VK_PRESENT_MODE_FIFO_KHR;
        case PresentMode::Immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
        case PresentMode::Mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

std::vector<VkPresentModeKHR> supported_modes(VkPhysicalDevice physical, VkSurfaceKHR surface) {
    uint32_t count = 0;
    // With a null array the call only reports the count; the second call fills the vector.
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, modes.data());
    return modes;
}

// Layout change for the single mip level and layer of a swapchain image. It waits for all earlier
// commands and blocks all later ones, which is broad but needs no knowledge of what the frame did.
// The ignored queue families mean no ownership transfer.
void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 barrier{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2,
                                  .srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                  .srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT,
                                  .dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                  .dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
                                  .oldLayout = from,
                                  .newLayout = to,
                                  .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                  .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                                  .image = image,
                                  .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
    // Nothing later on the queue uses the image after this transition. The semaphore that
    // presentation waits on does the ordering, so the barrier needs no destination stage or
    // access.
    if (to == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR) {
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_NONE;
        barrier.dstAccessMask = VK_ACCESS_2_NONE;
    }
    VkDependencyInfo dependency{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO,
                                .imageMemoryBarrierCount = 1,
                                .pImageMemoryBarriers = &barrier};
    vkCmdPipelineBarrier2(cmd, &dependency);
}

}  // namespace

// Tries a surface on its own X11 connection first when the instance has XCB support, then falls
// back to SDL. A failure in SDL is the one that reaches the caller, with SDL's error text.
std::expected<Surface, GpuError> Surface::create(const Instance& instance, SDL_Window* window) {
    QX_ASSERT(instance.shared()->surface_support, "the instance was made without surface support");
    auto shared = std::make_shared<detail::SurfaceShared>();
    shared->instance = instance.shared();
    if (shared->instance->xcb_surface) {
        if (auto own = detail::create_x11_surface(shared->instance->instance, window)) {
            shared->surface = own->surface;
            // The connection moves in beside the surface made on it, so that the destructor can
            // close it after the surface is destroyed.
            shared->connection = std::move(own->connection);
        }
    }
    if (shared->surface == VK_NULL_HANDLE && !SDL_Vulkan_CreateSurface(window, instance.shared()->instance, &shared->surface)) {
        // Put back to null so that the destructor of shared does not try to destroy a surface that
        // was not made.
        shared->surface = VK_NULL_HANDLE;
        return std::unexpected(GpuError{std::string("no Vulkan surface for the window: ") + SDL_GetError()});
    }
    Surface surface;
    surface.shared_ = std::move(shared);
    return surface;
}

// ---- [capabilities] ----

SurfaceCapabilities Surface::capabilities(const Device& device) const {
    SurfaceCapabilities capabilities;
    VkPhysicalDevice physical = device.shared()->physical;
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, shared_->surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, shared_->surface, &count, formats.data());
    // The result follows the order of this list, not the driver's, and formats outside the list
    // are left out.
    for (TextureFormat format : {TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb, TextureFormat::Rgba8Unorm,
                                 TextureFormat::Rgba8UnormSrgb}) {
        if (std::ranges::any_of(formats, [&](const auto& f) { return f.format == detail::to_vk(format); })) {
            capabilities.formats.push_back(format);
        }
    }
    auto modes = supported_modes(physical, shared_->surface);
    for (PresentMode mode : {PresentMode::Fifo, PresentMode::Immediate, PresentMode::Mailbox}) {
        if (std::ranges::find(modes, to_vk(mode)) != modes.end()) capabilities.present_modes.push_back(mode);
    }
    return capabilities;
}

// Falls back step by step: Immediate, then Mailbox, then Fifo. A request for Immediate on a
// surface with only Fifo and Mailbox gives Mailbox; a request for Fifo is kept as it is.
PresentMode Surface::resolve_present_mode(const Device& device, PresentMode requested) const {
    auto modes = supported_modes(device.shared()->physical, shared_->surface);
    auto has = [&](PresentMode mode) { return std::ranges::find(modes, to_vk(mode)) != modes.end(); };
    if (requested == PresentMode::Immediate && has(PresentMode::Immediate)) return PresentMode::Immediate;
    if (requested != PresentMode::Fifo && has(PresentMode::Mailbox)) return PresentMode::Mailbox;
    return PresentMode::Fifo;
}

// ---- [configure] ----

void Surface::configure(const Device& device, const SurfaceConfiguration& configuration) {
    // Rebuilds the swapchain in a fixed order: settle the mode, leave early if nothing changes,
    // drain the queue, create the new swapchain from the old one, then replace the per-image
    // state.
    detail::SurfaceShared& s = *shared_;
    // A minimised window has no size; the current swapchain (if any) stays until it has one again.
    if (configuration.width == 0 || configuration.height == 0) return;
    const PresentMode mode = resolve_present_mode(device, configuration.present_mode);
    // Compares configurations by the mode they resolve to, not the one requested. With only Fifo
    // and Mailbox available, going from Immediate to Mailbox resolves to Mailbox both times, so
    // the swapchain is kept.
    auto effective = [&](SurfaceConfiguration c, PresentMode m) {
        c.present_mode = m;
        return c;
    };
    if (s.swapchain && s.device == device.shared() &&
        effective(s.configuration, s.mode) == effective(configuration, mode)) {
        s.configuration = configuration;  // same swapchain: nothing really changed
        return;
    }
    QX_ASSERT(!s.device || s.device == device.shared(), "a surface is configured for one device only");
    s.device = device.shared();
    detail::DeviceShared& d = *s.device;
    {
        // The old images may still be in use by submitted work, so the queue is drained before
        // they are replaced.
        std::lock_guard lock(d.submit_mutex);
        vkQueueWaitIdle(d.queue);
    }
    d.maintain(false);

    VkBool32 supported = VK_FALSE;
    // Vulkan requires this query to report support before a swapchain is made for the surface.
    vkGetPhysicalDeviceSurfaceSupportKHR(d.physical, d.queue_family, s.surface, &supported);
    QX_ASSERT(supported, "the device's queue cannot present to this surface");
    VkSurfaceCapabilitiesKHR caps;
    detail::check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d.physical, s.surface, &caps),
                  "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    // The size must lie in the range the surface allows. If minimum and maximum width are both
    // 1904, a request for 1920 becomes 1904.
    VkExtent2D extent{std::clamp(configuration.width, caps.minImageExtent.width, caps.maxImageExtent.width),
                      std::clamp(configuration.height, caps.minImageExtent.height, caps.maxImageExtent.height)};
    // One image more than the allowed latency, so one can be on screen while the others are in
    // flight. A latency of 2 with a minimum of 2 gives max(2, 3) = 3.
    uint32_t image_count = std::max(caps.minImageCount, configuration.desired_maximum_frame_latency + 1);
    // A maxImageCount of 0 means that the surface sets no upper limit.
    if (caps.maxImageCount != 0) image_count = std::min(image_count, caps.maxImageCount);
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    if (!(caps.supportedCompositeAlpha & alpha)) {
        // Picks the lowest supported bit, since compositeAlpha takes exactly one: for 0b1100, x &
        // -x gives 0b0100.
        alpha = static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    }
    // Kept alive past the create call because the handle is passed as oldSwapchain, which lets the
    // driver reuse its resources.
    auto old = std::move(s.swapchain);
    auto swapchain = std::make_shared<detail::SwapchainObject>();
    swapchain->device = s.device;
    VkSwapchainCreateInfoKHR info{.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR,
                                  .surface = s.surface,
                                  .minImageCount = image_count,
                                  .imageFormat = detail::to_vk(configuration.format),
                                  .imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR,
                                  .imageExtent = extent,
                                  .imageArrayLayers = 1,
                                  .imageUsage = detail::to_vk(configuration.usage, configuration.format),
                                  .imageSharingMode = VK_SHARING_MODE_EXCLUSIVE,
                                  .preTransform = caps.currentTransform,
                                  .compositeAlpha = alpha,
                                  .presentMode = to_vk(mode),
                                  .clipped = VK_TRUE,
                                  .oldSwapchain = old ? old->swapchain : VK_NULL_HANDLE};
    detail::check(vkCreateSwapchainKHR(d.device, &info, nullptr, &swapchain->swapchain), "vkCreateSwapchainKHR");
    // Drops the surface's own references to the old swapchain. It is destroyed at the reset unless
    // a texture held elsewhere still owns it.
    s.images.clear();
    old.reset();
    s.swapchain = swapchain;

    // The driver may make more images than minImageCount asked for, so the real count is queried.
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(d.device, swapchain->swapchain, &count, nullptr);
    std::vector<VkImage> images(count);
    vkGetSwapchainImagesKHR(d.device, swapchain->swapchain, &count, images.data());
    for (VkImage image : images) {
        auto object = std::make_shared<detail::TextureObject>();
        object->device = s.device;
        object->image = image;
        // The image belongs to the swapchain; this reference keeps it valid while the texture
        // exists, and present() finds the right swapchain through it.
        object->owner = swapchain;
        object->descriptor = {.label = "swapchain",
                              .size = {extent.width, extent.height, 1},
                              .format = configuration.format,
                              .usage = configuration.usage};
        s.images.emplace_back(std::move(object), d.new_id());
    }
    while (s.rendered.size() < count) s.rendered.push_back(s.new_semaphore());
    s.image_acquire.assign(count, SIZE_MAX);
    // Stored as requested, with the resolved mode kept beside it, because the comparison above
    // needs both.
    s.configuration = configuration;
    s.mode = mode;
    ++s.created;
}

// ---- [acquire] ----

std::expected<SurfaceTexture, SurfaceError> Surface::get_current_texture() {
    // Gets a frame in three steps: wait for the latency limit, find a free acquire semaphore, then
    // acquire an image and queue its layout change behind that semaphore.
    detail::SurfaceShared& s = *shared_;
    QX_ASSERT(s.swapchain, "get_current_texture before configure");
    detail::DeviceShared& d = *s.device;
    // Frame latency: wait until no more than latency - 1 earlier frames are unfinished.
    while (s.frames_in_flight.size() >= s.configuration.desired_maximum_frame_latency) {
        // With a latency of 2 and two frames in flight, this waits for the older one and leaves
        // one outstanding.
        d.wait_for(s.frames_in_flight.front());
        s.frames_in_flight.pop_front();
    }
    uint64_t completed = 0;
    // Reads the timeline without blocking; submissions up to this value are complete, so
    // semaphores they waited on can be used again.
    vkGetSemaphoreCounterValue(d.device, d.timeline, &completed);
    auto free = std::ranges::find_if(s.acquire_semaphores,
                                     [&](const detail::ReusableSemaphore& r) { return r.free_after <= completed; });
    if (free == s.acquire_semaphores.end()) {
        s.acquire_semaphores.push_back({s.new_semaphore(), 0});
        // push_back may move the storage, so the iterator is taken afresh.
        free = s.acquire_semaphores.end() - 1;
    }
    uint32_t image = 0;
    // The timeout is in nanoseconds, so this waits one second at most.
    VkResult result = vkAcquireNextImageKHR(d.device, s.swapchain->swapchain, 1'000'000'000, free->semaphore,
                                            VK_NULL_HANDLE, &image);
    // These early returns leave free_after alone: no image was acquired, so the semaphore can be
    // picked again by the next call.
    if (result == VK_TIMEOUT || result == VK_NOT_READY) return std::unexpected(SurfaceError::Timeout);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) return std::unexpected(SurfaceError::Outdated);
    if (result == VK_ERROR_SURFACE_LOST_KHR) return std::unexpected(SurfaceError::Lost);
    // A suboptimal swapchain still delivered an image, so it counts as success here and is passed
    // on as a flag.
    detail::check(result == VK_SUBOPTIMAL_KHR ? VK_SUCCESS : result, "vkAcquireNextImageKHR");
    // The semaphore stays busy until the frame's submission that waits on it has finished.
    free->free_after = UINT64_MAX;
    s.image_acquire[image] = static_cast<size_t>(free - s.acquire_semaphores.begin());
    const Texture& texture = s.images[image];
    VkImage vk_image = texture.object()->image;
    d.record_pending_wait(
        [vk_image](VkCommandBuffer cmd) {
            // UNDEFINED as the old layout lets the driver discard the previous contents, so a
            // frame cannot rely on what the image held before.
            image_barrier(cmd, vk_image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL);
        },
        texture.object(), free->semaphore);
    return SurfaceTexture(shared_, texture, image, result == VK_SUBOPTIMAL_KHR);
}

PresentMode Surface::present_mode() const { return shared_->mode; }

uint64_t Surface::swapchain_count() const { return shared_->created; }

// ---- [present] ----

SurfaceTexture::SurfaceTexture(std::shared_ptr<detail::SurfaceShared> surface, Texture texture, uint32_t image,
                               bool suboptimal)
    : surface_(std::move(surface)), texture_(std::move(texture)), image_(image), suboptimal_(suboptimal) {}

// An acquired image goes back to the swapchain through a present, so a texture dropped without one
// is presented here. The result is discarded because a destructor has no way to return it.
SurfaceTexture::~SurfaceTexture() {
    if (surface_ && !presented_) (void)present();
}

// Ends the frame: records the move to the present layout, submits it, then queues the present. The
// submission signals the image's rendered semaphore and the present waits on it, so the image is
// not shown before its work is done.
std::expected<void, SurfaceError> SurfaceTexture::present() {
    QX_ASSERT(!presented_, "presenting a surface texture twice");
    // Set before anything can fail, so the destructor does not present the same image again.
    presented_ = true;
    detail::SurfaceShared& s = *surface_;
    detail::DeviceShared& d = *s.device;
    VkCommandPool pool = d.acquire_pool();
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkCommandBufferAllocateInfo allocate_info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                              .commandPool = pool,
                                              .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                              .commandBufferCount = 1};
    detail::check(vkAllocateCommandBuffers(d.device, &allocate_info, &cmd), "vkAllocateCommandBuffers");
    VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                   .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    detail::check(vkBeginCommandBuffer(cmd, &begin), "vkBeginCommandBuffer");
    image_barrier(cmd, texture_.object()->image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    detail::check(vkEndCommandBuffer(cmd), "vkEndCommandBuffer");
    const uint64_t value = d.submit({cmd}, {pool}, {texture_.object()}, s.rendered[image_]);
    // Counted as in flight before the present result is known, since the submission runs even if
    // the present fails.
    s.frames_in_flight.push_back(value);
    if (size_t acquire = s.image_acquire[image_]; acquire != SIZE_MAX) {
        // Replaces the UINT64_MAX placeholder. If the submission got value 42, the semaphore is
        // free again once the timeline reaches 42.
        s.acquire_semaphores[acquire].free_after = value;
        s.image_acquire[image_] = SIZE_MAX;
    }
    // The swapchain the image came from, even if the surface was configured again meanwhile.
    const auto& swapchain = *std::static_pointer_cast<const detail::SwapchainObject>(texture_.object()->owner);
    VkResult result = d.present(swapchain.swapchain, image_, s.rendered[image_]);
    d.maintain(false);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) return std::unexpected(SurfaceError::Outdated);
    if (result == VK_ERROR_SURFACE_LOST_KHR) return std::unexpected(SurfaceError::Lost);
    // Suboptimal means the image was presented, so it is not treated as an error.
    if (result != VK_SUBOPTIMAL_KHR) detail::check(result, "vkQueuePresentKHR");
    return {};
}

}  // namespace qx::gpu
