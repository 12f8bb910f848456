// Instance creation (validation, surface extensions), adapter listing and device creation.
//
// Sections: [instance] [adapters] [device creation] [adapter choice]

#include "qx_gpu/instance.hpp"

#include "gpu_log.hpp"
#include "qx_base/panic.hpp"
#include "vk_device.hpp"

#include <algorithm>
#include <cstring>

namespace qx::gpu {

namespace {

constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";

// Runs inside whichever Vulkan call triggered the message, on that call's thread, so a user
// handler must cope with several threads at once. The message view points into Vulkan's data and
// is valid only until this returns; a handler that keeps the text must copy it. VK_FALSE lets the
// triggering call proceed, while VK_TRUE would make it abort.
VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    auto* shared = static_cast<detail::InstanceShared*>(user);
    // pMessage may be null, and a string_view must not be built from a null pointer.
    std::string_view message = data->pMessage ? data->pMessage : "";
    if (shared->on_validation_message) {
        shared->on_validation_message(message);
    } else {
        // Warnings take this path too, as the messenger subscribes to both severities, so they are
        // also logged at error level.
        log()->error("validation: {}", message);
    }
    return VK_FALSE;
}

// Asks for the count, sizes the array and then fetches the entries. With no layers installed the
// vector is empty and the answer is false.
bool has_layer(const char* name) {
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::ranges::any_of(layers, [&](const auto& layer) { return std::strcmp(layer.layerName, name) == 0; });
}

// The null first argument asks for what the loader, the drivers and implicit layers offer. An
// extension supplied solely by an explicit layer is not in this list.
std::vector<std::string> instance_extensions() {
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> properties(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, properties.data());
    std::vector<std::string> names;
    for (const auto& property : properties) names.emplace_back(property.extensionName);
    return names;
}

// The default branch takes VK_PHYSICAL_DEVICE_TYPE_OTHER and values added by later Vulkan headers,
// so the result is one of the five types that device_type_order ranks.
DeviceType device_type_of(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return DeviceType::DiscreteGpu;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return DeviceType::IntegratedGpu;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return DeviceType::VirtualGpu;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return DeviceType::Cpu;
        default: return DeviceType::Other;
    }
}

}  // namespace

