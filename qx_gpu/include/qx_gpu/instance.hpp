#pragma once
// The GPU instance and its adapters. Vulkan is the only back end: asking for Direct3D 12 (or Metal)
// lists no adapter, so a back-end list that names Direct3D 12 is served by Vulkan alone.

#include "qx_gpu/device.hpp"
#include "qx_gpu/types.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qx::gpu {

namespace detail {
struct InstanceShared;
struct AdapterData;
}  // namespace detail

struct InstanceDescriptor {
    // The Khronos validation layer, and with it the synchronisation checks. Every message goes to
    // on_validation_message (or to the log at error level when it is empty).
    bool validation = false;
    bool synchronization_validation = false;
    // The instance extensions that window surfaces need (see surface.hpp).
    bool surface_support = false;
    std::function<void(std::string_view)> on_validation_message;
};

class Adapter {
public:
    Adapter() = default;
    explicit Adapter(std::shared_ptr<const detail::AdapterData> data) : data_(std::move(data)) {}
    explicit operator bool() const { return data_ != nullptr; }

    const AdapterInfo& info() const;
    Limits limits() const;
    // Creates the device with the features the renderer needs (per-sample shading, fragment-stage
    // storage writes, independent blend, robust buffer access, multisampled depth sampling); an
    // adapter that lacks one of them gives an error naming it.
    std::expected<Device, GpuError> request_device(std::string_view label = {}) const;

private:
    std::shared_ptr<const detail::AdapterData> data_;
};

class Instance {
public:
    static std::expected<Instance, GpuError> create(const InstanceDescriptor& descriptor = {});

    // The adapters of one back end, in the order the driver lists them.
    std::vector<Adapter> enumerate_adapters(Backend backend) const;

    const std::shared_ptr<detail::InstanceShared>& shared() const { return shared_; }

private:
    std::shared_ptr<detail::InstanceShared> shared_;
};

enum class PowerPreference : uint8_t { HighPerformance, LowPower };

// The order in which device types are tried: discrete, integrated, other, virtual, CPU; with low
// power, integrated before discrete.
std::vector<DeviceType> device_type_order(PowerPreference preference);

// Chooses an adapter by device type first and back end second: for each device type in
// device_type_order, the back ends in list order (an empty list means Vulkan, Direct3D 12, Metal),
// the first adapter of that type. Empty when no back end offers any adapter.
std::optional<Adapter> choose_adapter(const Instance& instance, std::span<const Backend> backends,
                                      PowerPreference preference);

}  // namespace qx::gpu
