/*
 * Splits paths into lexical components, without asking the file system, and uses them in two ways:
 * to build the display texts of a recent-files entry, and to compare two paths. The components are
 * views into the path's own bytes, so the path must stay alive and unchanged while they are used.
 */
#include "settings/recent_file.hpp"

#include "document/reorder_bidi_text.hpp"
#include "qx_base/utf8.hpp"

#include <string_view>
#include <vector>

namespace qx::core::settings {
namespace {

enum class ComponentKind { Root, Current, Parent, Normal };

// `text` points into the path that was split, except for the root, whose text is a literal.
struct Component {
    ComponentKind kind;
    std::string_view text;
    std::size_t begin;  // byte offset in the path
};

// The lexical components of a path: "/" as the root, "." only at the start of a relative path.
std::vector<Component> components(std::string_view path) {
    std::vector<Component> out;
    std::size_t pos = 0;
    if (path.starts_with('/')) {
        out.push_back({ComponentKind::Root, "/", 0});
    }
    while (pos < path.size()) {
        while (pos < path.size() && path[pos] == '/') {
            ++pos;
        }
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::string_view part = path.substr(pos, end - pos);
        // A later "." is dropped, so "a/./b" gives a and b, while "./a" keeps its first component.
        if (part == ".") {
            if (out.empty()) {
                out.push_back({ComponentKind::Current, part, pos});
            }
        } else if (part == "..") {
            out.push_back({ComponentKind::Parent, part, pos});
        } else if (!part.empty()) {
            out.push_back({ComponentKind::Normal, part, pos});
        }
        pos = end;
    }
    return out;
}

// Bytes are made valid UTF-8 before the reordering; if that yields no result, the unreordered text
// is shown.
std::string display_text(std::string_view bytes) {
    std::string text = base::to_lossy_utf8(bytes);
    if (auto reordered = document::reorder_bidi_text(text, true)) {
        return std::move(*reordered);
    }
    return text;
}

}  // namespace

RecentFile recent_file_from_path(std::filesystem::path path) {
    const std::string_view bytes = path.native();
    const std::vector<Component> parts = components(bytes);
    RecentFile entry;
    entry.path_text = display_text(bytes);
    // Both "/" and an empty path get no parent, while a bare "b" gets an empty one, which is still
    // present.
    if (!parts.empty() && parts.back().kind != ComponentKind::Root) {
        // The parent is the text before the last component, without its trailing separators
        // (the root keeps its one).
        std::string_view parent = bytes.substr(0, parts.back().begin);
        // For "/a/./b" the text before b is "/a/./"; the slash goes, then "/.", leaving "/a". The
        // size checks keep a lone "/" whole.
        while (parent.size() > 1 && parent.ends_with('/')) {
            parent.remove_suffix(1);
            while (parent.ends_with("/.") && parent.size() > 2) {
                parent.remove_suffix(2);
            }
        }
        entry.parent_text = display_text(parent);
    }
    // A path ending in ".." has a parent text but no file name.
    if (!parts.empty() && parts.back().kind == ComponentKind::Normal) {
        entry.file_name_text = display_text(parts.back().text);
    }
    // Moved last, because `bytes` and `parts` still view the path's storage until here.
    entry.path = std::move(path);
    return entry;
}

// "/a//b/" equals "/a/b", but "./a" differs from "a" because the leading "." is a component.
bool same_recent_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto left = components(a.native());
    const auto right = components(b.native());
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const Component& x, const Component& y) {
                          return x.kind == y.kind && x.text == y.text;
                      });
}

}  // namespace qx::core::settings
