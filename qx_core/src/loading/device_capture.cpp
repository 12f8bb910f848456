#include "loading/device_capture.hpp"

#include "capture/capture_device.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/layers.hpp"

#include <mutex>
#include <utility>

namespace qx::core::loading {
namespace {

class DeviceCapture final : public PageCapture {
public:
    DeviceCapture(fz_device* device, PageWork work) : device_(device), work_(std::move(work)) {}
    ~DeviceCapture() override { fz_drop_device(mupdf::thread_context(), device_); }
    DeviceCapture(const DeviceCapture&) = delete;
    DeviceCapture& operator=(const DeviceCapture&) = delete;

    fz_device* device() override { return device_; }
    void aim_at_page(std::uint64_t page, const fz_rect& library_rect, bool) override {
        rect_ = library_rect;
        capture::aim_at_page(device_, page, library_rect);
    }
    void aim_at_annotation(std::uint64_t id) override { capture::aim_at_annotation(device_, id); }
    void end_run() override { capture::end_run(device_); }
    void finish_page(std::uint64_t page) override {
        if (work_.finish_page) work_.finish_page(page, rect_, capture::jobs_spawned(device_));
    }

private:
    fz_device* device_;
    PageWork work_;
    fz_rect rect_{};
};

}  // namespace

PageWork release_only_page_work(capture::PageProgressArray progress) {
    PageWork work;
    work.tessellate = [progress](std::uint64_t page, capture::CaptureBatch batch) {
        engine::AsyncComputeTaskPool::get()
            .spawn_for_page(page, [progress, page, batch = std::move(batch)]() mutable {
                batch.clear();
                progress[page].count_tessellation_done();
            })
            .detach();
    };
    work.finish_page = [progress](std::uint64_t page, const fz_rect&, std::uint64_t) {
        progress[page].schedule_post(0);
    };
    return work;
}

MakePageCapture device_capture(std::function<PageWork(const CaptureStart&)> work) {
    return [work = std::move(work)](CaptureStart start) -> std::unique_ptr<PageCapture> {
        PageWork page_work = work(start);
        std::vector<mupdf::LayerDefault> layers;
        {
            std::lock_guard lock(start.context->document_calls.mutex);
            layers = mupdf::enable_every_layer(start.document).value_or(std::vector<mupdf::LayerDefault>{});
        }
        capture::CaptureSetup setup{start.settings, start.context, start.progress, start.page_count,
                                    start.abort_cookie, start.sender, start.document, std::move(layers),
                                    page_work.tessellate};
        return std::make_unique<DeviceCapture>(capture::create_capture_device(std::move(setup)), std::move(page_work));
    };
}

}  // namespace qx::core::loading
