/*
 * Runs the viewer's document and render plugins without a native window, draws pages into a
 * texture and reads the pixels back, next to reference images drawn by MuPDF and measures to
 * compare the two. A load starts background jobs, and the calls that need a result draw frames
 * until it has reached the document, so the caller's thread has to keep calling for a load to
 * advance. The App, the target texture and the progress watch live in one State that those calls
 * share. Rendering a page waits for its assets; drawing a view or timing frames does not, so a
 * page is rendered before either. The reference and counting functions open the document anew and
 * need no renderer.
 */
#include "page_render.hpp"

#include "app/build_app.hpp"
#include "app/task_pool_budget.hpp"
#include "app/vitrel_app_plugin.hpp"
#include "app/window_resources.hpp"
#include "document/document.hpp"
#include "document/document_plugin.hpp"
#include "gpu_assets/material_plugin.hpp"
#include "gpu_assets/mesh_plugin.hpp"
#include "gpu_assets/render_sets.hpp"
#include "input/camera_commands.hpp"
#include "input/main_camera.hpp"
#include "loading/device_capture.hpp"
#include "loading/start_loading.hpp"
#include "passes/opaque_rends.hpp"
#include "passes/pipelines_ahead.hpp"
#include "passes/transparency/transparent_rends.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/commands.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/sub_app_hooks.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "qx_shell/window/window.hpp"
#include "settings/app_settings.hpp"
#include "utils/action.hpp"

#include <mupdf/fitz.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <mutex>
#include <thread>
#include <variant>

namespace qx::core::passes::page_render {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The limit applies to one wait at a time. A page render goes through several waits, so it can
// take longer than this in total.
constexpr auto WAIT_LIMIT = 180s;  // for one page's stages

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Watches one load's page progress on its own thread and notes when each page's capture,
// tessellation and post-processing were first seen done.
class ProgressWatch {
public:
    // Milliseconds since the load request; -1 means the stage has not been seen to end.
    struct PageTimes {
        double capture = -1, tessellation = -1, page_assets = -1;
    };

    void start(Clock::time_point request) {
        // The old thread is joined before the fields are reset, so it cannot write a time of the
        // former load into the new records.
        stop();
        std::lock_guard lock(mutex_);
        request_ = request;
        progress_.reset();
        times_.clear();
        stopping_ = false;
        // The new thread's first act is to take the mutex, so it waits until start has returned
        // and released it.
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        {
            // The flag is set under the lock but the join happens outside it: run takes the mutex
            // on each turn, so joining with the lock held would deadlock.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // The thread is not joinable before the first start or after an earlier stop, so stop may
        // be called repeatedly.
        if (thread_.joinable()) thread_.join();
    }
    // Destroying a std::thread that is still joinable ends the program, so it is joined here.
    ~ProgressWatch() { stop(); }

    // From the capture's start (any thread): the load's progress list.
    void watch(capture::PageProgressArray progress, std::uint64_t pages) {
        // The list and the record count change under one lock, because run and counts index
        // progress_ by the size of times_. pages must not exceed the length of the list.
        std::lock_guard lock(mutex_);
        progress_ = std::move(progress);
        times_.assign(pages, {});
    }
    // From the capture (its thread): the page's capture run ended.
    void captured(std::uint64_t page) {
        std::lock_guard lock(mutex_);
        // The first report for a page is kept. A page outside the records, as before watch has
        // been called, is ignored.
        if (page < times_.size() && times_[page].capture < 0) times_[page].capture = ms_between(request_, Clock::now());
    }
    PageTimes times(std::uint64_t page) {
        std::lock_guard lock(mutex_);
        // An unknown page gives the record of -1 values, not an error.
        return page < times_.size() ? times_[page] : PageTimes{};
    }
    WorkCounts counts() {
        std::lock_guard lock(mutex_);
        // The atomics are read as they stand, so during a running load this is a snapshot that can
        // still grow.
        WorkCounts counts;
        for (std::uint64_t p = 0; p < times_.size(); ++p) {
            counts.captured_pages += progress_[p].capture_finished.load() != 0 ? 1 : 0;
            counts.tessellation_jobs += progress_[p].tessellation_started.load();
        }
        return counts;
    }

private:
    void run() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                // One time serves the whole sweep. A stage's end is therefore noted up to a sweep
                // and a sleep late.
                const double now = ms_between(request_, Clock::now());
                for (std::uint64_t p = 0; p < times_.size(); ++p) {
                    const capture::PageProgress& page = progress_[p];
                    PageTimes& t = times_[p];
                    // Started equal to done proves nothing while the capture runs: before the
                    // first job both are 0, and 3 of 3 can be done just before a fourth starts. So
                    // the capture must have finished first.
                    if (t.tessellation < 0 && page.capture_finished.load() != 0 &&
                        page.tessellation_started.load() == page.tessellation_done.load()) {
                        t.tessellation = now;
                    }
                    if (t.page_assets < 0 && page.is_complete()) t.page_assets = now;
                }
            }
            // The sleep is outside the lock's scope, which lets the capture thread and the readers
            // get at the records between sweeps.
            std::this_thread::sleep_for(100us);
        }
    }

    // Guards the request time, the progress list, the records and the stop flag. The thread handle
    // is joined without it.
    std::mutex mutex_;
    Clock::time_point request_;
    capture::PageProgressArray progress_;
    std::vector<PageTimes> times_;
    bool stopping_ = false;
    std::thread thread_;
};

