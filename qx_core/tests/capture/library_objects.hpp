#pragma once
// Small library objects for the capture tests, and their reference counts.

#include "qx_mupdf/context.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <mupdf/fitz.h>

#include <gtest/gtest.h>

namespace qx::core::capture::testing {

// An image whose size fields read as w x h x n at bpc bits. Recording reads only these fields and
// never decodes the image, so a 1 x 1 image with its fields set stands for an image of any size.
inline fz_image* make_image(int w, int h, int n, int bpc) {
    fz_context* ctx = mupdf::thread_context();
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_gray(ctx), 1, 1, nullptr, 0);
    fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    fz_drop_pixmap(ctx, pixmap);
    image->w = w;
    image->h = h;
    image->n = static_cast<std::uint8_t>(n);
    image->bpc = static_cast<std::uint8_t>(bpc);
    return image;
}

inline fz_path* make_square_path() {
    fz_context* ctx = mupdf::thread_context();
    ErrorRecord* error = nullptr;
    fz_path* path = guarded_path_new(ctx, &error);
    guarded_path_moveto(ctx, path, 0, 0, &error);
    guarded_path_lineto(ctx, path, 10, 0, &error);
    guarded_path_lineto(ctx, path, 10, 10, &error);
    guarded_path_lineto(ctx, path, 0, 10, &error);
    guarded_path_close(ctx, path, &error);
    EXPECT_EQ(error, nullptr);
    return path;
}

// A path starts with its 32-bit reference count (the binding's shared keep relies on it).
inline int refs(const fz_path* path) { return *reinterpret_cast<const int*>(path); }
inline int refs(const fz_text* text) { return text->refs; }
inline int refs(const fz_stroke_state* stroke) { return stroke->refs; }
inline int refs(const fz_image* image) { return image->key_storable.storable.refs; }

// One object of each kind a command or clip can name, released when the test ends.
struct LibraryObjects {
    LibraryObjects()
        : path(make_square_path()),
          text(fz_new_text(mupdf::thread_context())),
          stroke(fz_new_stroke_state(mupdf::thread_context())),
          image(make_image(1, 1, 1, 8)) {}
    ~LibraryObjects() {
        fz_context* ctx = mupdf::thread_context();
        fz_drop_path(ctx, path);
        fz_drop_text(ctx, text);
        fz_drop_stroke_state(ctx, stroke);
        fz_drop_image(ctx, image);
    }
    LibraryObjects(const LibraryObjects&) = delete;
    LibraryObjects& operator=(const LibraryObjects&) = delete;

    // Each object's count above the one reference this record holds.
    [[nodiscard]] std::array<int, 4> extra_refs() const {
        return {refs(path) - 1, refs(text) - 1, refs(stroke) - 1, refs(image) - 1};
    }

    fz_path* path;
    fz_text* text;
    fz_stroke_state* stroke;
    fz_image* image;
};

}  // namespace qx::core::capture::testing
