// Adapter choice and device limits.

#include "gpu_fixture.hpp"

namespace qx::gpu::testing {
namespace {

using Adapters = GpuTest;

TEST_F(Adapters, ABackEndListNamingDirect3D12IsServedByVulkan) {
    EXPECT_TRUE(instance_.enumerate_adapters(Backend::Dx12).empty());
    ASSERT_FALSE(instance_.enumerate_adapters(Backend::Vulkan).empty());
    // The empty list is a case too: with no back end named, the choice must still be Vulkan. The
    // first two lists show that the position of Dx12 makes no difference.
    const std::vector<std::vector<Backend>> lists{{Backend::Dx12, Backend::Vulkan}, {Backend::Vulkan, Backend::Dx12}, {}};
    for (const auto& list : lists) {
        auto adapter = choose_adapter(instance_, list, PowerPreference::HighPerformance);
        ASSERT_TRUE(adapter.has_value());
        EXPECT_EQ(adapter->info().backend, Backend::Vulkan);
    }
    // With Dx12 as the sole entry there is no fallback to Vulkan: the result is empty.
    EXPECT_FALSE(choose_adapter(instance_, std::vector<Backend>{Backend::Dx12}, PowerPreference::HighPerformance));
}

TEST_F(Adapters, DeviceTypesAreTriedDiscreteFirstOrIntegratedFirstForLowPower) {
    using enum DeviceType;
    // The two preferences differ just in the first two places; the other three types keep their
    // order.
    EXPECT_EQ(device_type_order(PowerPreference::HighPerformance),
              (std::vector{DiscreteGpu, IntegratedGpu, Other, VirtualGpu, Cpu}));
    EXPECT_EQ(device_type_order(PowerPreference::LowPower),
              (std::vector{IntegratedGpu, DiscreteGpu, Other, VirtualGpu, Cpu}));
}

TEST_F(Adapters, TheCpuDriverReportsItsTypeAndTheLimitsTheRendererReads) {
    // The type is checked only when the tests run on Mesa's software driver; on other adapters
    // just the limits below count.
    if (device_.adapter_info().name.starts_with("llvmpipe")) {
        EXPECT_EQ(device_.adapter_info().device_type, DeviceType::Cpu);
    }
    const Limits& limits = device_.limits();
    EXPECT_GE(limits.max_texture_dimension_2d, 4096u);
    // 1 << 27 is 134217728 bytes, or 128 MiB.
    EXPECT_GE(limits.max_buffer_size, uint64_t{1} << 27);
    EXPECT_GE(limits.max_storage_buffer_binding_size, 1u << 27);
    EXPECT_GT(limits.min_storage_buffer_offset_alignment, 0u);
    EXPECT_GT(limits.min_uniform_buffer_offset_alignment, 0u);
}

}  // namespace
}  // namespace qx::gpu::testing