// The document post-update reads the camera's window; the frame is drawn into a texture. The
// camera targets a window record of the texture's size (no native window behind it) during the
// frame's systems and the texture from the end of the frame until extraction.
struct PageRenderView {
    engine::Entity window;
    render::RenderTarget texture;
};

void target_window(engine::Res<PageRenderView> view, engine::Query<render::Camera&> cameras) {
    for (auto [camera] : cameras) camera.target = {render::RenderTarget::Kind::Window, view->window, {}};
}

void target_texture(engine::Res<PageRenderView> view, engine::Query<render::Camera&> cameras) {
    for (auto [camera] : cameras) camera.target = view->texture;
}

render::RenderPlugin render_plugin(const Options& options, std::shared_ptr<std::mutex> mutex,
                                   std::shared_ptr<std::vector<std::string>> messages) {
    render::RenderPlugin render;
    render.synchronous_pipeline_compilation = options.synchronous_pipelines;
    render.validation = options.validation;
    // The callback holds its own shares of the mutex and the list, so both exist for as long as
    // the callback does, whatever happens to State.
    render.on_validation_message = [mutex, messages](std::string_view message) {
        std::lock_guard lock(*mutex);
        messages->emplace_back(message);
    };
    return render;
}

// Every pixel of a one-sample rgba8 texture, rows unpadded.
PageImage read_back(const gpu::Device& device, const gpu::Texture& texture) {
    const auto size = texture.size();
    // WebGPU wants the rows of a texture-to-buffer copy aligned to 256 bytes. 100 pixels are 400
    // bytes and take 512; 64 pixels are exactly 256 and get no padding.
    const std::uint32_t row = (size.width * 4 + 255) / 256 * 256;
    const std::uint64_t bytes = std::uint64_t(row) * size.height;
    const gpu::Buffer buffer =
        device.create_buffer({.label = "page readback", .size = bytes, .usage = gpu::BufferUsage::CopyDst | gpu::BufferUsage::MapRead});
    auto encoder = device.create_command_encoder("page readback");
    encoder.copy_texture_to_buffer({.texture = texture}, {.buffer = buffer, .layout = {.bytes_per_row = row}},
                                   {size.width, size.height, 1});
    device.queue().submit({encoder.finish()});
    bool mapped = false;
    // The callback writes to a local by reference; the waiting poll on the next line lets it run
    // before the local is read.
    buffer.map_async(0, bytes, [&](auto result) { mapped = result.has_value(); });
    device.poll(gpu::Device::PollMode::Wait);
    PageImage image{size.width, size.height, {}};
    // A failed mapping returns the size with no pixels. psnr gives 0 against a filled image, and
    // untouched counts it as not drawn.
    if (!mapped) return image;
    const auto data = buffer.mapped_range(0, bytes);
    image.rgba.resize(std::size_t(size.width) * size.height * 4);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const auto* from = reinterpret_cast<const std::uint8_t*>(data.data()) + std::size_t(y) * row;
        // Copies the visible bytes of the row and leaves the alignment padding behind.
        std::copy(from, from + std::size_t(size.width) * 4, image.rgba.begin() + std::ptrdiff_t(y) * size.width * 4);
    }
    buffer.unmap();
    return image;
}

// A target no frame has drawn into reads back as zero bytes; a drawn page never does (its page
// quad is white under everything on it).
bool untouched(const PageImage& image) {
    // This also holds for an empty image, so a failed read-back cannot pass for a settled page.
    return std::ranges::all_of(image.rgba, [](std::uint8_t byte) { return byte == 0; });
}

// Members are destroyed in reverse order, so the page is released before the document it came
// from.
struct LibraryPage {
    mupdf::DocumentHandle document;
    mupdf::Page page;
};

std::expected<mupdf::DocumentHandle, std::string> open_with_password(const std::filesystem::path& path,
                                                                     std::string_view password) {
    auto document = mupdf::open_document(path.string());
    if (!document) return std::unexpected(mupdf::format_binding_error(document.error()));
    auto needs = mupdf::needs_password(*document);
    // The password is tried when the document asks for one; for an unprotected document it is
    // ignored.
    if (needs && *needs) {
        auto accepted = mupdf::check_password(*document, password);
        if (!accepted || !*accepted) return std::unexpected("the password was not accepted");
    }
    return std::move(*document);
}

