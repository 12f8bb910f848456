#pragma once
// VitrelMesh<V>: one mesh of vertex format V on its way from the worker that builds it, through the
// asset store, to the GPU upload; and VitrelMeshBuilder<V>, the pre-sized builder that fills a page
// mesh without ever growing an array.
//
// Index lists are u32 and drawn as they are: triangle lists for fills, images, glyphs and
// highlights, line lists for stroke centre lines. Nothing here assumes three indices per primitive.

#include "gpu_assets/vertex.hpp"
#include "qx_base/panic.hpp"
#include "utils/shared_array.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qx::core::gpu_assets {

template <VitrelVertex V>
struct VitrelMesh {
    utils::SharedArray<V> vertices;
    utils::SharedArray<std::uint32_t> indices;
    // Upload in the frame of extraction, outside the upload budget (highlight meshes only).
    bool immediate = false;

    // A highlight mesh: copies both lists (the caller keeps its own) and sets `immediate`.
    static VitrelMesh new_immediate(std::span<const V> vertices, std::span<const std::uint32_t> indices)
        requires std::same_as<V, HighlightVertex>
    {
        return {utils::SharedArray<V>::copy_of(vertices),
                utils::SharedArray<std::uint32_t>::copy_of(indices), true};
    }
};

// Sized exactly before it is filled: callers sum the vertex and index counts of what goes in,
// create the builder, push every piece and build. A builder is used by one task at a time.
template <VitrelVertex V>
class VitrelMeshBuilder {
public:
    VitrelMeshBuilder(std::size_t vertex_capacity, std::size_t index_capacity)
        : vertices_(utils::SharedArray<V>::zeroed(vertex_capacity)),
          indices_(utils::SharedArray<std::uint32_t>::zeroed(index_capacity)) {}
    // The builder is its arrays' only holder until build.
    VitrelMeshBuilder(const VitrelMeshBuilder&) = delete;
    VitrelMeshBuilder& operator=(const VitrelMeshBuilder&) = delete;
    VitrelMeshBuilder(VitrelMeshBuilder&&) noexcept = default;
    VitrelMeshBuilder& operator=(VitrelMeshBuilder&&) noexcept = default;

    std::size_t vertex_count() const { return vertex_count_; }
    std::size_t index_count() const { return index_count_; }
    std::size_t vertex_capacity() const { return vertices_.size(); }
    std::size_t index_capacity() const { return indices_.size(); }

    // Appends a piece whose indices count from its own first vertex. An empty vertex or index list
    // adds nothing and checks nothing; a piece beyond the capacities is a sizing bug of the caller.
    void push(std::span<const V> vertices, std::span<const std::uint32_t> indices) {
        if (vertices.empty() || indices.empty()) {
            return;
        }
        const std::size_t vertices_left = vertex_capacity() - vertex_count_;
        const std::size_t indices_left = index_capacity() - index_count_;
        if (vertices.size() > vertices_left) {
            QX_PANIC("Tried to push too many vertices ({}); capacity left: {}", vertices.size(), vertices_left);
        }
        if (indices.size() > indices_left) {
            QX_PANIC("Tried to push too many indices ({}); capacity left: {}", indices.size(), indices_left);
        }
        const auto base = static_cast<std::uint32_t>(vertex_count_);
        std::copy(vertices.begin(), vertices.end(), vertices_.writable().begin() + vertex_count_);
        auto out = indices_.writable().begin() + index_count_;
        for (const std::uint32_t index : indices) {
            *out++ = index + base;
        }
        vertex_count_ += vertices.size();
        index_count_ += indices.size();
    }

    // Hands both arrays to the mesh without copying; the builder must be exactly full.
    VitrelMesh<V> build() && {
        if (vertex_count_ != vertex_capacity() || index_count_ != index_capacity()) {
            QX_PANIC("Tried to build a `VitrelMesh` from a builder that wasn't full");
        }
        return {std::move(vertices_), std::move(indices_), false};
    }

private:
    utils::SharedArray<V> vertices_;
    utils::SharedArray<std::uint32_t> indices_;
    std::size_t vertex_count_ = 0;
    std::size_t index_count_ = 0;
};

// Builds every builder in order; the first one that is not full stops the program.
template <VitrelVertex V>
std::vector<VitrelMesh<V>> build_meshes(std::vector<VitrelMeshBuilder<V>>&& builders) {
    std::vector<VitrelMesh<V>> meshes;
    meshes.reserve(builders.size());
    for (auto& builder : builders) {
        meshes.push_back(std::move(builder).build());
    }
    builders.clear();
    return meshes;
}

}  // namespace qx::core::gpu_assets
