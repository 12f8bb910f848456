#pragma once
// AssetStorage<T>: the slot of one page asset, either its value held by the Document alone (Data)
// or a handle of the asset in the store of T (Stored), where the render world can see it.

#include "qx_engine/assets.hpp"

#include <utility>
#include <variant>

namespace qx::core::page_assets {

template <class T>
struct AssetStorage {
    std::variant<T, engine::Handle<T>> slot;

    AssetStorage() = default;
    explicit AssetStorage(T value) : slot(std::move(value)) {}
    explicit AssetStorage(engine::Handle<T> handle) : slot(std::move(handle)) {}

    [[nodiscard]] bool is_stored() const { return std::holds_alternative<engine::Handle<T>>(slot); }
    // The held value; null while the asset is in its store.
    const T* data() const { return std::get_if<T>(&slot); }
    const engine::Handle<T>* handle() const { return std::get_if<engine::Handle<T>>(&slot); }
};

// The Document's name for the slot of a page asset.
template <class T>
using StoredAsset = AssetStorage<T>;

}  // namespace qx::core::page_assets