std::expected<LibraryPage, std::string> open_library_page(const std::filesystem::path& path, std::string_view password,
                                                          std::uint64_t number) {
    auto document = open_with_password(path, password);
    if (!document) return std::unexpected(document.error());
    // Page numbers are zero-based here, as in the library.
    auto page = mupdf::load_page(*document, static_cast<std::int32_t>(number));
    if (!page) return std::unexpected(mupdf::format_binding_error(page.error()));
    return LibraryPage{std::move(*document), std::move(*page)};
}

}  // namespace

// The texture and the device are declared after the App, so they are released before it when the
// State is destroyed.
struct PageRenderer::State {
    Options options;
    std::shared_ptr<std::mutex> messages_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> messages = std::make_shared<std::vector<std::string>>();
    engine::App app;
    gpu::Device device;
    engine::Entity camera;
    gpu::Texture target;
    Clock::time_point request;
    double open_ms = -1;
    std::shared_ptr<ProgressWatch> watch = std::make_shared<ProgressWatch>();

    // One frame, its GPU work finished (frames never queue up behind each other).
    void frame() {
        engine::update_with_sub_apps(app);
        // The render app's own work is waited for first, then the GPU's, so a read-back or a time
        // taken after this covers the complete frame.
        render::render_app(app).wait_idle();
        device.poll(gpu::Device::PollMode::Wait);
    }
    // Null until a load has put a document into the world. Looked up anew at each call instead of
    // being kept across frames.
    document::Document* doc() { return app.world().get_resource_mut<document::Document>(); }

    // Cancels a load still at work and draws frames until the document has seen its end: every
    // job of the load (and every glyph prefetch helper, which its job waits for) has let go of
    // the load's sender by then.
    void cancel_load() {
        // Nothing happens without a document, without a cookie, or once the status has left
        // Loading. Otherwise frames must run, because the status changes as the app updates. If
        // the wait limit passes first, the caller carries on.
        if (document::Document* d = doc(); d != nullptr && d->abort_cookie && d->load_status == document::LoadStatus::Loading) {
            d->abort_cookie->request_abort();
            (void)frames_until([&] { return doc()->load_status != document::LoadStatus::Loading; });
        }
    }

