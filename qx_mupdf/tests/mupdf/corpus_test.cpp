// Every document of the corpus opens through the binding and counts its pages; damaged, hostile
// and missing files come back as error values with the library's texts.
#include "corpus_file.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qx::mupdf {
namespace {

// The whole file as bytes. A file that cannot be opened gives an empty vector, so callers take the
// path from corpus_file, which throws when the file is missing.
std::vector<std::byte> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream iterator yields char, hence the copy into std::byte afterwards.
    std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

TEST(Corpus, EveryDocumentOpensAndCountsItsPages)
{
    struct Case {
        const char* file;
        int pages;
    };
    // The image files at the end open as documents of one page.
    const Case cases[] = {
        {"002-trivial-libre-office-writer.pdf", 1},
        {"GeoTopo-komprimiert.pdf", 117},
        {"annotated_pdf.pdf", 1},
        {"annots.pdf", 6},
        {"escher.pdf", 1},
        {"golfer.pdf", 1},
        {"grayscale-image.pdf", 1},
        {"habibi.pdf", 1},
        {"imagemagick-CCITTFaxDecode.pdf", 1},
        {"imagemagick-images.pdf", 6},
        {"libre-office-link.pdf", 1},
        {"minimal-document.pdf", 1},
        {"multicolumn.pdf", 3},
        {"pdflatex-4-pages.pdf", 4},
        {"pdflatex-forms.pdf", 1},
        {"pdflatex-image.pdf", 1},
        {"pdflatex-outline.pdf", 4},
        {"text_graphic_image.pdf", 1},
        {"tiger.pdf", 1},
        {"transparency_example.pdf", 1},
        {"smile.png", 1},
        {"smile.jpg", 1},
        {"smile.tiff", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto document = open_document(corpus_file(c.file));
        // A failed ASSERT leaves the whole test, so the files after this one go unchecked; it is
        // needed because the lines below dereference the document.
        ASSERT_TRUE(document) << format_binding_error(document.error());
        EXPECT_EQ(needs_password(*document), false);
        auto pages = page_count(*document);
        ASSERT_TRUE(pages) << format_binding_error(pages.error());
        EXPECT_EQ(*pages, c.pages);
        // Page numbers start at 0: for the 117 pages of GeoTopo this loads page 116. Reaching the
        // last page also shows that the count is not too high.
        auto last = load_page(*document, *pages - 1);
        ASSERT_TRUE(last) << format_binding_error(last.error());
        auto bounds = page_bounds(*last);
        ASSERT_TRUE(bounds);
        EXPECT_GT(bounds->x1 - bounds->x0, 0);
        EXPECT_GT(bounds->y1 - bounds->y0, 0);
    }
}

TEST(Corpus, PasswordProtectedDocumentOpensWithItsPassword)
{
    auto document = open_document(corpus_file("libreoffice-writer-password.pdf"));
    ASSERT_TRUE(document);
    EXPECT_EQ(needs_password(*document), true);
    // The wrong password comes first, to show that it is refused; the right one then unlocks this
    // same handle for the calls below.
    EXPECT_EQ(check_password(*document, "wrong"), false);
    EXPECT_EQ(check_password(*document, "openpassword"), true);
    // A result that holds an error is not equal to 1, so this checks for success as well.
    EXPECT_EQ(page_count(*document), 1);
    EXPECT_TRUE(load_page(*document, 0));
}

// The message form of the first failure of open, count and first page, or "" when all succeed.
std::string first_failure(const std::string& path)
{
    auto document = open_document(path);
    if (!document)
        return format_binding_error(document.error());
    auto pages = page_count(*document);
    if (!pages)
        return format_binding_error(pages.error());
    // Runs only once opening and counting have succeeded, so an error text from here belongs to
    // loading the page.
    auto page = load_page(*document, 0);
    if (!page)
        return format_binding_error(page.error());
    return "";
}

TEST(Corpus, BadInputComesBackAsErrorValues)
{
    const std::string dir = QX_BINARY_DIR "/qx_mupdf_bad_input/";
    // Does nothing when the folder is left from an earlier run; the files in it are then
    // overwritten.
    std::filesystem::create_directories(dir);
    const auto tiger = read_bytes(corpus_file("tiger.pdf"));
    // Returns the path so that a table row can create its file in place. The temporary stream
    // closes at the end of its statement, so the bytes are written out before the path is used.
    const auto write = [&](const std::string& name, std::span<const std::byte> bytes) {
        std::ofstream(dir + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir + name;
    };
    const std::string garbage_text(4096, 'x');

    struct Case {
        std::string name;
        std::string path;
        std::string error;  // the message form
    };
    // Building the table writes the files, before the first one is opened; missing.pdf is never
    // written. In the last row the explicit length 5 keeps the NUL, where a plain C string would
    // end at it. The NUL follows dir and the letter a, so its position is dir.size() + 1.
    const Case cases[] = {
        {"missing file", dir + "missing.pdf",
         "Error 2: cannot open " + dir + "missing.pdf: No such file or directory"},
        {"empty PDF", write("empty.pdf", {}), "Error 2: cannot open " + dir + "empty.pdf: empty file"},
        {"text named .pdf", write("text.pdf", std::as_bytes(std::span(garbage_text))),
         "Error 2: no objects found"},
        {"empty PNG", write("empty.png", {}), "Error 2: cannot open " + dir + "empty.png: empty file"},
        {"a folder", dir, "Error 2: cannot open " + dir + ": is a folder"},
        {"PDF bytes named .png", write("tiger.png", tiger), "Error 2: unknown image file format"},
        {"NUL in the path", dir + std::string("a\0b.pdf", 5) + ".pdf",
         "Null Error: nul byte found in provided data at position: " + std::to_string(dir.size() + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first_failure(c.path), c.error);
    }

    // Truncated anywhere, the document is repaired or refused; its pages load or fail as values.
    for (const std::size_t cut : {tiger.size() / 10, tiger.size() / 2, tiger.size() - 100}) {
        SCOPED_TRACE(cut);
        auto document = open_document_from_memory(std::span(tiger).first(cut), "application/pdf");
        // Refusal is as good as repair here, so neither outcome is a failure; the test only needs
        // the calls to return.
        if (!document)
            continue;
        auto pages = page_count(*document);
        // A repaired document may have no pages at all, and then there is nothing to load.
        if (pages && *pages > 0)
            (void)load_page(*document, 0);
    }

    auto document = open_document(corpus_file("tiger.pdf"));
    ASSERT_TRUE(document);
    // The file has one page, so index 1 is the first one past the end. The library's message
    // counts from 1 and names page 2.
    auto page = load_page(*document, 1);
    ASSERT_FALSE(page);
    EXPECT_EQ(format_binding_error(page.error()), "Error 2: Page not found: 2");
}

}  // namespace
}  // namespace qx::mupdf
