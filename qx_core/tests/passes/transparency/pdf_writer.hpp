#pragma once
// Writes small one-page PDF files for the page-level transparency tests: numbered objects, the
// page's content stream, form XObjects with transparency groups, and an xref table whose offsets
// are counted while writing.
//
//   PdfWriter pdf(192, 96);
//   const int gs = pdf.object("<< /Type /ExtGState /ca 0.5 /BM /Multiply >>");
//   const int form = pdf.form("0 0 192 96", "/I false /K true", "<< /ExtGState << /G0 5 0 R >> >>", "...");
//   pdf.write(path, "<< /ExtGState << /G0 3 0 R >> /XObject << /X0 4 0 R >> >>", "q /G0 gs ... Q /X0 Do");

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

    // Writes the file: the page with `resources`, `content` and, when given, a page group.
    void write(const std::filesystem::path& path, const std::string& resources, const std::string& content,
               const std::string& page_group = {}) {
        const int contents = stream("", content);
        objects_[0] = "<< /Type /Catalog /Pages 2 0 R >>";
        objects_[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        objects_[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width_) + " " + number(height_) +
                      "] /Resources " + resources + " /Contents " + ref(contents) +
                      (page_group.empty() ? "" : " /Group << /S /Transparency " + page_group + " >>") + " >>";
        std::string out = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
        for (const auto offset : offsets) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        std::ofstream(path, std::ios::binary) << out;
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