    void use_target(std::uint32_t width, std::uint32_t height) {
        // The texture is kept when the size is unchanged. The first call finds none and creates
        // it.
        if (!target || target.size().width != width || target.size().height != height) {
            // read_back relies on these choices: four bytes a pixel, one sample, and permission to
            // copy from the texture.
            target = device.create_texture({.label = "page render target",
                                            .size = {width, height, 1},
                                            .format = gpu::TextureFormat::Rgba8Unorm,
                                            .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
        }
        // Three places must agree on the target: the resource that the end-of-frame system copies
        // from, the camera itself, and the window record whose size the document systems read.
        auto& view = app.world().resource_mut<PageRenderView>();
        view.texture = {render::RenderTarget::Kind::Texture, {}, {target, target.create_view()}};
        app.world().get<render::Camera>(camera)->target = view.texture;
        auto& window = *app.world().get<shell::Window>(view.window);
        window.resolution.physical_width = width;
        window.resolution.physical_height = height;
    }
    // The camera looks at the centre of `view` with its width across the target.
    void aim(const capture::Box& view) {
        auto& transform = *app.world().get<render::Transform>(camera);
        transform.x = (view.min_x + view.max_x) / 2;
        transform.y = (view.min_y + view.max_y) / 2;
        transform.rotation = 0;
        // The scale is world units per pixel: a view 612 wide on a target of 816 pixels gives
        // 0.75. The target must have its size already. The view's height does not enter, so a
        // target of another shape shows more or less above and below.
        app.world().get<render::OrthographicProjection>(camera)->scale =
            (view.max_x - view.min_x) / static_cast<float>(target.size().width);
    }

    // Every prepared opaque rend and transparent element of the camera drawable, and as many of
    // each as the main world's lists hold.
    bool rends_resident() {
        const std::size_t listed = app.world().resource<gpu_assets::OpaqueRends<gpu_assets::Opaque>>().rends.size();
        // The transparent list also holds entries that are not elements. Those give no draw, so
        // they are left out of the number compared with the draws below.
        const std::size_t listed_transparent = std::ranges::count_if(
            app.world().resource<gpu_assets::TransparentRends>().rends,
            [](const gpu_assets::TransparentRend& rend) { return std::holds_alternative<gpu_assets::transparent_rend::Element>(rend); });
        // An empty list counts as ready from the start, since the camera may then have no prepared
        // component to look at.
        bool opaque_ready = listed == 0, transparent_ready = listed_transparent == 0;
        render::render_app(app).with_world([&](engine::World& w) {
            const auto& meshes = w.resource<gpu_assets::RenderVitrelMeshes>();
            const auto& materials = w.resource<gpu_assets::RenderVitrelMaterials>();
            const auto& pipelines = *w.resource<render::RenderPipelineCache>().cache;
            // A draw needs its mesh, its material and its compiled pipeline; with one missing it
            // would be absent from the frame.
            const auto resident = [&](const auto& draw) {
                return meshes.get_untyped(draw.mesh) != nullptr && materials.get_untyped(draw.material) != nullptr &&
                       bool(pipelines.get_render_pipeline(draw.pipeline));
            };
            for (auto [entity, main] : engine::Query<engine::Entity, const render::MainEntity&>(w)) {
                // Render-world entities differ from main-world ones. The link back to the main
                // entity picks this renderer's camera out of the others.
                if (main.entity != camera) continue;
                // The sizes are compared before the rends are checked, because a rend whose assets
                // are late is left out of the prepared list: 9 resident rends of 10 listed are not
                // ready.
                if (const auto* prepared = w.get<PreparedOpaqueRends<gpu_assets::Opaque>>(entity);
                    prepared != nullptr && prepared->rends.size() == listed) {
                    opaque_ready = std::ranges::all_of(prepared->rends, resident);
                }
                if (const auto* prepared = w.get<transparency::PreparedTransparentRends>(entity); prepared != nullptr) {
                    std::size_t draws = 0;
                    bool all = true;
                    for (const auto& command : prepared->commands) {
                        // Commands other than draws have nothing to check here.
                        if (const auto* draw = std::get_if<transparency::command::Draw>(&command)) {
                            ++draws;
                            all = all && resident(*draw);
                        }
                    }
                    // This replaces the starting value even for an empty list, so draws left from
                    // a former page keep the answer at false until they are gone.
                    transparent_ready = draws == listed_transparent && all;
                }
            }
        });
        return opaque_ready && transparent_ready;
    }

    // Frames until `done` holds (checked after each frame) or the wait limit passed.
    template <class F>
    bool frames_until(F&& done) {
        // The clock is checked between frames, so a slow frame can run past the limit. The
        // condition is tested after a frame, not before the first, so a caller that may already
        // have its answer tests it beforehand.
        const auto end = Clock::now() + WAIT_LIMIT;
        while (Clock::now() < end) {
            frame();
            if (done()) return true;
        }
        return false;
    }
};

// Builds the app in an order that matters at the end: finish comes before the render device is
// read, and the first target needs both that device and the camera.
PageRenderer::PageRenderer(Options options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    engine::App& app = s.app;
    // The program's own pool sizes, so loads are timed with the workers the viewer has.
    const auto processors = std::thread::hardware_concurrency();
    app.add_plugins(engine::TaskPoolPlugin(app::task_pool_budget(processors), processors));
    app.add_plugins(engine::TimePlugin{});
    app.add_plugins(engine::AssetPlugin{});
    app.insert_resource(shell::EventLoopProxy{});
    app.insert_resource(app::vitrel_schedule_order());
    app.add_plugins(render_plugin(options, s.messages_mutex, s.messages));
    app::add_render_plugins(app);
    // Without this option, a pipeline is first requested when something on a page needs it, which
    // shows in the load times.
    if (options.pipelines_ahead) compile_pipelines_ahead(app);
    settings::AppSettings settings;
    auto camera = input::camera_bundle(settings);
    // The sample count is set on the bundle before the camera is spawned, so the first frame
    // already uses it.
    camera.msaa.samples = options.samples;
    app.insert_resource(std::move(settings));
    app.add_plugins(document::DocumentPlugin{});
    utils::init_action<input::FitRect>(app);
    app.init_resource<app::UpdateModeManager>();
    app.insert_resource(app::PrimaryWindowReady{});
    // The window record gets its size from use_target at the end of this constructor.
    app.insert_resource(PageRenderView{app.world().spawn(shell::Window{}, shell::PrimaryWindow{}), {}});
    // These two are a pair: the camera points at the window from the start of a frame and at the
    // texture again by its end, in time for extraction.
    app.add_systems(engine::First{}, target_window);
    app.add_systems(engine::Last{}, target_texture);
    app.finish();
    s.device = app.world().resource<render::RenderDevice>().device;
    s.camera = app.world().spawn(std::move(camera.camera), std::move(camera.graph), camera.projection, camera.transform,
                                 camera.msaa, camera.effects);
    // A small target lets frames run while a load is still finding its page count and bounds;
    // render picks the real size.
    s.use_target(64, 64);
}

// A running load is stopped and waited for: its jobs spawn work on the pools that the App ends.
PageRenderer::~PageRenderer() {
    State& s = *state_;
    // Cancelling draws frames, so it has to happen while the App and the document are still whole.
    s.cancel_load();
    s.watch->stop();
}

// Returns once the load has been started, not when it is done. Errors here are about opening the
// file or its password; a load that fails later shows up in page_count.
std::expected<void, std::string> PageRenderer::load(const std::filesystem::path& path, std::string_view password,
                                                    std::uint64_t focus_page) {
    State& s = *state_;
    // The earlier load's cancelled jobs end before this load's clock starts, so that their work
    // is not timed as this load's.
    s.cancel_load();
    s.request = Clock::now();
    auto opened = open_with_password(path, password);
    if (!opened) return std::unexpected(opened.error());
    s.open_ms = ms_between(s.request, Clock::now());
    // The watch is reset before the jobs start. Resetting it afterwards could wipe a progress list
    // that the capture has already handed over.
    s.watch->start(s.request);

    engine::World& world = s.app.world();
    // Looks up one size limit by type; the argument carries nothing but that type. A resource that
    // is not there gives 0.
    auto limit = [&]<class R>(std::type_identity<R>) {
        const R* r = world.get_resource<R>();
        return r ? r->value : 0U;
    };
    const gpu_assets::SizeLimits limits{limit(std::type_identity<gpu_assets::MaxTextureSize>{}),
                                        limit(std::type_identity<gpu_assets::MaxMeshBufferSize>{}),
                                        limit(std::type_identity<gpu_assets::MaxStorageBufferSize>{})};
    // The jobs get a weak reference, so they do not keep the watch alive. Once it is gone the work
    // goes on without being timed.
    std::weak_ptr<ProgressWatch> watch = s.watch;
    auto work = [watch](const loading::CaptureStart& start) {
        if (auto w = watch.lock()) w->watch(start.progress, start.page_count);
        loading::PageWork work = loading::pipeline_page_work(start);
        // The pipeline's own finish step is moved into a wrapper that notes the time first, so the
        // capture figure does not include what that step does. Leaving the call to finish out
        // would keep the page from completing.
        work.finish_page = [watch, finish = std::move(work.finish_page)](std::uint64_t page, const fz_rect& rect,
                                                                          std::uint64_t jobs) {
            if (auto w = watch.lock()) w->captured(page);
            finish(page, rect, jobs);
        };
        return work;
    };
    // start_loading records its changes to the world as commands; they take effect when the queue
    // is applied below.
    engine::CommandQueue queue;
    engine::Commands commands(world, queue);
    loading::start_loading(std::move(*opened), path, {}, nullptr, s.doc(), world.resource<settings::AppSettings>(), limits,
                           commands,
                           {&world.resource_mut<engine::Assets<gpu_assets::VitrelVertexColorMaterial>>(),
                            &world.resource_mut<engine::Assets<gpu_assets::VitrelBlendVertexColorMaterial>>(),
                            &world.resource_mut<engine::Assets<gpu_assets::VitrelHighlightMaterial>>()},
                           loading::device_capture(work));
    engine::set_focus_page(focus_page);
    queue.apply(world);
    return {};
}

std::expected<std::uint64_t, std::string> PageRenderer::page_count() {
    State& s = *state_;
    // A load that ends without pages (the load job logs why) is over as soon as the document saw
    // its end.
    const auto known = [&] {
        return s.doc() && (s.doc()->page_count() > 0 || s.doc()->load_status != document::LoadStatus::Loading);
    };
    // Draws at least one frame, even when the count is known already.
    if (!s.frames_until(known)) return std::unexpected("the document's page count did not arrive");
    if (s.doc()->page_count() == 0) return std::unexpected("the load ended without pages");
    return s.doc()->page_count();
}

std::expected<capture::Box, std::string> PageRenderer::page_rect(std::uint64_t page) {
    State& s = *state_;
    auto count = page_count();
    if (!count) return std::unexpected(count.error());
    // Pages count from 0 in the interface and from 1 in messages.
    if (page >= *count) return std::unexpected("no page " + std::to_string(page + 1));
    const auto known = [&] { return page < s.doc()->page_bounds.size() && s.doc()->page_bounds[page].has_value(); };
    // The bounds are tested first, so a page that is already known costs no further frame here.
    if (!known() && !s.frames_until(known)) return std::unexpected("the page's bounds did not arrive");
    return *s.doc()->page_bounds[page];
}

// Draws the page until its assets are resident and its picture has stopped changing. Times are
// counted from the load request, so for a page rendered later in the same load they include
// whatever was done in between.
std::expected<RenderedPage, std::string> PageRenderer::render(std::uint64_t page, std::uint32_t width) {
    State& s = *state_;
    auto rect = page_rect(page);
    if (!rect) return std::unexpected(rect.error());
    // The target comes before the aim, which divides by the target's width.
    s.use_target(width, height_for_width(*rect, width));
    s.aim(*rect);
    // The page is requested when its assets are not the ones held now; asking again for the
    // current page is skipped.
    if (s.doc()->assets_page != page) s.doc()->requested_page = page;
    // The page's art is sent before its stages count themselves done, so a frame that starts with
    // the page complete takes all of it in.
    bool complete_before = false;
    // The flag lags one frame behind. If the page completes during frame 7, that check still fails
    // and sets the flag, and frame 8 is the first that can pass.
    const auto shown = [&] {
        const document::Document& doc = *s.doc();
        const bool ready = complete_before && doc.assets_page == page && !doc.draw_lists_dirty && s.rends_resident();
        complete_before = doc.page_complete(page);
        return ready;
    };
    if (!s.frames_until(shown)) return std::unexpected("page " + std::to_string(page + 1) + " was not ready in time");
    RenderedPage out;
    out.page = page;
    // Taken before the read-back, so the cost of copying the pixels is not part of the upload
    // figure.
    out.times.gpu_upload = ms_between(s.request, Clock::now());
    out.image = read_back(s.device, s.target);
    out.times.first_frame = ms_between(s.request, Clock::now());
    // Some uploads finish over more frames than the residency of the page's records shows: the
    // first frame is the first one that the next frame draws again unchanged, and that drew
    // something (early in a cold load two frames in a row can leave the target untouched).
    const auto end = Clock::now() + WAIT_LIMIT;
    for (;;) {
        s.frame();
        PageImage next = read_back(s.device, s.target);
        // If B differs from A, B and its time replace A's. When C then equals B the loop ends, and
        // the time kept is that of B, the first frame with the final picture.
        if (next.rgba == out.image.rgba && !untouched(next)) break;
        if (Clock::now() > end) return std::unexpected("page " + std::to_string(page + 1) + " did not settle");
        out.image = std::move(next);
        out.times.first_frame = ms_between(s.request, Clock::now());
    }
    out.times.open = s.open_ms;
    // A stage that the watch has not seen end keeps its -1.
    const auto progress = s.watch->times(page);
    out.times.capture = progress.capture;
    out.times.tessellation = progress.tessellation;
    out.times.page_assets = progress.page_assets;
    return out;
}

// Draws one frame of whatever assets are loaded, without waiting for more. A width or height of 0
// keeps the present target.
PageImage PageRenderer::draw_view(const capture::Box& view, std::uint32_t width, std::uint32_t height) {
    State& s = *state_;
    if (width > 0 && height > 0) s.use_target(width, height);
    s.aim(view);
    s.frame();
    return read_back(s.device, s.target);
}

// Mean milliseconds for a frame, including the wait for its GPU work, at the target size set
// before. With no frames asked for, the divisor is 1, which avoids dividing by zero.
double PageRenderer::frame_time(const capture::Box& view, int frames) {
    State& s = *state_;
    s.aim(view);
    s.frame();  // the new view's first frame
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) s.frame();
    return ms_between(start, Clock::now()) / std::max(frames, 1);
}

WorkCounts PageRenderer::work_counts() const { return state_->watch->counts(); }
engine::App& PageRenderer::app() { return state_->app; }
engine::Entity PageRenderer::camera() const { return state_->camera; }
gpu::Device& PageRenderer::device() { return state_->device; }
std::vector<std::string> PageRenderer::validation_messages() const {
    // The list is copied under the lock that the validation callback also takes, so a message
    // arriving meanwhile cannot disturb the copy.
    std::lock_guard lock(*state_->messages_mutex);
    return *state_->messages;
}

std::uint32_t width_for_dpi(const capture::Box& rect, float dpi) {
    // Page units are points, 72 to the inch: 612 points at 96 dpi give 816 pixels. A very narrow
    // page still gets one pixel.
    return std::max(1U, static_cast<std::uint32_t>(std::lround((rect.max_x - rect.min_x) * dpi / 72.0F)));
}

std::uint32_t height_for_width(const capture::Box& rect, std::uint32_t width) {
    // The box must have a width above 0. A page of 612 by 792 at 816 pixels wide gives 1056 rows.
    const double aspect = double(rect.max_y - rect.min_y) / double(rect.max_x - rect.min_x);
    return std::max(1U, static_cast<std::uint32_t>(std::lround(aspect * width)));
}

std::expected<PageImage, std::string> reference_render(const std::filesystem::path& path, std::string_view password,
                                                       std::uint64_t number, std::uint32_t width, std::uint32_t height,
                                                       std::optional<capture::Box> view) {
    auto opened = open_library_page(path, password, number);
    if (!opened) return std::unexpected(opened.error());
    fz_context* ctx = mupdf::thread_context();
    const fz_rect bounds = fz_bound_page(ctx, opened->page.get());
    // World coordinates are the library's with y negated.
    fz_rect area = bounds;
    // Negating y also swaps its ends: a view from -792 to -100 becomes 100 to 792.
    if (view) area = {view->min_x, -view->max_y, view->max_x, -view->min_y};
    // The area's corner moves to the origin first and is scaled afterwards. The two axes are
    // scaled apart, so a height rounded to whole pixels is still filled exactly.
    const fz_matrix ctm = fz_concat(fz_translate(-area.x0, -area.y0),
                                    fz_scale(float(width) / (area.x1 - area.x0), float(height) / (area.y1 - area.y0)));
    // The last argument leaves out alpha, so a sample is three bytes; the copy loop below depends
    // on that.
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), int(width), int(height), nullptr, 0);
    // The draw device paints over what is there, so the paper has to be white beforehand.
    fz_clear_pixmap_with_value(ctx, pixmap, 255);
    fz_device* device = fz_new_draw_device(ctx, fz_identity, pixmap);
    fz_run_page(ctx, opened->page.get(), device, ctm, nullptr);
    // Closing lets the device finish pending output, so it comes before the drop and before the
    // samples are read.
    fz_close_device(ctx, device);
    fz_drop_device(ctx, device);
    PageImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    // Rows are stepped by the pixmap's stride, which need not be three times the width.
    const auto stride = std::size_t(fz_pixmap_stride(ctx, pixmap));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* from = samples + y * stride + x * 3;
            std::uint8_t* to = image.rgba.data() + (std::size_t(y) * width + x) * 4;
            to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
        }
    }
    fz_drop_pixmap(ctx, pixmap);
    return image;
}

