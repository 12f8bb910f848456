#include "app/render_plugin_wrapper.hpp"

#include "qx_base/panic.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_shell/window/event_loop.hpp"

#include <SDL2/SDL.h>

namespace qx::core::app {

void RenderPluginWrapper::build(engine::App& app) {
    const auto* proxy = app.world().get_resource<shell::EventLoopProxy>();
    QX_ASSERT(proxy != nullptr, "the render plugin wrapper needs the event loop's proxy");
    render::RenderPlugin render;
    render.backends = settings.backends;
    render.power_preference = settings.power_preference;
    // A wake-up that arrives after the loop ended is dropped by the proxy.
    render.on_pipeline_done = [proxy = *proxy] { (void)proxy.send_wake(); };
    render.synchronous_pipeline_compilation = false;
    // The log alone is invisible to a user: say it in a message box before the panic.
    render.on_no_adapter = [] {
        (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Nimbrel", NO_GPU_MESSAGE, nullptr);
    };
    app.add_plugins(std::move(render));
}

}  // namespace qx::core::app
