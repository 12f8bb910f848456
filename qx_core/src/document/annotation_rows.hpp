#pragma once
// The rows of the annotations panel as the Document keeps them: one measured height per row (none
// while unmeasured). Rows inserted before measured ones shift them, so every measurement stays
// with its row.

#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

namespace qx::core::document {

struct AnnotationRows {
    std::vector<std::optional<float>> measured;  // per row

    // `count` unmeasured rows now stand at `at`; a position past the known rows extends them.
    void insert_rows(std::size_t at, std::size_t count) {
        if (at > measured.size()) measured.resize(at);
        measured.insert(measured.begin() + static_cast<std::ptrdiff_t>(at), count, std::nullopt);
    }
    void clear_measured() { measured.clear(); }
};

}  // namespace qx::core::document
