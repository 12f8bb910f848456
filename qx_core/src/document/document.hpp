#pragma once
// Document: the resource that holds the open document and everything derived from it. It exists
// from the first load on; every later load resets it in place. Only the main world's systems touch
// it; the loader receiver (behind its lock) and the shared records (TextData, PageProgress,
// AbortCookie) are what other threads see.
//
// Invariants while a load runs: once DocumentInfo has arrived, page_bounds, page_art,
// page_annotations, page_links, both SegmentsTrees and a PerPage text have exactly page_count()
// entries (before, they are empty); annotation_visibility has one flag per Annotation message;
// layers is never empty.

#include "capture/layered_rtree.hpp"
#include "capture/page_progress.hpp"
#include "document/annotations.hpp"
#include "document/layers.hpp"
#include "document/links.hpp"
#include "document/loader_message.hpp"
#include "document/location.hpp"
#include "document/outline_entry.hpp"
#include "document/outline_key.hpp"
#include "document/page_art.hpp"
#include "document/search.hpp"
#include "document/text.hpp"
#include "gpu_assets/materials.hpp"
#include "loading/abort_cookie.hpp"
#include "settings/app_settings.hpp"
#include "settings/value_types.hpp"
#include "utils/segments_tree.hpp"
#include "utils/virtual_list.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::core::document {

enum class LoadStatus : std::uint8_t { Loading = 0, Loaded = 1, Canceled = 2 };

// The two camera fits of a load: one when the first page's bounds are known, one more when that
// page is complete and the window is ready.
struct InitialFit {
    enum class State : std::uint64_t { WaitingForBounds = 0, BoundsKnown = 1, Fitted = 2, Final = 3 };
    State state = State::WaitingForBounds;
    std::uint64_t page = 0;  // the first page with bounds; meaningless while WaitingForBounds
    capture::Box rect{};
};

// An annotation as (page, index into the page's AnnotationRecord list).
struct AnnotationAddress {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    bool operator==(const AnnotationAddress&) const = default;
};

struct DocumentHighlights {
    std::optional<std::uint64_t> highlight_page;  // page whose search-highlight mesh is placed
    SearchResult search;
    DocumentText text;
    std::optional<TextSelection> selection;
    engine::Handle<gpu_assets::VitrelHighlightMaterial> selection_material;
    engine::Handle<gpu_assets::VitrelHighlightMaterial> match_material;
    engine::Handle<gpu_assets::VitrelHighlightMaterial> active_match_material;
};

// The receiving end of the load's channel; only document_update locks it.
struct LockedLoader {
    std::mutex mutex;
    LoaderReceiver receiver;  // guarded by mutex

    explicit LockedLoader(LoaderReceiver end) : receiver(std::move(end)) {}
};

// The annotation outline and the mesh built for it.
struct AnnotationOutlineMesh {
    OutlineKey key;
    std::optional<page_assets::StoredAsset<ColorMesh>> mesh;  // none: released
};

struct Document {
    std::optional<std::uint64_t> requested_page;
    std::optional<std::uint64_t> current_match;
    InitialFit initial_fit;
    LocationHistory location_history;
    std::optional<AnnotationAddress> hovered_annotation;
    std::optional<AnnotationAddress> selected_annotation;
    std::vector<std::optional<capture::Box>> page_bounds;  // per page, in document space
    std::string search_query;
    std::uint64_t current_page = 0;
    settings::Srgba selection_color;
    settings::Srgba match_color;
    settings::Srgba active_match_color;
    bool annotations_visible = true;  // visibility of every new annotation
    bool search_dirty = true;
    bool search_highlights_shown = false;
    bool annotation_highlights_shown = false;
    bool selection_dirty = true;
    bool outline_dirty = true;
    bool page_assets_dirty = true;
    bool highlight_meshes_dirty = true;
    bool outline_mesh_dirty = true;
    bool draw_lists_dirty = true;
    bool highlight_rends_dirty = true;
    DocumentHighlights highlights;
    std::filesystem::path document_path;
    std::vector<LayerEntry> layers{LayerEntry::root()};
    std::vector<bool> annotation_visibility;  // by running annotation index
    SearchJob search_job;
    std::chrono::steady_clock::time_point load_started = std::chrono::steady_clock::now();
    std::shared_ptr<loading::AbortCookie> abort_cookie;  // set by every load
    std::unique_ptr<LockedLoader> loader;
    capture::PageProgressArray page_progress;  // null until DocumentInfo
    std::uint64_t page_count_value = 0;        // meaningful only with page_progress
    LoadStatus load_status = LoadStatus::Loading;
    // The pages of this load that failed (PageFailed), with their reasons; the user is told once
    // the load has ended, until the notice is closed.
    std::map<std::uint64_t, std::string> failed_pages;
    bool page_failures_closed = false;
    std::optional<std::uint64_t> assets_page;  // page whose PageArt is in the asset stores
    std::vector<PageArt> page_art;
    engine::Handle<gpu_assets::VitrelVertexColorMaterial> solid_material;
    engine::Handle<gpu_assets::VitrelVertexColorMaterial> line_material;
    engine::Handle<gpu_assets::VitrelBlendVertexColorMaterial> transparent_solid_material;
    engine::Handle<gpu_assets::VitrelBlendVertexColorMaterial> transparent_line_material;
    AnnotationOutlineMesh annotation_outline;
    std::vector<std::optional<PageAnnotations>> page_annotations;
    utils::VirtualList annotation_rows;
    engine::Handle<gpu_assets::VitrelVertexColorMaterial> outline_material;
    utils::SegmentsTree annotation_counts;      // annotations per page
    utils::SegmentsTree annotation_row_counts;  // panel rows per page: n + 1 for n > 0, else 0
    std::uint64_t annotated_pages = 0;          // pages whose PageAnnotations arrived
    std::vector<std::optional<PageLinks>> page_links;
    std::optional<std::vector<OutlineEntry>> outline;

    Document() = default;
    // A document loading from `loader_end`, cancelled through `cookie`, with the highlight colours
    // of `settings`.
    Document(LoaderReceiver loader_end, std::shared_ptr<loading::AbortCookie> cookie,
             const settings::AppSettings& settings)
        : selection_color(settings.text_selection_color),
          match_color(settings.find_highlight_normal_color),
          active_match_color(settings.find_highlight_active_color),
          abort_cookie(std::move(cookie)),
          loader(std::make_unique<LockedLoader>(std::move(loader_end))) {}

    // The number of pages: 0 until DocumentInfo has arrived.
    [[nodiscard]] std::uint64_t page_count() const { return page_progress ? page_count_value : 0; }

    // Whether the page's progress entry is complete; false without progress or outside the pages.
    [[nodiscard]] bool page_complete(std::uint64_t page) const {
        return page < page_count() && page_progress[page].is_complete();
    }
};

}  // namespace qx::core::document
