#pragma once
// SharedArray<T>: a fixed-length, reference-counted array of T.
//
// Copying a SharedArray shares its storage, it never copies the elements; that is how pixel, mask,
// vertex and index arrays travel from worker tasks through assets to upload tasks. Once shared, an
// array is read-only by convention: `writable()` hands out mutable access only while this handle is
// the sole owner (builders and atlas writers fill an array before they give it away).

#include "qx_base/panic.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace qx::core::utils {

template <class T>
class SharedArray {
public:
    SharedArray() = default;
    SharedArray(const SharedArray&) = default;
    SharedArray& operator=(const SharedArray&) = default;
    // A moved-from array is empty, never a length without storage.
    SharedArray(SharedArray&& other) noexcept
        : data_(std::move(other.data_)), length_(std::exchange(other.length_, 0)) {}
    SharedArray& operator=(SharedArray&& other) noexcept {
        data_ = std::move(other.data_);
        length_ = std::exchange(other.length_, 0);
        return *this;
    }

    // `length` value-initialised elements (zeros for arithmetic types).
    static SharedArray zeroed(std::size_t length) {
        SharedArray array;
        if (length > 0) {
            array.data_ = std::make_shared<T[]>(length);
        }
        array.length_ = length;
        return array;
    }

    static SharedArray copy_of(std::span<const T> source) {
        SharedArray array = zeroed(source.size());
        std::copy(source.begin(), source.end(), array.data_.get());
        return array;
    }

    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    const T* data() const { return data_.get(); }
    std::span<const T> span() const { return {data_.get(), length_}; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    // How many handles share the storage (0 for an empty array without storage).
    long owners() const { return data_.use_count(); }

    // Mutable access for the sole owner; writing into an array someone else holds is a bug.
    std::span<T> writable() {
        QX_ASSERT(length_ == 0 || data_.use_count() == 1,
                  "SharedArray written while shared by {} owners", data_.use_count());
        return {data_.get(), length_};
    }

private:
    std::shared_ptr<T[]> data_;
    std::size_t length_ = 0;
};

}  // namespace qx::core::utils
