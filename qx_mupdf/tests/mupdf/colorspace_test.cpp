// The program's colour-space kinds against the library's colour spaces.
#include "qx_mupdf/colorspace.hpp"
#include "qx_mupdf/context.hpp"

#include <gtest/gtest.h>

namespace qx::mupdf {
namespace {

TEST(ColorspaceKind, EachLibraryColourSpaceHasItsKind)
{
    fz_context* ctx = thread_context();
    // Two entries of three RGB bytes each, matching the highest index of 1 passed below. The
    // zeroed colours do not matter, as only the kind is tested.
    auto* lookup = static_cast<unsigned char*>(fz_calloc(ctx, 2 * 3, 1));  // the colour space takes it over
    fz_colorspace* indexed = fz_new_indexed_colorspace(ctx, fz_device_rgb(ctx), 1, lookup);
    struct Case {
        fz_colorspace* colorspace;
        ColorspaceKind kind;
    };
    // The null row checks that having no colour space is a kind of its own.
    const Case cases[] = {
        {nullptr, ColorspaceKind::None},
        {fz_device_gray(ctx), ColorspaceKind::Gray},
        {fz_device_rgb(ctx), ColorspaceKind::Rgb},
        {fz_device_bgr(ctx), ColorspaceKind::Bgr},
        {fz_device_cmyk(ctx), ColorspaceKind::Cmyk},
        {fz_device_lab(ctx), ColorspaceKind::Lab},
        {indexed, ColorspaceKind::Indexed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorspace_kind(c.colorspace), c.kind) << static_cast<int>(c.kind);
    }
    // Only this one was created here; the device spaces belong to the context. The table points to
    // it, so it goes last.
    fz_drop_colorspace(ctx, indexed);
}

}  // namespace
}  // namespace qx::mupdf