namespace {

// base must stay the first member: the library hands back a pointer to it, and content_of casts
// that pointer to the whole struct.
struct CountingDevice {
    fz_device base;
    PageContent* content;
};

PageContent& content_of(fz_device* device) { return *reinterpret_cast<CountingDevice*>(device)->content; }
void count_alpha(fz_device* device, float alpha) {
    if (alpha < 1.0F) ++content_of(device).transparent;
}

}  // namespace

// Runs the page through a device that draws nothing and counts calls. The counts overlap: a
// shading with alpha 0.5 adds one to shadings and one to transparent.
std::expected<PageContent, std::string> count_page_content(const std::filesystem::path& path, std::string_view password,
                                                           std::uint64_t number) {
    auto opened = open_library_page(path, password, number);
    if (!opened) return std::unexpected(opened.error());
    fz_context* ctx = mupdf::thread_context();
    PageContent content;
    // The library allocates the whole struct zeroed and frees it on drop. Callbacks left unset
    // stay null, and the library passes over those.
    auto* device = reinterpret_cast<CountingDevice*>(fz_new_device_of_size(ctx, sizeof(CountingDevice)));
    device->content = &content;
    // The library takes plain function pointers, so the lambdas capture nothing and reach the
    // counts through the device.
    device->base.fill_path = [](fz_context*, fz_device* d, const fz_path*, int, fz_matrix, fz_colorspace*, const float*,
                                float alpha, fz_color_params) { count_alpha(d, alpha); };
    device->base.stroke_path = [](fz_context*, fz_device* d, const fz_path*, const fz_stroke_state*, fz_matrix,
                                  fz_colorspace*, const float*, float alpha, fz_color_params) { count_alpha(d, alpha); };
    device->base.fill_text = [](fz_context*, fz_device* d, const fz_text*, fz_matrix, fz_colorspace*, const float*,
                                float alpha, fz_color_params) { count_alpha(d, alpha); };
    device->base.stroke_text = [](fz_context*, fz_device* d, const fz_text*, const fz_stroke_state*, fz_matrix,
                                  fz_colorspace*, const float*, float alpha, fz_color_params) { count_alpha(d, alpha); };
    device->base.fill_shade = [](fz_context*, fz_device* d, fz_shade*, fz_matrix, float alpha, fz_color_params) {
        ++content_of(d).shadings;
        count_alpha(d, alpha);
    };
    device->base.fill_image = [](fz_context*, fz_device* d, fz_image* image, fz_matrix, float alpha, fz_color_params) {
        // An image that brings its own mask counts as a soft mask, like the explicit masks
        // reported through begin_mask.
        if (image->mask != nullptr) ++content_of(d).soft_masks;
        count_alpha(d, alpha);
    };
    device->base.fill_image_mask = [](fz_context*, fz_device* d, fz_image*, fz_matrix, fz_colorspace*, const float*,
                                      float alpha, fz_color_params) { count_alpha(d, alpha); };
    device->base.begin_mask = [](fz_context*, fz_device* d, fz_rect, int, fz_colorspace*, const float*,
                                 fz_color_params) { ++content_of(d).soft_masks; };
    device->base.begin_group = [](fz_context*, fz_device* d, fz_rect, fz_colorspace*, int, int, int blendmode,
                                  float alpha) {
        // A group counts once, even when it has both an unusual blend mode and an alpha below 1.
        if (blendmode != FZ_BLEND_NORMAL || alpha < 1.0F) ++content_of(d).transparent;
    };
    // The counts do not depend on scale, so the identity matrix will do.
    fz_run_page(ctx, opened->page.get(), &device->base, fz_identity, nullptr);
    fz_close_device(ctx, &device->base);
    fz_drop_device(ctx, &device->base);
    return content;
}

