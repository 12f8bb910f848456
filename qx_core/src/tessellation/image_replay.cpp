/*
 * Turns one image into clipped tile pieces and sorts them into two outputs of the job. The image's
 * matrix is inverted first, the cached tiles are clipped by the current clip, and each piece then
 * goes to the opaque image list or, with an order key, to the transparent stream.
 */
#include "tessellation/image_replay.hpp"

#include "page_assets/image_geometry.hpp"

#include <cmath>
#include <vector>

namespace qx::core::tessellation {
namespace {

bool images_may_be_transparent(std::uint8_t mode) {
    const auto m = static_cast<TransparencyMode>(mode);
    return m == TransparencyMode::ImagesOnly || m == TransparencyMode::ImagesAndGeometry || m == TransparencyMode::Full;
}

ImageItem image_item(page_assets::ImageGeometry& piece) {
    return {std::move(piece.vertices), std::move(piece.indices), piece.layer, piece.order, piece.image_key,
            piece.tile_index};
}

}  // namespace

std::optional<tess::Matrix> invert_matrix(const tess::Matrix& m) {
    const float det = m.a * m.d - m.b * m.c;
    // Written as a negated comparison so that a NaN determinant is rejected too.
    if (!(std::fabs(det) > SINGULAR_DETERMINANT)) return std::nullopt;
    const float a = m.d / det;
    const float b = -m.b / det;
    const float c = -m.c / det;
    const float d = m.a / det;
    // The translation is the old one sent through the inverted linear part and negated: for {2, 0,
    // 0, 4, 10, 20} the determinant is 8 and the result is {0.5, 0, 0, 0.25, -5, -5}.
    return tess::Matrix{a, b, c, d, -(m.e * a + m.f * c), -(m.e * b + m.f * d)};
}

void draw_image(ReplayContext& replay, const capture::command::Image& image, std::uint32_t order, KeyPair& keys) {
    const std::optional<tess::Matrix> inverse = invert_matrix(image.matrix);
    if (!inverse) return;
    TessellationContext& context = replay.context;
    std::vector<page_assets::ImageGeometry> pieces;
    page_assets::add_image(pieces, context.current_clip(), image, order, replay.state.layer, *inverse,
                           context.image_cache, replay.scratch);
    // An image that could not be decoded is told as a failure of its page.
    if (pieces.empty()) {
        // No pieces alone proves no failure, so the cache entry's failure text decides. Repeated
        // draws of a failed image each add it again.
        const auto cached = page_assets::find_cached_image(context.image_cache, page_assets::image_key(image.image));
        if (cached && !cached->failure.empty()) context.failures.push_back(cached->failure);
    }
    const bool may_be_transparent = images_may_be_transparent(context.settings.transparency_mode);
    for (page_assets::ImageGeometry& piece : pieces) {
        const bool transparent = may_be_transparent && piece.transparent;
        // Inside a group even opaque pieces join the keyed stream, keeping their place between the
        // group's items; pieces stored as opaque use up no key.
        if (transparent || !replay.state.group_stack.empty()) {
            context.transparent.push_back(
                {0, transparent::Image{transparent ? std::uint8_t{1} : std::uint8_t{0}, piece.alpha, piece.bounds,
                                       image_item(piece)},
                 keys.next()});
        } else {
            context.images.push_back(image_item(piece));
        }
    }
}

}  // namespace qx::core::tessellation
