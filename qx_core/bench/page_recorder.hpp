/*
 * Turns a document's pages into batches of capture commands and feeds them to the tessellation.
 * record_document runs each page through a device whose callbacks append commands to the page's
 * current batch. batch_jobs then lists pointers to those batches, and run_tessellation moves their
 * contents into jobs, so one recording serves one run. Completed pages arrive through the
 * post_process callback set in tessellation_shared. The recorded pages have to stay in place, with
 * no batch added or removed, from batch_jobs until the run ends.
 */
#pragma once
// A small recorder of a document's drawing commands for benchmarks: fills, strokes, texts, images
// and, when asked, transparency groups, in capture batches of 16 commands (no clips or layers).

#include "capture/capture_batch.hpp"
#include "load_pipeline.hpp"
#include "qx_mupdf/context.hpp"
#include "tessellation/tessellation_job.hpp"

#include <mupdf/fitz.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <atomic>
#include <thread>
#include <vector>

namespace qx::core::bench {

namespace mupdf = qx::mupdf;

// Threads take the next index from a shared counter, so a slow item does not hold up the rest.
// Items run in no fixed order and at the same time, so work has to cope with concurrent calls. An
// exception leaving it on a thread would end the program.
template <class Work>
void on_all_cores(std::size_t count, Work&& work) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) work(i);
        });
    }
    // The threads refer to this function's locals and to work, so they have to finish before it
    // returns.
    for (std::thread& thread : pool) thread.join();
}

struct PageBatches {
    // Never empty after recording: a page without commands still has its first batch.
    std::vector<capture::CaptureBatch> batches;
    tessellation::PageRect rect{};
};

struct Recorder {
    // Has to stay first, since recorder() casts the library's device pointer back to the whole
    // struct.
    fz_device base;
    PageBatches* page;
    // Points into page->batches and has to be set again whenever a batch is added, because the
    // vector may move its elements.
    capture::CaptureBatch* current;
    // Counts over the whole page, not the current batch.
    std::uint32_t commands;
    // Starts as null because the library zeroes the device's memory, so a page's first text counts
    // as fresh.
    const fz_text* last_text;
};

inline Recorder& recorder(fz_device* device) { return *reinterpret_cast<Recorder*>(device); }