double psnr(const PageImage& a, const PageImage& b) {
    // Images of unequal size score 0, the worst value, so a failed read-back misses a caller's
    // lower bound.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        // Alpha is left out, which is why the mean below divides by three channels and not four.
        if (i % 4 == 3) continue;
        const double d = double(a.rgba[i]) - double(b.rgba[i]);
        sum += d * d;
    }
    // Equal images would divide by zero below; they get the same 100 that caps the other results.
    if (sum == 0.0) return 100.0;
    const double mse = sum / (double(a.width) * a.height * 3);
    // A difference of 5 in each channel gives a mean squared error of 25, and 10 × log10(65025 /
    // 25) is about 34.2 dB.
    return std::min(100.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

PageImage box_downsample(const PageImage& image, std::uint32_t factor) {
    // A factor of 0, or pixels that do not match the stated size, gives an empty image.
    if (factor == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4) return {};
    // Sizes are rounded up so that the edge is kept: 10 pixels by a factor of 4 give 3 blocks, the
    // last one 2 wide.
    PageImage out{(image.width + factor - 1) / factor, (image.height + factor - 1) / factor, {}};
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t by = 0; by < out.height; ++by) {
        for (std::uint32_t bx = 0; bx < out.width; ++bx) {
            std::array<std::uint32_t, 4> sum{};
            std::uint32_t count = 0;
            // Blocks are cut off at the image's edge, and the average divides by the pixels found
            // there, so edge blocks are not darkened.
            for (std::uint32_t y = by * factor; y < std::min(image.height, (by + 1) * factor); ++y) {
                for (std::uint32_t x = bx * factor; x < std::min(image.width, (bx + 1) * factor); ++x) {
                    const std::uint8_t* p = image.rgba.data() + (std::size_t(y) * image.width + x) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++count;
                }
            }
            std::uint8_t* q = out.rgba.data() + (std::size_t(by) * out.width + bx) * 4;
            // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels gives
            // (10 + 2) / 4 = 3.
            for (int c = 0; c < 4; ++c) q[c] = std::uint8_t((sum[c] + count / 2) / count);
        }
    }
    return out;
}