namespace detail {

// The messenger is a child of the instance and must go first. Both null tests matter: create()
// leaves the messenger null without validation, and leaves both handles null when it returns
// early. The handler member still exists while this body runs, so messages raised during
// destruction can reach it.
InstanceShared::~InstanceShared() {
    if (messenger != VK_NULL_HANDLE) {
        // Extension entry points are looked up through the instance, so this has to happen while
        // the instance is alive.
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

// Meant for calls whose failure has no way back to the caller; failures a caller can handle are
// returned as GpuError instead. Anything but VK_SUCCESS trips the assertion, including positive
// status codes such as VK_INCOMPLETE.
void check(VkResult result, std::string_view what) {
    QX_ASSERT(result == VK_SUCCESS, "{} failed with Vulkan error {}", what, static_cast<int>(result));
}

}  // namespace detail

// ---- [instance] ----

std::expected<Instance, GpuError> Instance::create(const InstanceDescriptor& descriptor) {
    // Allocated before any Vulkan call because its address becomes the messenger's pUserData.
    // Moving the shared_ptr into the Instance later leaves that address unchanged.
    auto shared = std::make_shared<detail::InstanceShared>();
    // Set before vkCreateInstance, since validation can already report messages during that call.
    shared->on_validation_message = descriptor.on_validation_message;

    const auto available = instance_extensions();
    auto available_has = [&](std::string_view name) { return std::ranges::find(available, name) != available.end(); };
    std::vector<const char*> extensions;
    // Enabled whenever it is offered, even without validation, because request_device relies on
    // the flag to load the command label functions.
    if (available_has(VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        shared->debug_utils = true;
    }
    if (descriptor.surface_support) {
        shared->surface_support = true;
        // Each name is added only if the loader lists it, since vkCreateInstance fails on an
        // unknown extension. A machine with X11 but no Wayland support therefore still gets its
        // instance, just without the Wayland entry.
        for (const char* name : {VK_KHR_SURFACE_EXTENSION_NAME, "VK_KHR_xlib_surface", "VK_KHR_xcb_surface",
                                 "VK_KHR_wayland_surface"}) {
            if (available_has(name)) extensions.push_back(name);
        }
        shared->xcb_surface = available_has("VK_KHR_xcb_surface");
    }
    std::vector<const char*> layers;
    if (descriptor.validation) {
        // Requested validation is never dropped silently: a missing layer or a missing messenger
        // extension ends creation with an error. Both returns come before vkCreateInstance, so the
        // destructor has nothing to release.
        if (!has_layer(VALIDATION_LAYER)) {
            return std::unexpected(GpuError{"the Vulkan validation layer is not installed"});
        }
        if (!shared->debug_utils) return std::unexpected(GpuError{"validation needs VK_EXT_debug_utils"});
        layers.push_back(VALIDATION_LAYER);
    }

    // apiVersion states the highest version the program uses. An instance accepting 1.3 says
    // nothing about the devices behind it, which is why enumerate_adapters checks each device's
    // own version.
    VkApplicationInfo app{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                          .pApplicationName = "Nimbrel",
                          .applicationVersion = 1,
                          .pEngineName = "qx",
                          .engineVersion = 1,
                          .apiVersion = VK_API_VERSION_1_3};
    VkValidationFeatureEnableEXT sync_validation = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    VkValidationFeaturesEXT features{.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT,
                                     .enabledValidationFeatureCount = 1,
                                     .pEnabledValidationFeatures = &sync_validation};
    // Used twice: chained into the instance info below, and again to create the lasting messenger.
    VkDebugUtilsMessengerCreateInfoEXT messenger_info{
        .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
        .messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
        // Performance hints are left out: images stay in the GENERAL layout on purpose.
        .messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
        .pfnUserCallback = on_debug_message,
        .pUserData = shared.get()};
    // The features hang behind messenger_info, which is itself chained only under validation.
    // Asking for synchronization validation alone therefore has no effect.
    if (descriptor.validation && descriptor.synchronization_validation) messenger_info.pNext = &features;
    // Chaining the messenger info covers vkCreateInstance and vkDestroyInstance themselves, during
    // which no separate messenger can exist.
    VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                              .pNext = descriptor.validation ? &messenger_info : nullptr,
                              .pApplicationInfo = &app,
                              .enabledLayerCount = static_cast<uint32_t>(layers.size()),
                              .ppEnabledLayerNames = layers.data(),
                              .enabledExtensionCount = static_cast<uint32_t>(extensions.size()),
                              .ppEnabledExtensionNames = extensions.data()};
    if (VkResult result = vkCreateInstance(&info, nullptr, &shared->instance); result != VK_SUCCESS) {
        // Keeps the destructor from passing a handle of a failed creation to vkDestroyInstance.
        shared->instance = VK_NULL_HANDLE;
        return std::unexpected(GpuError{fmt::format("no Vulkan 1.3 instance (error {})", static_cast<int>(result))});
    }
    if (descriptor.validation) {
        // VkValidationFeaturesEXT extends instance creation only and may not be chained into a
        // messenger's own create info, so the link is cut before the second use.
        messenger_info.pNext = nullptr;
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(shared->instance, "vkCreateDebugUtilsMessengerEXT"));
        detail::check(create(shared->instance, &messenger_info, nullptr, &shared->messenger),
                      "vkCreateDebugUtilsMessengerEXT");
    }
    Instance instance;
    instance.shared_ = std::move(shared);
    return instance;
}

// ---- [adapters] ----

std::vector<Adapter> Instance::enumerate_adapters(Backend backend) const {
    // Backends other than Vulkan yield an empty list rather than an error, which lets
    // choose_adapter walk a mixed backend list without special cases.
    std::vector<Adapter> adapters;
    if (backend != Backend::Vulkan) return adapters;
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(shared_->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(shared_->instance, &count, devices.data());
    for (VkPhysicalDevice physical : devices) {
        VkPhysicalDeviceMaintenance3Properties maintenance3{
            .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES};
        // The structs are linked back to front, properties to driver to maintenance4 to
        // maintenance3, so a single query below fills all four.
        VkPhysicalDeviceMaintenance4Properties maintenance4{
            .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES, .pNext = &maintenance3};
        VkPhysicalDeviceDriverProperties driver{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES,
                                                .pNext = &maintenance4};
        VkPhysicalDeviceProperties2 properties{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2,
                                               .pNext = &driver};
        vkGetPhysicalDeviceProperties2(physical, &properties);
        // Older devices are left out without a message, so the list can be empty on a machine that
        // has a GPU. The core 1.3 features that request_device queries depend on this filter.
        if (properties.properties.apiVersion < VK_API_VERSION_1_3) continue;
        const VkPhysicalDeviceLimits& vk = properties.properties.limits;
        auto data = std::make_shared<detail::AdapterData>();
        // Shares ownership of the instance, so an adapter stays usable after the Instance it came
        // from is gone.
        data->instance = shared_;
        data->physical = physical;
        data->info = AdapterInfo{.name = properties.properties.deviceName,
                                 .device_type = device_type_of(properties.properties.deviceType),
                                 .backend = Backend::Vulkan,
                                 .driver = fmt::format("{} {}", driver.driverName, driver.driverInfo),
                                 .vendor_id = properties.properties.vendorID,
                                 .device_id = properties.properties.deviceID};
        // A buffer is bounded both by its own size limit and by the largest single allocation that
        // can back it, so the smaller one counts: with maxBufferSize 4 GiB and
        // maxMemoryAllocationSize 2 GiB the result is 2 GiB.
        data->limits = Limits{
            .max_texture_dimension_2d = vk.maxImageDimension2D,
            .max_buffer_size = std::min<uint64_t>(maintenance4.maxBufferSize, maintenance3.maxMemoryAllocationSize),
            .max_storage_buffer_binding_size = vk.maxStorageBufferRange,
            .max_uniform_buffer_binding_size = vk.maxUniformBufferRange,
            .min_uniform_buffer_offset_alignment = static_cast<uint32_t>(vk.minUniformBufferOffsetAlignment),
            .min_storage_buffer_offset_alignment = static_cast<uint32_t>(vk.minStorageBufferOffsetAlignment),
            .max_bind_groups = vk.maxBoundDescriptorSets};
        adapters.emplace_back(std::move(data));
    }
    return adapters;
}

const AdapterInfo& Adapter::info() const { return data_->info; }

Limits Adapter::limits() const { return data_->limits; }

// ---- [device creation] ----

std::expected<Device, GpuError> Adapter::request_device(std::string_view label) const {
    // Runs in a fixed order: query support, refuse if something required is absent, pick a queue
    // family, create the device, then fill in what needs a live device handle. Refusals are
    // returned as GpuError before any device exists.
    VkPhysicalDevice physical = data_->physical;
    VkPhysicalDeviceVulkan13Features features13{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features features12{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                                                .pNext = &features13};
    VkPhysicalDeviceFeatures2 supported{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, .pNext = &features12};
    vkGetPhysicalDeviceFeatures2(physical, &supported);
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physical, &properties);

    // Gathers every shortfall before failing, so one error names them all. An adapter without
    // independent blend and dynamic rendering reports "lacks independent blend, dynamic
    // rendering". Each feature switched on unconditionally further down must be tested here first.
    std::vector<std::string> missing;
    const VkPhysicalDeviceFeatures& f = supported.features;
    if (!f.sampleRateShading) missing.emplace_back("per-sample shading");
    if (!f.fragmentStoresAndAtomics) missing.emplace_back("storage writes from fragment shaders");
    if (!f.independentBlend) missing.emplace_back("independent blend");
    if (!f.robustBufferAccess) missing.emplace_back("robust buffer access");
    // This is a limit and not a feature bit, so it is checked but has no counterpart among the
    // enabled features below.
    if (!(properties.limits.sampledImageDepthSampleCounts & VK_SAMPLE_COUNT_4_BIT)) {
        missing.emplace_back("multisampled depth read as a texture");
    }
    if (!features12.timelineSemaphore) missing.emplace_back("timeline semaphores");
    if (!features13.dynamicRendering) missing.emplace_back("dynamic rendering");
    if (!features13.synchronization2) missing.emplace_back("synchronization2");
    if (!missing.empty()) {
        std::string list;
        for (const auto& name : missing) list += (list.empty() ? "" : ", ") + name;
        return std::unexpected(GpuError{fmt::format("the adapter \"{}\" lacks {}", data_->info.name, list)});
    }

    uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
    // Takes the first family that has both bits. Graphics is 1 and compute is 2, so a compute-only
    // family gives 2, which differs from 3, and is passed over. Vulkan lets such a family do
    // transfers as well, so a single queue can serve all three kinds of work.
    auto family = std::ranges::find_if(families, [](const auto& properties) {
        return (properties.queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
               (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT);
    });
    if (family == families.end()) return std::unexpected(GpuError{"no graphics queue"});

    auto shared = std::make_shared<detail::DeviceShared>();
    shared->instance = data_->instance;
    shared->physical = physical;
    // The position in the array is the family index Vulkan expects: a match on the third entry
    // gives 2.
    shared->queue_family = static_cast<uint32_t>(family - families.begin());
    shared->limits = data_->limits;
    shared->info = data_->info;
    // Optional features are recorded instead of demanded. create_render_pipeline reads the fill
    // mode flag to refuse line and point modes, and the depth clamp flag to decide whether
    // clamping is switched on.
    shared->fill_mode_non_solid = f.fillModeNonSolid;
    shared->sampler_anisotropy = f.samplerAnisotropy;
    shared->depth_clamp = f.depthClamp;

    VkPhysicalDeviceVulkan13Features enable13{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES,
                                              .synchronization2 = VK_TRUE,
                                              .dynamicRendering = VK_TRUE,
                                              // Compute shaders compiled for Vulkan 1.3 size workgroups by id.
                                              .maintenance4 = features13.maintenance4};
    VkPhysicalDeviceVulkan12Features enable12{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                                              .pNext = &enable13,
                                              .timelineSemaphore = VK_TRUE};
    VkPhysicalDeviceFeatures2 enable{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, .pNext = &enable12};
    // These four were verified above. The three after them copy the reported support, because
    // requesting an unsupported feature makes vkCreateDevice fail. Keep those copies in step with
    // the flags stored in shared, or pipelines would use features the device never enabled.
    enable.features.robustBufferAccess = VK_TRUE;
    enable.features.independentBlend = VK_TRUE;
    enable.features.sampleRateShading = VK_TRUE;
    enable.features.fragmentStoresAndAtomics = VK_TRUE;
    enable.features.fillModeNonSolid = f.fillModeNonSolid;
    enable.features.samplerAnisotropy = f.samplerAnisotropy;
    enable.features.depthClamp = f.depthClamp;

    uint32_t extension_count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &extension_count, nullptr);
    std::vector<VkExtensionProperties> extensions(extension_count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &extension_count, extensions.data());
    std::vector<const char*> enabled_extensions;
    // The swapchain extension depends on the instance's surface extension, hence the test of
    // surface_support first. An adapter that cannot present still yields a device, without the
    // extension and without an error.
    if (data_->instance->surface_support && std::ranges::any_of(extensions, [](const auto& e) {
            return std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0;
        })) {
        enabled_extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    }

    // Must stay alive until vkCreateDevice, which reads it through queue_info. With one queue the
    // value has nothing to be weighed against.
    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                       .queueFamilyIndex = shared->queue_family,
                                       .queueCount = 1,
                                       .pQueuePriorities = &priority};
    VkDeviceCreateInfo info{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                            .pNext = &enable,
                            .queueCreateInfoCount = 1,
                            .pQueueCreateInfos = &queue_info,
                            .enabledExtensionCount = static_cast<uint32_t>(enabled_extensions.size()),
                            .ppEnabledExtensionNames = enabled_extensions.data()};
    if (VkResult result = vkCreateDevice(physical, &info, nullptr, &shared->device); result != VK_SUCCESS) {
        return std::unexpected(GpuError{fmt::format("device creation failed (error {})", static_cast<int>(result))});
    }
    // Index 0 is the one queue requested in queue_info.
    vkGetDeviceQueue(shared->device, shared->queue_family, 0, &shared->queue);
    if (data_->instance->debug_utils) {
        VkInstance instance = data_->instance->instance;
        // Looked up through the instance because VK_EXT_debug_utils is an instance extension;
        // without it both pointers are left unassigned.
        shared->begin_label = reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(instance, "vkCmdBeginDebugUtilsLabelEXT"));
        shared->end_label = reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(instance, "vkCmdEndDebugUtilsLabelEXT"));
    }
    vkGetPhysicalDeviceMemoryProperties(physical, &shared->memory);
    // A timeline semaphore carries a counter that each signal must raise. Starting from 0, the
    // first signalled value has to be at least 1. The timelineSemaphore feature enabled above is
    // required for this.
    VkSemaphoreTypeCreateInfo timeline_type{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO,
                                            .semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE,
                                            .initialValue = 0};
    VkSemaphoreCreateInfo semaphore_info{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, .pNext = &timeline_type};
    detail::check(vkCreateSemaphore(shared->device, &semaphore_info, nullptr, &shared->timeline),
                  "vkCreateSemaphore");
    if (!label.empty()) shared->set_name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<uint64_t>(shared->device), label);
    return Device(std::move(shared));
}

