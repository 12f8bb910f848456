#pragma once
// Writes small one-page PDF files for the page-level transparency tests: numbered objects, the
// page's content stream and form XObjects with transparency groups, joined by the loading tests'
// pdf_of_objects.
//
//   PdfWriter pdf(192, 96);
//   const int gs = pdf.object("<< /Type /ExtGState /ca 0.5 /BM /Multiply >>");
//   const int form = pdf.form("0 0 192 96", "/I false /K true", "<< /ExtGState << /G0 5 0 R >> >>", "...");
//   pdf.write(path, "<< /ExtGState << /G0 3 0 R >> /XObject << /X0 4 0 R >> >>", "q /G0 gs ... Q /X0 Do");

#include "../../loading/written_documents.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qx::core::passes::testing {

class PdfWriter {
public:
    PdfWriter(double width, double height) : width_(width), height_(height) {
        objects_.resize(3);  // 1 catalog, 2 pages, 3 page
    }

    // A new object with `body` (a dictionary or any other value); its number.
    int object(const std::string& body) {
        objects_.push_back(body);
        return int(objects_.size());
    }
    int stream(const std::string& dictionary_entries, const std::string& data) {
        return object("<< " + dictionary_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                      "\nendstream");
    }
    // A form XObject over `bbox` holding a transparency group (`group` e.g. "/I true /K false").
    int form(const std::string& bbox, const std::string& group, const std::string& resources, const std::string& content) {
        return stream("/Type /XObject /Subtype /Form /BBox [" + bbox + "] /Group << /S /Transparency " + group +
                          " >> /Resources " + resources,
                      content);
    }
    static std::string ref(int number) { return std::to_string(number) + " 0 R"; }

    // Writes the file: the page with `resources` and `content`.
    void write(const std::filesystem::path& path, const std::string& resources, const std::string& content) {
        const int contents = stream("", content);
        objects_[0] = "<< /Type /Catalog /Pages 2 0 R >>";
        objects_[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        objects_[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width_) + " " + number(height_) +
                      "] /Resources " + resources + " /Contents " + ref(contents) + " >>";
        std::ofstream(path, std::ios::binary) << loading::testing::pdf_of_objects(objects_);
    }

    static std::string number(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", v);
        return text;
    }

private:
    double width_, height_;
    std::vector<std::string> objects_;
};

}  // namespace qx::core::passes::testing
