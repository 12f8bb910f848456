#pragma once
// start_loading: turns an opened document into a running load. It titles the primary window,
// empties the library's store, makes a new generation (cookie, loader channel), spawns the load
// job at priority -256, and inserts the Document (first load) or resets it in place, cancelling
// the previous load. The reset hands the old document's large data, and always the old loader
// receiver with whatever is still queued in it, to background drops, so the main thread frees
// nothing large.

#include "document/document.hpp"
#include "gpu_assets/materials.hpp"
#include "gpu_assets/render_sets.hpp"
#include "qx_engine/assets.hpp"
#include "loading/load_job.hpp"
#include "qx_engine/system_param.hpp"
#include "settings/app_settings.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace qx::core::loading {

// The load job's copy of the settings and the three size limits (the texture limit in both
// tile limits).
capture::JobSettings job_settings(const settings::AppSettings& settings, const gpu_assets::SizeLimits& limits);

// Resets `document` in place for a new load from `receiver`, cancelled through `cookie`.
void reset_document(document::Document& document, std::filesystem::path path, document::LoaderReceiver receiver,
                    std::shared_ptr<AbortCookie> cookie);

// The material stores of the Document's handles, made at its first load; null stores are skipped.
struct DocumentMaterialStores {
    engine::Assets<gpu_assets::VitrelVertexColorMaterial>* color = nullptr;
    engine::Assets<gpu_assets::VitrelBlendVertexColorMaterial>* blend = nullptr;
    engine::Assets<gpu_assets::VitrelHighlightMaterial>* highlight = nullptr;
};

// Starts the load of `opened`; `title` goes to the one primary window (kept nowhere when there is
// not exactly one). `document` is the existing Document or null (then one is queued for
// insertion through `commands`). `make_capture` makes the load's capture. `wake` (may be empty)
// is called when a loader message waits in an empty channel and when the load's last job ends,
// so that an event loop that sleeps takes the load's progress in.
void start_loading(mupdf::DocumentHandle opened, std::filesystem::path path, std::string title,
                   std::string* primary_title, document::Document* document, const settings::AppSettings& settings,
                   const gpu_assets::SizeLimits& limits, engine::Commands& commands,
                   DocumentMaterialStores materials = {}, MakePageCapture make_capture = make_null_capture,
                   std::function<void()> wake = {});

}  // namespace qx::core::loading
