// The owning handle: it releases exactly the one reference it holds, whatever moves it went through.
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/owned.hpp"
#include "ref_count.hpp"

#include <gtest/gtest.h>

namespace qx::mupdf {
namespace {

using test_support::read_refs;

TEST(Owned, ReleasesTheReferenceItHoldsOnce)
{
    fz_context* ctx = thread_context();
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 2, 2, nullptr, 1);
    fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    fz_path* path = fz_new_path(ctx);
    fz_font* font = fz_new_base14_font(ctx, "Helvetica");
    const int font_refs = read_refs(font);  // the context keeps the standard fonts too
    {
        Owned<fz_image> kept(keep(image));
        EXPECT_EQ(read_refs(image), 2);
        Owned<fz_image> moved(std::move(kept));
        EXPECT_EQ(kept.get(), nullptr);
        EXPECT_EQ(read_refs(image), 2);
        Owned<fz_image> other(keep(image));
        EXPECT_EQ(read_refs(image), 3);
        other = std::move(moved);  // releases the reference `other` held
        EXPECT_EQ(read_refs(image), 2);
        Owned<fz_pixmap> pixmap_ref(fz_keep_pixmap(ctx, pixmap));
        Owned<fz_path> path_ref(fz_keep_path(ctx, path));
        EXPECT_EQ(read_refs(path), 2);
        path_ref.reset();
        EXPECT_FALSE(path_ref);
        EXPECT_EQ(read_refs(path), 1);
        Owned<fz_font> font_ref(fz_keep_font(ctx, font));
        EXPECT_EQ(read_refs(font), font_refs + 1);
    }
    EXPECT_EQ(read_refs(image), 1);
    EXPECT_EQ(read_refs(path), 1);
    EXPECT_EQ(read_refs(font), font_refs);
    Owned<fz_image> empty;
    empty.reset();  // an empty handle releases nothing
    fz_drop_font(ctx, font);
    fz_drop_path(ctx, path);
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pixmap);
}

}  // namespace
}  // namespace qx::mupdf