inline capture::Matrix matrix_of(fz_matrix m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

inline void record(fz_device* device, capture::CaptureCommand command) {
    Recorder& r = recorder(device);
    r.current->commands.push_back(std::move(command));
    ++r.commands;
    // A full batch is followed at once by a new one. After the 16th command the second batch gets
    // batch_index 1, command_index 16 and depth_order 17. A page of exactly 16 commands therefore
    // ends with an empty batch.
    if (r.current->commands.size() == 16) {
        r.page->batches.emplace_back();
        r.current = &r.page->batches.back();
        r.current->batch_index = r.page->batches.size() - 1;
        r.current->command_index = r.commands;
        r.current->depth_order = r.commands + 1;
    }
}

inline void set_color(fz_context* ctx, fz_device* device, fz_colorspace* space, const float* color, float alpha) {
    float rgb[3] = {0, 0, 0};
    // Without a colour space the colour stays black. Alpha is passed on unchanged in both cases.
    if (space != nullptr) fz_convert_color(ctx, space, color, fz_device_rgb(ctx), rgb, nullptr, fz_default_color_params);
    record(device, capture::command::SetColor{{rgb[0], rgb[1], rgb[2], alpha}});
}

// Records every page; the document stays open while its batches live (Type 3 glyphs).
inline std::vector<PageBatches> record_document(fz_document* document, bool groups = false) {
    fz_context* ctx = mupdf::thread_context();
    // Sized once before the loop, so the address each device keeps of its page stays valid.
    std::vector<PageBatches> pages(static_cast<std::size_t>(fz_count_pages(ctx, document)));
    for (std::size_t number = 0; number < pages.size(); ++number) {
        fz_page* page = fz_load_page(ctx, document, static_cast<int>(number));
        const fz_rect bounds = fz_bound_page(ctx, page);
        pages[number].rect = {bounds.x0, bounds.y0, bounds.x1, bounds.y1};
        pages[number].batches.emplace_back();
        // Matches the rule in record, where a new batch's depth_order is the number of commands so
        // far plus one.
        pages[number].batches.back().depth_order = 1;
        auto* device = reinterpret_cast<Recorder*>(fz_new_device_of_size(ctx, sizeof(Recorder)));
        device->page = &pages[number];
        device->current = &pages[number].batches.back();
        device->base.fill_path = [](fz_context* c, fz_device* d, const fz_path* path, int even_odd, fz_matrix m,
                                    fz_colorspace* space, const float* color, float alpha, fz_color_params) {
            set_color(c, d, space, color, alpha);
            // The colour goes first because recording it may fill the batch and open the next.
            // Only then is current the batch that the path command will join, and the offset is
            // valid in that batch alone. If packing gives no offset, the colour command stays
            // without a path command after it.
            if (auto offset = capture::append_packed_path(*recorder(d).current, path)) {
                record(d, capture::command::FillPath{matrix_of(m), *offset, std::uint8_t(even_odd ? 1 : 0)});
            }
        };
        device->base.stroke_path = [](fz_context* c, fz_device* d, const fz_path* path, const fz_stroke_state* stroke,
                                      fz_matrix m, fz_colorspace* space, const float* color, float alpha,
                                      fz_color_params) {
            set_color(c, d, space, color, alpha);
            if (auto offset = capture::append_packed_path(*recorder(d).current, path)) {
                // The stroke state belongs to the caller, so the command takes its own reference
                // to outlast the callback.
                record(d, capture::command::StrokePath{matrix_of(m), *offset, fz_keep_stroke_state(c, stroke)});
            }
        };
        device->base.fill_text = [](fz_context* c, fz_device* d, const fz_text* text, fz_matrix m,
                                    fz_colorspace* space, const float* color, float alpha, fz_color_params) {
            set_color(c, d, space, color, alpha);
            // Texts are compared by address with the previous filled text: the same object filled
            // twice in a row gives 1, then 0.
            const std::uint8_t fresh = text != recorder(d).last_text ? 1 : 0;
            recorder(d).last_text = text;
            record(d, capture::command::FillText{matrix_of(m), fz_keep_text(c, text), fresh});
        };
        device->base.fill_image = [](fz_context* c, fz_device* d, fz_image* image, fz_matrix m, float alpha,
                                     fz_color_params) {
            capture::command::Image command;
            command.matrix = matrix_of(m);
            command.image = fz_keep_image(c, image);
            // Images carry their own alpha and record no colour command, so each takes one command
            // where a fill takes two.
            command.alpha = alpha;
            record(d, command);
        };
        // Without groups both callbacks stay null and the library skips them. The contents of a
        // group are still recorded, as if drawn straight on the page.
        if (groups) {
            device->base.begin_group = [](fz_context*, fz_device* d, fz_rect, fz_colorspace*, int isolated,
                                          int knockout, int blendmode, float alpha) {
                record(d, capture::command::BeginGroup{capture::pack_group_word(
                              {alpha, static_cast<std::uint8_t>(blendmode), static_cast<std::uint8_t>(isolated != 0),
                               static_cast<std::uint8_t>(knockout != 0)})});
            };
            device->base.end_group = [](fz_context*, fz_device* d) { record(d, capture::command::EndGroup{}); };
        }
        // The identity matrix leaves the commands in the same coordinates as the page bounds
        // stored in rect.
        fz_run_page(ctx, page, &device->base, fz_identity, nullptr);
        fz_close_device(ctx, &device->base);
        fz_drop_device(ctx, &device->base);
        fz_drop_page(ctx, page);
    }
    return pages;
}

// The tessellation surroundings of a load of `pages` pages whose completed pages go to `outputs`.
inline std::shared_ptr<tessellation::TessellationShared> tessellation_shared(
    const capture::JobSettings& settings, std::size_t pages, std::mutex& mutex,
    std::vector<tessellation::PageTessellationOutput>& outputs) {
    // Calls the overload with two arguments, which builds the object. Only post_process is set
    // here.
    auto shared = tessellation_shared(settings, pages);
    // The mutex and the list are captured by reference and have to outlive the shared object.
    // Pages are added in the order they complete, which need not be page order.
    shared->post_process = [&mutex, &outputs](tessellation::PageTessellationOutput page) {
        std::lock_guard lock(mutex);
        outputs.push_back(std::move(page));
    };
    return shared;
}

struct BatchJob {
    std::size_t page;
    capture::CaptureBatch* batch;
};

inline std::vector<BatchJob> batch_jobs(std::vector<PageBatches>& recorded) {
    std::vector<BatchJob> jobs;
    for (std::size_t p = 0; p < recorded.size(); ++p) {
        // The pointers stay valid only while neither vector grows or shrinks.
        for (auto& batch : recorded[p].batches) jobs.push_back({p, &batch});
    }
    return jobs;
}

// Every batch's tessellation job on all cores, then each page's finishing job.
inline void run_tessellation(const std::shared_ptr<tessellation::TessellationShared>& shared,
                             std::vector<PageBatches>& recorded, std::vector<BatchJob>& jobs) {
    on_all_cores(jobs.size(), [&](std::size_t i) {
        // Moves the batch out of the recording, so the same jobs cannot be run a second time.
        tessellation::run_tessellation_job({shared, std::move(*jobs[i].batch), jobs[i].page, recorded[jobs[i].page].rect});
    });
    for (std::size_t p = 0; p < recorded.size(); ++p) {
        // Moving a batch's contents out leaves its element in the vector, so size() still gives
        // the number of batches the page had. This loop starts after the threads have joined, when
        // all the batch jobs have returned.
        tessellation::page_finished_job(shared, p, recorded[p].rect, recorded[p].batches.size());
    }
}

}  // namespace qx::core::bench
