#pragma once
// A capture device over a small load whose tessellation jobs are collected, and readers of what
// it recorded.

#include "capture/capture_device.hpp"
#include "qx_engine/channel.hpp"
#include "qx_mupdf/context.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qx::core::capture::testing {

struct Capture {
    explicit Capture(TransparencyMode mode = TransparencyMode::Full, std::vector<mupdf::LayerDefault> defaults = {},
                     std::size_t pages = 2)
        : progress(make_page_progress(pages)) {
        auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
        messages.emplace(std::move(receiver));
        CaptureSetup setup;
        setup.settings.transparency_mode = static_cast<std::uint8_t>(mode);
        setup.load = load;
        setup.progress = progress;
        setup.page_count = pages;
        setup.sender.emplace(std::move(sender));
        setup.layer_defaults = std::move(defaults);
        setup.spawn = [this](std::uint64_t page, CaptureBatch batch) {
            pages_of_batches.push_back(page);
            batches.push_back(std::move(batch));
        };
        device = create_capture_device(std::move(setup));
    }
    ~Capture() {
        fz_context* ctx = mupdf::thread_context();
        fz_close_device(ctx, device);
        fz_drop_device(ctx, device);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    CaptureDevice& state() { return capture_state(device); }

    // Every command handed over, in order.
    std::vector<const CaptureCommand*> commands() const {
        std::vector<const CaptureCommand*> all;
        for (const CaptureBatch& batch : batches) {
            for (const CaptureCommand& command : batch.commands) all.push_back(&command);
        }
        return all;
    }
    std::vector<std::uint32_t> kinds() const {
        std::vector<std::uint32_t> all;
        for (const CaptureCommand* command : commands()) all.push_back(command_kind(*command));
        return all;
    }
    // The layer messages sent so far.
    std::vector<document::loader::Layer> layers() {
        std::vector<document::loader::Layer> found;
        while (auto message = messages->try_recv()) {
            if (auto* layer = std::get_if<document::loader::Layer>(&*message)) found.push_back(std::move(*layer));
        }
        return found;
    }

    std::shared_ptr<LoadContext> load = std::make_shared<LoadContext>();
    PageProgressArray progress;
    std::optional<document::LoaderReceiver> messages;
    std::vector<std::uint64_t> pages_of_batches;
    std::vector<CaptureBatch> batches;
    fz_device* device = nullptr;
};

// The layer in force at each drawing command (paths, texts, images) of the handed batches.
inline std::vector<std::uint64_t> layers_of_drawings(const std::vector<CaptureBatch>& batches) {
    std::vector<std::uint64_t> layers;
    for (const CaptureBatch& batch : batches) {
        std::uint64_t layer = batch.layer;
        for (const CaptureCommand& command : batch.commands) {
            if (const auto* set = std::get_if<command::SetLayer>(&command)) layer = set->layer;
            const std::uint32_t kind = command_kind(command);
            if (kind >= 6) layers.push_back(layer);
        }
    }
    return layers;
}

}  // namespace qx::core::capture::testing
