#pragma once
// Reads the filled and stroked paths of a PDF page from `mutool trace` (MuPDF's own trace
// device), so that the benchmarks run on a real page without committing its data.

#include "qx_tess/path_sampler.hpp"
#include "qx_tess/stroke_path.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qx::tess::bench {

struct TraceSegment {
    char op;  // 'm' move, 'l' line, 'c' cubic, 'q' quad, 'h' close
    float v[6];
};

struct TracePath {
    bool stroke = false;
    bool even_odd = false;
    Matrix matrix;
    float line_width = 1, miter_limit = 10;
    int line_join = 0, line_cap = 0;
    std::vector<float> dashes;
    float dash_phase = 0;
    std::vector<TraceSegment> segments;
};

inline std::string attribute(const std::string& line, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const auto at = line.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return line.substr(start, line.find('"', start) - start);
}

inline std::vector<float> numbers(const std::string& text) {
    std::vector<float> out;
    const char* p = text.c_str();
    char* end = nullptr;
    for (;;) {
        while (*p == ' ' || *p == ',') ++p;
        if (*p == 0) break;
        const float v = std::strtof(p, &end);
        if (end == p) break;
        out.push_back(v);
        p = end;
    }
    return out;
}

// The page's paths in drawing order; empty when mutool is missing or the file cannot be read
// (a missing file is named on stderr: the corpus lives outside the repository).
inline std::vector<TracePath> trace_paths(const std::string& pdf) {
    std::vector<TracePath> paths;
    if (!std::filesystem::is_regular_file(pdf)) {
        std::fprintf(stderr, "%s is missing (the corpus in QX_SHARED_DIR)\n", pdf.c_str());
        return paths;
    }
    const std::string command = "mutool trace '" + pdf + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return paths;
    std::string line;
    char buffer[4096];
    TracePath* open = nullptr;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        line = buffer;
        const auto tag = line.find('<');
        if (tag == std::string::npos) continue;
        const std::string rest = line.substr(tag);
        if (rest.rfind("<fill_path", 0) == 0 || rest.rfind("<stroke_path", 0) == 0) {
            TracePath path;
            path.stroke = rest.rfind("<stroke_path", 0) == 0;
            path.even_odd = attribute(rest, "winding") == "eofill";
            const auto m = numbers(attribute(rest, "transform"));
            if (m.size() == 6) path.matrix = Matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
            if (path.stroke) {
                path.line_width = std::strtof(attribute(rest, "linewidth").c_str(), nullptr);
                path.miter_limit = std::strtof(attribute(rest, "miterlimit").c_str(), nullptr);
                path.line_join = std::atoi(attribute(rest, "linejoin").c_str());
                path.line_cap = std::atoi(attribute(rest, "linecap").c_str());
                path.dashes = numbers(attribute(rest, "dash"));
                path.dash_phase = std::strtof(attribute(rest, "dash_phase").c_str(), nullptr);
            }
            paths.push_back(path);
            open = &paths.back();
        } else if (rest.rfind("</fill_path", 0) == 0 || rest.rfind("</stroke_path", 0) == 0) {
            open = nullptr;
        } else if (open != nullptr) {
            TraceSegment s{};
            auto f = [&](const char* name) { return std::strtof(attribute(rest, name).c_str(), nullptr); };
            if (rest.rfind("<moveto", 0) == 0) {
                s = {'m', {f("x"), f("y")}};
            } else if (rest.rfind("<lineto", 0) == 0) {
                s = {'l', {f("x"), f("y")}};
            } else if (rest.rfind("<curveto", 0) == 0) {
                s = {'c', {f("x1"), f("y1"), f("x2"), f("y2"), f("x3"), f("y3")}};
            } else if (rest.rfind("<quadto", 0) == 0) {
                s = {'q', {f("x1"), f("y1"), f("x2"), f("y2")}};
            } else if (rest.rfind("<closepath", 0) == 0) {
                s = {'h', {}};
            } else {
                continue;
            }
            open->segments.push_back(s);
        }
    }
    pclose(pipe);
    return paths;
}

// Plays a path's segments into a sampler.
inline void play(const TracePath& path, PathSampler& sampler) {
    for (const TraceSegment& s : path.segments) {
        switch (s.op) {
            case 'm': sampler.moveto(s.v[0], s.v[1]); break;
            case 'l': sampler.lineto(s.v[0], s.v[1]); break;
            case 'c': sampler.curveto(s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5]); break;
            case 'q': sampler.quadto(s.v[0], s.v[1], s.v[2], s.v[3]); break;
            case 'h': sampler.closepath(); break;
        }
    }
}

// The stroked paths of the corpus's tiger page (empty when mutool is missing).
inline std::vector<TracePath> tiger_stroked_paths() {
    std::vector<TracePath> paths;
    for (TracePath& path : trace_paths(std::string(QX_SHARED_DIR) + "/corpus/tiger.pdf")) {
        if (path.stroke) paths.push_back(std::move(path));
    }
    return paths;
}

// The stroke options of a traced path (its dash list stays the path's).
inline StrokeOptions stroke_options_of(const TracePath& path) {
    return {path.line_cap,   path.line_join, path.line_width, path.miter_limit, path.dash_phase,
            int(path.dashes.size()), path.dashes.data()};
}

}  // namespace qx::tess::bench