// Gives the share of drawn pixels that match no reference pixel within reach in x and y. A reach
// of 1 searches 3 by 3 pixels, which forgives a shift by one. The test runs one way: swapping the
// images asks instead which reference pixels are missing from the drawing.
double far_pixel_fraction(const PageImage& drawn, const PageImage& reference, int by, int reach) {
    if (drawn.width != reference.width || drawn.height != reference.height || drawn.rgba.size() != reference.rgba.size() ||
        drawn.rgba.empty()) {
        // Images that cannot be compared count as wholly different.
        return 1.0;
    }
    const int w = int(drawn.width), h = int(drawn.height);
    const auto close = [&](const std::uint8_t* a, const std::uint8_t* b) {
        // The bytes are widened to int before subtracting, so a negative difference is handled
        // correctly. Each colour channel must be within the bound; alpha is not looked at.
        return std::abs(a[0] - b[0]) <= by && std::abs(a[1] - b[1]) <= by && std::abs(a[2] - b[2]) <= by;
    };
    std::uint64_t far = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = drawn.rgba.data() + (std::size_t(y) * w + x) * 4;
            bool explained = false;
            // The window is clipped to the image, and both loops stop at the first match.
            for (int ny = std::max(0, y - reach); ny <= std::min(h - 1, y + reach) && !explained; ++ny) {
                for (int nx = std::max(0, x - reach); nx <= std::min(w - 1, x + reach) && !explained; ++nx) {
                    explained = close(p, reference.rgba.data() + (std::size_t(ny) * w + nx) * 4);
                }
            }
            far += explained ? 0 : 1;
        }
    }
    return double(far) / (double(w) * h);
}

std::expected<void, std::string> write_png(const PageImage& image, const std::filesystem::path& path) {
    fz_context* ctx = mupdf::thread_context();
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), int(image.width), int(image.height), nullptr, 0);
    unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    const auto stride = std::size_t(fz_pixmap_stride(ctx, pixmap));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // rgba must hold width × height × 4 bytes. The pixmap has no alpha, so three of the
            // four are copied.
            const std::uint8_t* from = image.rgba.data() + (std::size_t(y) * image.width + x) * 4;
            std::copy(from, from + 3, samples + y * stride + x * 3);
        }
    }
    bool saved = false;
    // The library reports errors by jumping out of the try block. The flag is set after the save
    // has returned, and the empty catch lets the pixmap be dropped on both paths before the result
    // is given.
    fz_try(ctx) {
        fz_save_pixmap_as_png(ctx, pixmap, path.c_str());
        saved = true;
    }
    fz_catch(ctx) {}
    fz_drop_pixmap(ctx, pixmap);
    if (!saved) return std::unexpected("cannot write " + path.string());
    return {};
}

}  // namespace qx::core::passes::page_render
