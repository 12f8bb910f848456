#pragma once
// Owned<T>: one owning reference to a library font, image, path or pixmap, released through the
// releasing thread's context, so it may be moved to and released on any thread (fonts and paths
// with the atomic drops). Null is an empty handle.
//
//   qx::mupdf::Owned<fz_image> image(qx::mupdf::keep(seen));  // a new reference of its own
//   use(image.get());                                          // released when `image` goes

#include <utility>

struct fz_font;
struct fz_image;
struct fz_path;
struct fz_pixmap;

namespace qx::mupdf {

// Releases one reference through the calling thread's context; null does nothing. Never fail.
void release(fz_font* font) noexcept;
void release(fz_image* image) noexcept;
void release(fz_path* path) noexcept;
void release(fz_pixmap* pixmap) noexcept;

// A new reference to `image` (which may be null), for an Owned to take over.
fz_image* keep(fz_image* image) noexcept;

template <class T>
class Owned {
public:
    Owned() = default;
    // Takes over the caller's reference to `object`.
    explicit Owned(T* object) : object_(object) {}
    Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() noexcept { release(std::exchange(object_, nullptr)); }

private:
    T* object_ = nullptr;
};

}  // namespace qx::mupdf
