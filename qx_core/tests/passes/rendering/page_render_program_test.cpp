// The page-render program on a document the library opens with no page: the load ends at once
// with its error, and so does the program, with status 1 and the load's reason on its error
// output.

#include "../../loading/written_documents.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qx::core::passes {
namespace {

TEST(PageRenderProgram, ADocumentWithoutPagesEndsTheProgramWithTheLoadsError) {
    core::testing::TempDir dir;
    const auto file = dir.path() / "no-pages.pdf";
    core::testing::write_file(file, loading::testing::pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                       "<< /Type /Pages /Kids [] /Count 0 >>"}));
    const std::string output = core::testing::shell_output(
        std::string(QX_BINARY_DIR) + "/qx_core/qx_page_render '" + file.string() + "' all --dpi 96 '" +
        (dir.path() / "out").string() + "' 2>&1; echo \"exit status $?\"");
    EXPECT_NE(output.find("Failed to open document because it had 0 pages"), std::string::npos) << output;
    EXPECT_NE(output.find(file.string() + ": the load ended without pages"), std::string::npos) << output;
    EXPECT_NE(output.find("exit status 1\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace qx::core::passes
