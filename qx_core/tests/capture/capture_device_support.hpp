#pragma once
// A capture device over a small load whose tessellation jobs are collected, and readers of what
// it recorded.

#include "capture/capture_device.hpp"
#include "qx_engine/channel.hpp"
#include "qx_mupdf/context.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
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

// A PDF of the given objects (numbered from 1, the first the catalog) with a correct table of
// offsets. A value ending in "stream" gets its content and Length from the pair's second text.
inline std::string make_pdf(const std::vector<std::pair<std::string, std::string>>& objects) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        const auto& [dictionary, stream] = objects[i];
        pdf += std::to_string(i + 1) + " 0 obj\n";
        if (stream.empty()) {
            pdf += dictionary + "\n";
        } else {
            pdf += "<< /Length " + std::to_string(stream.size()) + " " + dictionary + " >>\nstream\n" + stream +
                   "\nendstream\n";
        }
        pdf += "endobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string line = std::to_string(offset);
        pdf += std::string(10 - line.size(), '0') + line + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A layer message's name, id, parent and default visibility, to compare as one value.
inline auto layer_fields(const document::loader::Layer& layer) {
    return std::tuple(layer.name, layer.index, layer.parent, layer.visible);
}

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
