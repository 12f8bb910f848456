#pragma once
// UntypedHandle: a handle of an asset of any store, for lists that mix asset types (draw items
// name meshes of several vertex formats and materials of several kinds). It carries the asset's
// type and id and, when strong, a reference that keeps the asset's strong handle alive; copies
// share that reference.
//
//   UntypedHandle h(assets.add(mesh));       // strong
//   if (auto id = h.id<Mesh>()) ...;         // the typed id, when h names a Mesh

#include "qx_engine/assets.hpp"
#include "qx_engine/type_key.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace qx::engine {

class UntypedHandle {
public:
    UntypedHandle() = default;  // names nothing
    // A strong reference through `handle`; an empty handle gives an empty UntypedHandle.
    template <class T>
    explicit UntypedHandle(Handle<T> handle) {
        if (!handle.valid()) return;
        type_ = type_key<T>();
        const AssetId<T> id = handle.id();
        index_ = id.index;
        generation_ = id.generation;
        reference_ = std::make_shared<const Handle<T>>(std::move(handle));
    }
    // A weak handle: the asset's type and id, keeping nothing alive.
    template <class T>
    static UntypedHandle weak(AssetId<T> id) {
        UntypedHandle handle;
        handle.type_ = type_key<T>();
        handle.index_ = id.index;
        handle.generation_ = id.generation;
        return handle;
    }

    [[nodiscard]] TypeKey type() const { return type_; }
    [[nodiscard]] bool empty() const { return type_ == nullptr; }
    [[nodiscard]] bool is_strong() const { return reference_ != nullptr; }
    template <class T>
    [[nodiscard]] bool is() const {
        return type_ != nullptr && type_ == type_key<T>();
    }
    // The typed id when the handle names a T.
    template <class T>
    [[nodiscard]] std::optional<AssetId<T>> id() const {
        if (!is<T>()) return std::nullopt;
        return AssetId<T>{index_, generation_};
    }
    // The same asset: type and id (strength aside).
    friend bool operator==(const UntypedHandle& a, const UntypedHandle& b) {
        return a.type_ == b.type_ && a.index_ == b.index_ && a.generation_ == b.generation_;
    }

private:
    TypeKey type_ = nullptr;
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
    std::shared_ptr<const void> reference_;
};

}  // namespace qx::engine
