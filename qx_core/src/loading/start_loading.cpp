/*
 * Starts a document load on the task pool and prepares the Document that will receive it.
 * start_loading gives the job the channel's sender and a reference to the abort cookie, and the
 * Document the receiver and the same cookie, which keeps the two connected. An existing Document
 * goes through reset_document, which cancels the old load and swaps its data out; otherwise a new
 * one gets its materials and is queued for insertion.
 */
#include "loading/start_loading.hpp"

#include "loading/drop.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/context.hpp"

#include <utility>

namespace qx::core::loading {
namespace {

// Sizes up to which an old structure is released at once on the main thread.
constexpr std::size_t MAIN_THREAD_LAYERS = 64;
constexpr std::size_t MAIN_THREAD_OUTLINE = 64;
constexpr std::size_t MAIN_THREAD_ANNOTATION_SLOTS = 1024;

// Either path takes the value over. The condition may be computed from the same object in the
// call, because std::move only binds a reference and nothing is moved until the body runs.
template <class T>
void drop_when(bool in_background, T&& value) {
    if (in_background) {
        drop_in_background(std::forward<T>(value));
    } else {
        [[maybe_unused]] std::decay_t<T> released = std::forward<T>(value);
    }
}

gpu_assets::VitrelHighlightMaterial highlight_material(const settings::Srgba& color) {
    return {{color.red, color.green, color.blue, color.alpha}, gpu::PrimitiveTopology::TriangleList,
            gpu::PolygonMode::Fill};
}

// The first load's materials, in this order: three highlight, two vertex colour, two blend.
void add_document_materials(document::Document& document, const DocumentMaterialStores& stores) {
    using gpu::PrimitiveTopology;
    if (stores.highlight != nullptr) {
        document.highlights.selection_material = stores.highlight->add(highlight_material(document.selection_color));
        document.highlights.match_material = stores.highlight->add(highlight_material(document.match_color));
        document.highlights.active_match_material =
            stores.highlight->add(highlight_material(document.active_match_color));
    }
    if (stores.color != nullptr) {
        document.solid_material = stores.color->add({PrimitiveTopology::TriangleList, gpu::PolygonMode::Fill});
        document.line_material = stores.color->add({PrimitiveTopology::LineList, gpu::PolygonMode::Fill});
        // Shares the solid handle, so no third vertex colour material is added.
        document.outline_material = document.solid_material;
    }
    if (stores.blend != nullptr) {
        document.transparent_solid_material =
            stores.blend->add({PrimitiveTopology::TriangleList, gpu::PolygonMode::Fill});
        document.transparent_line_material = stores.blend->add({PrimitiveTopology::LineList, gpu::PolygonMode::Fill});
    }
}

}  // namespace

// The job gets a copy of the values, so a setting changed later does not reach a load already
// running.
capture::JobSettings job_settings(const settings::AppSettings& settings, const gpu_assets::SizeLimits& limits) {
    capture::JobSettings job;
    job.max_transparent_items = settings.max_transparent_items;
    job.max_edges_per_solid_batch = settings.max_edges_per_solid_batch;
    job.max_edges_per_line_batch = settings.max_edges_per_line_batch;
    job.desired_glyph_size = settings.desired_glyph_size;
    job.max_texture_width = limits.texture_size;
    job.max_texture_height = limits.texture_size;
    job.max_mesh_buffer_size = limits.mesh_buffer_size;
    job.max_storage_buffer_size = limits.storage_buffer_size;
    job.max_error = settings.max_error;
    job.transparency_mode = static_cast<std::uint8_t>(settings.transparency_mode);
    return job;
}

// Expects the new job to have its sender and cookie already. The material handles are not touched,
// so those of the first load stay in use.
void reset_document(document::Document& document, std::filesystem::path path, document::LoaderReceiver receiver,
                    std::shared_ptr<AbortCookie> cookie) {
    document.document_path = std::move(path);
    // The previous load stops at its next check; its job keeps its own reference to the cookie.
    if (document.abort_cookie) document.abort_cookie->request_abort();
    document.abort_cookie.reset();
    // The old receiver may still hold every mesh, atlas and text of the old load.
    if (document.loader) drop_in_background(std::move(document.loader));
    // Only now, with the old load told to stop and its receiver given away, do the new cookie and
    // channel take their places.
    document.abort_cookie = std::move(cookie);
    document.loader = std::make_unique<document::LockedLoader>(std::move(receiver));
    document.load_status = document::LoadStatus::Loading;
    document.load_started = std::chrono::steady_clock::now();
    document.page_progress.reset();
    document.page_count_value = 0;

    document::SearchJob search = std::exchange(document.search_job, {});
    // The flag is raised before the search state is given away, while it can still be reached from
    // here.
    if (search.running && search.running->cancel) search.running->cancel->store(true);
    drop_when(search.running.has_value(), std::move(search));

    document.page_bounds = {};
    document.initial_fit = {};
    document.current_page = 0;
    // The focus page is kept by the engine, outside the Document, so it has to be set back along
    // with current_page.
    engine::set_focus_page(0);
    document.requested_page.reset();
    document.location_history.reset();
    document.current_match.reset();
    document.hovered_annotation.reset();
    document.selected_annotation.reset();
    document.annotations_visible = true;
    // Results built from the old pages are stale, so the flags ask for a rebuild.
    document.search_dirty = true;
    document.page_assets_dirty = true;
    document.highlight_meshes_dirty = true;
    document.outline_mesh_dirty = true;
    document.draw_lists_dirty = true;
    document.highlight_rends_dirty = true;
    document.annotation_visibility = {};

    // The layer list restarts with its root entry, not empty.
    auto layers = std::exchange(document.layers, {document::LayerEntry::root()});
    drop_when(layers.size() > MAIN_THREAD_LAYERS, std::move(layers));
    document.assets_page.reset();
    drop_in_background(std::exchange(document.page_art, {}));

    document::DocumentHighlights& highlights = document.highlights;
    highlights.highlight_page.reset();
    // One tuple makes this a single background drop instead of three.
    drop_in_background(std::make_tuple(std::exchange(highlights.search, {}), std::exchange(highlights.text, {}),
                                       std::exchange(highlights.selection, std::nullopt)));

    auto annotations = std::exchange(document.page_annotations, {});
    // Reads annotated_pages before it is zeroed below. With 500 slots and no annotated page the
    // list is freed here; with one annotated page it goes to the background.
    drop_when(annotations.size() > MAIN_THREAD_ANNOTATION_SLOTS || document.annotated_pages != 0,
              std::move(annotations));
    document.annotated_pages = 0;
    document.annotation_counts = utils::SegmentsTree();
    document.annotation_row_counts = utils::SegmentsTree();
    // Only the measure budget survives into the fresh list.
    utils::VirtualList rows;
    rows.measure_budget = document.annotation_rows.measure_budget;
    document.annotation_rows = std::move(rows);
    document.annotation_outline.key = {};
    document.annotation_outline.mesh.reset();
    drop_in_background(std::exchange(document.page_links, {}));
    auto outline = std::exchange(document.outline, std::nullopt);
    // An outline of 64 entries is freed here, one of 65 in the background.
    drop_when(outline && outline->size() > MAIN_THREAD_OUTLINE, std::move(outline));
}

void start_loading(mupdf::DocumentHandle opened, std::filesystem::path path, std::string title,
                   std::string* primary_title, document::Document* document, const settings::AppSettings& settings,
                   const gpu_assets::SizeLimits& limits, engine::Commands& commands, DocumentMaterialStores materials,
                   MakePageCapture make_capture, std::function<void()> wake) {
    if (primary_title != nullptr) *primary_title = std::move(title);
    const capture::JobSettings job = job_settings(settings, limits);
    // Drops what MuPDF has cached so far, so that leftovers of the previous document do not take
    // up store space during the new load.
    fz_empty_store(mupdf::thread_context());
    auto cookie = AbortCookie::create();
    if (!cookie) QX_PANIC("Failed to create the load's abort cookie: {}", cookie.error().message);
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>(std::move(wake));
    // The job may run and send messages before the Document is ready; they wait in the channel,
    // whose receiver is held here until then. Once detached, the task is stopped through the
    // cookie, not through a handle.
    engine::AsyncComputeTaskPool::get()
        .spawn_with_priority(LOAD_JOB_PRIORITY,
                             [input = LoadJobInput{std::move(sender), std::move(opened), job, *cookie,
                                                   std::move(make_capture)}]() mutable {
                                 run_load_job(std::move(input));
                             })
        .detach();
    if (document != nullptr) {
        reset_document(*document, std::move(path), std::move(receiver), std::move(*cookie));
        return;
    }
    document::Document created(std::move(receiver), std::move(*cookie), settings);
    created.document_path = std::move(path);
    add_document_materials(created, materials);
    engine::set_focus_page(0);
    commands.insert_resource(std::move(created));
}

}  // namespace qx::core::loading
