#pragma once
// Documents the links, annotations and outline tests write: PDFs from numbered object bodies, a
// two-chapter EPUB, and the chapter offsets of an opened document; and what the library's
// command-line tool says of a document.

#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"

#include <mupdf/fitz.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qx::core::loading::testing {

// A PDF whose object N is objects[N - 1] (a body without "N 0 obj"), object 1 the catalog, with a
// correct cross-reference table.
inline std::string pdf_of_objects(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Objects 1 (catalog, with `catalog_extra`), 2 (page tree) and 3 .. 2 + page_count (pages of
// 200 x 800 points; page_extras[i] goes into page i's dictionary), then `more`, numbered on.
inline std::vector<std::string> pages_objects(std::size_t page_count, const std::string& catalog_extra,
                                              const std::vector<std::string>& page_extras,
                                              const std::vector<std::string>& more) {
    std::vector<std::string> objects{"<</Type/Catalog/Pages 2 0 R" + catalog_extra + ">>"};
    std::string kids;
    for (std::size_t i = 0; i < page_count; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
    }
    objects.push_back("<</Type/Pages/Count " + std::to_string(page_count) + "/Kids[" + kids + "]>>");
    for (std::size_t i = 0; i < page_count; ++i) {
        objects.push_back("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 800]" +
                          (i < page_extras.size() ? page_extras[i] : std::string()) + ">>");
    }
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

inline mupdf::DocumentHandle open_pdf(const std::string& pdf) {
    auto document = mupdf::open_document_from_memory(std::as_bytes(std::span(pdf.data(), pdf.size())), "pdf");
    if (!document) {
        throw std::runtime_error("the written PDF does not open: " + mupdf::to_string(document.error()));
    }
    return std::move(*document);
}

// The absolute index of each chapter's first page.
inline std::vector<std::uint64_t> chapter_offsets(const mupdf::DocumentHandle& document) {
    std::vector<std::uint64_t> offsets;
    std::uint64_t total = 0;
    const std::int32_t chapters = mupdf::chapter_count(document).value();
    for (std::int32_t chapter = 0; chapter < chapters; ++chapter) {
        offsets.push_back(total);
        total += static_cast<std::uint64_t>(mupdf::chapter_page_count(document, chapter).value());
    }
    return offsets;
}

// An EPUB of two chapters, OEBPS/ch1.xhtml and OEBPS/ch2.xhtml, with the given bodies.
inline void write_epub(const std::filesystem::path& path, const std::string& first_body,
                       const std::string& second_body) {
    const std::pair<const char*, std::string> entries[] = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
         "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
        {"OEBPS/content.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"><metadata/>"
         "<manifest><item id=\"c1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"c2\" href=\"ch2.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
         "<spine><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>"},
        {"OEBPS/ch1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + first_body + "</body></html>"},
        {"OEBPS/ch2.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + second_body + "</body></html>"},
    };
    // The library's writer raises only on I/O failures, which end the test process.
    fz_context* ctx = mupdf::thread_context();
    fz_zip_writer* zip = fz_new_zip_writer(ctx, path.c_str());
    for (const auto& [name, text] : entries) {
        fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text.data()),
                                                           text.size());
        fz_write_zip_entry(ctx, zip, name, buffer, std::string_view(name) != "mimetype");
        fz_drop_buffer(ctx, buffer);
    }
    fz_close_zip_writer(ctx, zip);
    fz_drop_zip_writer(ctx, zip);
}

// The standard output of a shell command (the library's tool, mutool); a failing command throws.
inline std::string command_output(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    return output;
}

}  // namespace qx::core::loading::testing
