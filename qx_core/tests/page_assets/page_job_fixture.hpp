#pragma once
// A page job's surroundings for tests: a loader channel whose messages the test reads, a cancel
// flag, the progress records of a few pages and small item makers.

#include "page_assets/page_job.hpp"
#include "tessellation/page_output.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qx::core::page_assets::testing {

struct LoaderChannel {
    document::LoaderSender sender;
    document::LoaderReceiver receiver;
};

inline LoaderChannel make_loader_channel() {
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
    return {std::move(sender), std::move(receiver)};
}

inline capture::JobSettings test_settings(std::uint32_t mesh_limit) {
    capture::JobSettings settings;
    settings.max_texture_width = 8192;
    settings.max_texture_height = 8192;
    settings.max_mesh_buffer_size = mesh_limit;
    settings.max_storage_buffer_size = 1U << 20;
    return settings;
}

struct PageJobFixture {
    static constexpr std::size_t PAGES = 4;
    LoaderChannel channel = make_loader_channel();
    document::LoaderReceiver& receiver = channel.receiver;
    PageJobContext context;

    explicit PageJobFixture(std::uint32_t mesh_limit = 1U << 20, std::uint64_t page = 1)
        : context{test_settings(mesh_limit), page,   capture::make_page_progress(PAGES),
                  PAGES,                     loading::AbortCookie::create().value(), channel.sender} {}

    // Every message sent so far, in order.
    std::vector<document::LoaderMessage> messages() {
        std::vector<document::LoaderMessage> out;
        while (auto message = receiver.try_recv()) out.push_back(std::move(*message));
        return out;
    }

    // The messages of one variant.
    template <class M>
    std::vector<M> sent() {
        std::vector<M> out;
        for (auto& message : messages()) {
            if (auto* m = std::get_if<M>(&message)) out.push_back(std::move(*m));
        }
        return out;
    }

    std::uint64_t post_done() const { return context.progress[context.page].post_done.load(); }
};

// An item of `vertices` vertices and `indices` indices (index k names vertex k % vertices).
template <class Item>
Item make_item(std::uint32_t vertices, std::uint32_t indices, std::uint64_t layer = 0, std::uint32_t order = 0) {
    Item item{};
    item.vertices.resize(vertices);
    for (std::uint32_t k = 0; k < vertices; ++k) item.vertices[k].x = static_cast<float>(k);
    for (std::uint32_t k = 0; k < indices; ++k) item.indices.push_back(vertices == 0 ? 0 : k % vertices);
    item.layer = layer;
    item.order = order;
    return item;
}

// A textured item with one vertex per texel centre of a width × height image (x: `id`, y: the
// texel's number r · width + c) and one index per vertex.
template <class Item>
Item texel_item(std::uint64_t id, std::uint32_t width, std::uint32_t height, std::uint64_t layer, std::uint32_t order) {
    Item item{};
    item.layer = layer;
    item.order = order;
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            gpu_assets::ImageVertex v{};
            v.x = static_cast<float>(id);
            v.y = static_cast<float>(r * width + c);
            v.u = (static_cast<float>(c) + 0.5f) / static_cast<float>(width);
            v.v = (static_cast<float>(r) + 0.5f) / static_cast<float>(height);
            item.indices.push_back(static_cast<std::uint32_t>(item.vertices.size()));
            item.vertices.push_back(v);
        }
    }
    return item;
}

}  // namespace qx::core::page_assets::testing
