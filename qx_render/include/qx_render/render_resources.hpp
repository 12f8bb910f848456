#pragma once
// The GPU objects every render system uses, as resources of both worlds (the handles are shared).

#include "qx_gpu/instance.hpp"

namespace qx::render {

struct RenderInstance {
    gpu::Instance instance;
};
struct RenderDevice {
    gpu::Device device;
};
struct RenderQueue {
    gpu::Queue queue;
};
struct RenderAdapterInfo {
    gpu::AdapterInfo info;
};

}  // namespace qx::render
