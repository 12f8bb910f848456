#pragma once
// AssetStorage<T>: the slot of one page asset, either its value held by the Document alone (Data)
// or a handle of the asset in the store of T (Stored), where the render world can see it. A stored
// slot normally keeps a strong handle; a weak one (the asset's id) is handled alike but releases
// nothing.
//
// store_asset and remove_stored_asset move a slot between the two states.

#include "qx_base/panic.hpp"
#include "qx_engine/assets.hpp"

#include <optional>
#include <utility>
#include <variant>

namespace qx::core::page_assets {

template <class T>
struct AssetStorage {
    std::variant<T, engine::Handle<T>, engine::AssetId<T>> slot;

    AssetStorage() = default;
    explicit AssetStorage(T value) : slot(std::move(value)) {}
    explicit AssetStorage(engine::Handle<T> handle) : slot(std::move(handle)) {}
    explicit AssetStorage(engine::AssetId<T> weak) : slot(weak) {}

    [[nodiscard]] bool is_stored() const { return !std::holds_alternative<T>(slot); }
    // The held value; null while the asset is in its store.
    const T* data() const { return std::get_if<T>(&slot); }
    // The strong handle; null while the value is held or the slot is weak.
    const engine::Handle<T>* handle() const { return std::get_if<engine::Handle<T>>(&slot); }
    // The asset's id in its store; none while the value is held.
    [[nodiscard]] std::optional<engine::AssetId<T>> stored_id() const {
        if (const auto* strong = handle()) return strong->id();
        if (const auto* weak = std::get_if<engine::AssetId<T>>(&slot)) return *weak;
        return std::nullopt;
    }
};

// The Document's name for the slot of a page asset.
template <class T>
using StoredAsset = AssetStorage<T>;

// Moves the held value into `store` (announced as added) and keeps a strong handle in its place;
// a stored slot is left alone.
template <class T>
void store_asset(AssetStorage<T>& storage, engine::Assets<T>& store) {
    if (T* value = std::get_if<T>(&storage.slot)) {
        engine::Handle<T> handle = store.add(std::move(*value));
        storage.slot = std::move(handle);
    }
}

// Takes the asset out of `store` again (announced as removed), holds its value and releases the
// handle; a held slot is left alone. A stored slot whose asset is gone is a broken invariant.
template <class T>
void remove_stored_asset(AssetStorage<T>& storage, engine::Assets<T>& store) {
    const auto id = storage.stored_id();
    if (!id) return;
    std::optional<T> value = store.remove(*id);
    QX_ASSERT(value.has_value(), "no stored asset under id {} generation {}", id->index, id->generation);
    storage.slot = std::move(*value);
}

}  // namespace qx::core::page_assets