// ---- [adapter choice] ----

std::vector<DeviceType> device_type_order(PowerPreference preference) {
    // Both orders hold the same five types and differ only in which GPU kind leads. Choose_adapter
    // matches on these entries alone, so a type missing here could never be chosen.
    if (preference == PowerPreference::LowPower) {
        return {DeviceType::IntegratedGpu, DeviceType::DiscreteGpu, DeviceType::Other, DeviceType::VirtualGpu,
                DeviceType::Cpu};
    }
    return {DeviceType::DiscreteGpu, DeviceType::IntegratedGpu, DeviceType::Other, DeviceType::VirtualGpu,
            DeviceType::Cpu};
}

// Device type outranks backend order: every backend is searched for the best type before the next
// type is tried. If an integrated GPU is listed ahead of a discrete one, any preference but
// LowPower still returns the discrete one. Among equals the first in enumeration order wins.
std::optional<Adapter> choose_adapter(const Instance& instance, std::span<const Backend> backends,
                                      PowerPreference preference) {
    // An empty list means no restriction. The entries after Vulkan currently contribute nothing,
    // since enumerate_adapters returns no adapters for them.
    static constexpr Backend DEFAULT_ORDER[] = {Backend::Vulkan, Backend::Dx12, Backend::Metal};
    if (backends.empty()) backends = DEFAULT_ORDER;
    for (DeviceType type : device_type_order(preference)) {
        for (Backend backend : backends) {
            // Enumerates afresh for every type and backend pair, and returns a copy because the
            // list is a temporary that ends with the loop.
            for (Adapter& adapter : instance.enumerate_adapters(backend)) {
                if (adapter.info().device_type == type) return adapter;
            }
        }
    }
    return std::nullopt;
}

}  // namespace qx::gpu
