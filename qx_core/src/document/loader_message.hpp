#pragma once
// LoaderMessage: everything the loading machinery learns about an open document, moved whole
// through the load's channel to document_update. Every variant owns its payload.

#include "capture/layered_rtree.hpp"
#include "capture/page_progress.hpp"
#include "document/annotations.hpp"
#include "document/display_text.hpp"
#include "document/links.hpp"
#include "document/outline_entry.hpp"
#include "document/page_art.hpp"
#include "document/text.hpp"
#include "page_assets/atlas_image.hpp"
#include "qx_engine/channel.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qx::core::document {
namespace loader {

// Once, before everything else.
struct DocumentInfo {
    capture::PageProgressArray page_progress;  // one record per page
    std::uint64_t page_count = 0;
};

// Once per page: its rectangle in document space.
struct PageBounds {
    capture::Box rect{};
    std::uint64_t page = 0;
};

// An optional-content layer not seen before in this load. Layers are numbered by the page, then
// the position within the page, where each first appears.
struct Layer {
    DisplayText name;
    std::uint64_t index = 0;   // the index of the new entry in the Document's layer list
    std::uint64_t parent = 0;  // the enclosing layer (0, the root, at top level)
    bool visible = true;       // the layer's default visibility
};

// Once per annotation or widget, in the order visited.
struct Annotation {
    LayerRef id = 0;  // 2^63 plus the annotation's running index in the load
};

struct SolidMesh {
    ColorMeshPart part;
    std::uint64_t page = 0;
};

struct LineMesh {
    ColorMeshPart part;
    std::uint64_t page = 0;
};

struct ImageMesh {
    std::vector<page_assets::AtlasImage> textures;  // image atlases
    std::vector<DrawRange> draw_ranges;
    gpu_assets::VitrelMesh<gpu_assets::ImageVertex> mesh;
    std::uint64_t page = 0;
};

struct GlyphMesh {
    std::vector<page_assets::AtlasImage> textures;  // glyph atlases
    std::vector<DrawRange> draw_ranges;
    gpu_assets::VitrelMesh<gpu_assets::ImageVertex> mesh;
    std::uint64_t page = 0;
};

struct TransparentPage {
    SentTransparentArt art;
    std::uint64_t page = 0;
};

struct PageText {
    std::unique_ptr<TextData> text;
    std::uint64_t page = 0;
};

// After the last page: the whole document's text.
struct WholeText {
    std::unique_ptr<TextData> text;
};

struct PageLinks {
    document::PageLinks links;
    std::uint64_t page = 0;
};

struct PageAnnotations {
    document::PageAnnotations annotations;
    std::uint64_t page = 0;
};

// Once, right after DocumentInfo: the outline flattened depth first.
struct Outline {
    std::vector<OutlineEntry> entries;
};

// A page that could not be loaded or whose contents failed to run: it shows nothing, or only
// what was captured before the failure, and the user is told.
struct PageFailed {
    std::uint64_t page = 0;
    std::string reason;  // the error in its message form
};

}  // namespace loader

using LoaderMessage =
    std::variant<loader::DocumentInfo, loader::PageBounds, loader::Layer, loader::Annotation, loader::SolidMesh,
                 loader::LineMesh, loader::ImageMesh, loader::GlyphMesh, loader::TransparentPage, loader::PageText,
                 loader::WholeText, loader::PageLinks, loader::PageAnnotations, loader::Outline, loader::PageFailed>;

using LoaderSender = engine::Sender<LoaderMessage>;
using LoaderReceiver = engine::Receiver<LoaderMessage>;

}  // namespace qx::core::document
