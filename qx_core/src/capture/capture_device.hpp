#pragma once
// CaptureDevice: the library device through which the load job runs every page and annotation
// appearance of a load. Its callbacks record what the library draws as CaptureCommands in the
// batches of its BatchRecorder (which hands full batches to tessellation jobs); they convert
// colours to RGBA, apply the transparency mode's alpha rule, keep groups only in mode Full and
// drop those that cannot change the picture, turn optional-content groups into layer ids
// announced once per load, keep the clip stack, skip soft-mask content and log what they do not
// support. One device serves a whole load on the load job's thread; it is made by
// create_capture_device and released by the library's fz_drop_device.
//
// Call flow of the load job:
//   fz_device* device = create_capture_device(setup);
//   for each page: aim_at_page(...); guarded_page_run(...); end_run(...);
//                  for each annotation: aim_at_annotation(...); guarded_annotation_run(...); end_run(...);
//                  progress[page].set_capture_finished(); page_finished_job(page, rect, jobs_spawned(...));
//   fz_close_device(ctx, device); fz_drop_device(ctx, device);

#include "capture/batch_recorder.hpp"
#include "capture/job_settings.hpp"
#include "document/loader_message.hpp"
#include "loading/abort_cookie.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/layers.hpp"

#include <mupdf/fitz.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx::core::capture {

// The log target of the device's warnings.
inline constexpr char CAPTURE_DEVICE_TARGET[] = "qx_core::capture::capture_device";

// TransparencyMode: the values of the setting transparency_mode.
enum class TransparencyMode : std::uint8_t { Off = 0, ImagesOnly = 1, GeometryOnly = 2, ImagesAndGeometry = 3, Full = 4 };

// The colour a converter that cannot be prepared gives, and what a conversion starts from.
inline constexpr std::array<float, 3> CONVERSION_FALLBACK{0.695F, 0.0F, 0.051F};
// The cached colour converters of one device.
inline constexpr std::size_t MAX_COLOR_CONVERTERS = 16;

// What the load hands the device when it makes it.
struct CaptureSetup {
    JobSettings settings;
    std::shared_ptr<LoadContext> load;
    PageProgressArray progress;
    std::size_t page_count = 0;
    std::shared_ptr<loading::AbortCookie> abort;  // may be empty where no load can be cancelled
    std::optional<document::LoaderSender> sender;  // empty: layer messages are dropped
    std::optional<mupdf::DocumentHandle> document;
    // Each optional-content group's default visibility (from enable_every_layer), sent with the
    // layer's message; a group not listed is visible.
    std::vector<mupdf::LayerDefault> layer_defaults;
    SpawnTessellationJob spawn;
};

// The device's own fields besides the library's device base.
struct CaptureDevice {
    explicit CaptureDevice(CaptureSetup setup);
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    std::uint64_t mode = 0;           // 0 while a page's content runs, 1 an annotation's appearance
    std::uint64_t annotation_id = 0;  // the annotation's layer key (mode 1)
    const fz_text* last_text = nullptr;  // the text of the last text command, one reference held

    JobSettings settings;
    std::shared_ptr<loading::AbortCookie> abort;
    std::optional<document::LoaderSender> sender;
    std::optional<mupdf::DocumentHandle> document;

    BatchRecorder recorder;  // the current state and batch, the counters, capacity and image budget
    std::vector<std::uint64_t> skipped_groups;  // group_stack lengths of open groups not recorded
    std::vector<std::uint64_t> layer_stack;     // ids of the open layers, innermost last

    std::unordered_map<std::uint64_t, std::uint64_t> layer_ids;  // layer key -> id
    std::uint64_t last_layer_id = 0;
    std::unordered_map<std::uint64_t, bool> layer_defaults;  // layer key -> visible by default
    std::unordered_map<const fz_colorspace*, fz_color_converter> color_converters;

    fz_rect page_rect{};
    std::uint64_t mask_depth = 0;  // open soft masks
    // One entry per clip the library has open in this run, true for a soft mask (which the library
    // turns into a clip at end_mask and pops with pop_clip): that pop must not take a recorded clip.
    std::vector<bool> open_clips;
};

// A library device with the capture callbacks (flags asking for every pattern cell), owning a
// CaptureDevice made from `setup`, with a first batch of capacity 16. Allocation failure panics.
fz_device* create_capture_device(CaptureSetup setup);
// The capture fields of a device made by create_capture_device.
CaptureDevice& capture_state(fz_device* device);

// Aims the device at a page's content: mode 0, the page's index and rectangle, counters
// (batch_index, command_index, sub_index 0, depth_order 1), colour (0, 0, 0, 255.0) and layer 0,
// the clip, group, layer and skipped-group stacks emptied, the empty current batch starting from
// that state.
void aim_at_page(fz_device* device, std::uint64_t page_index, const fz_rect& page_rect);
// Aims the device at an annotation of the page it is aimed at: mode 1 with `annotation_key`
// (2^63 + the annotation's index in the load) as annotation id and layer, stacks, colour and the
// batch's start as for a page; the counters carry on, so the annotation draws above the page.
void aim_at_annotation(fz_device* device, std::uint64_t annotation_key);
// Ends a run: closes the groups the library left open, hands the last batch over and logs the
// patterns the library had to cut.
void end_run(fz_device* device);
// The tessellation jobs spawned for the page aimed at so far (its batch_index).
std::uint64_t jobs_spawned(fz_device* device);

// Operations behind the callbacks.
// RGBA of a library colour; a missing colorspace gives opaque-reading black with the alpha
// kept, and a warning.
std::array<float, 4> convert_color(CaptureDevice& device, fz_colorspace* colorspace, const float* components,
                                   float alpha, fz_color_params params);
// Records a colour change (coalesced with an earlier SetColor or the empty batch's start).
void set_color(CaptureDevice& device, fz_colorspace* colorspace, const float* components, float alpha,
               fz_color_params params);
// The body of end_group, also called by end_run.
void end_group_command(CaptureDevice& device);
// Logs "<p.PAGE> message" at warning level.
void device_warning(const CaptureDevice& device, std::string_view message);

// The alpha rule: the alpha to record, or none when nothing is recorded.
std::optional<float> geometry_alpha(TransparencyMode mode, float alpha);
std::optional<float> image_alpha(TransparencyMode mode, float alpha);

}  // namespace qx::core::capture
