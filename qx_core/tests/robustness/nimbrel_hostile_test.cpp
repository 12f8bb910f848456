// `nimbrel` itself under Xvfb on hostile files: a FIFO named on the command line gets the error
// window, and the program still ends soon after its window is closed; an image file of a few bytes
// claiming 20,000 x 20,000 pixels gets the error window, and the program stays within 1 GiB.
#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace qx::core::testing {
namespace {

namespace fs = std::filesystem;
using engine::testing::contains;
using engine::testing::run_command;
using namespace std::chrono_literals;

TEST(NimbrelHostile, AFifoDocumentGetsTheErrorWindowAndTheProgramStillEnds) {
    TempDir data;
    const fs::path fifo = data.path() / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Nimbrel app(data.path(), {fifo.string()});
    const std::string id = app.visible_window();
    ASSERT_FALSE(id.empty()) << "no visible window";
    const std::string failure = "ERROR Failed to open document: Error 2: cannot open " + fifo.string() + ": not a regular file";
    EXPECT_TRUE(poll_until([&] { return contains(read_file(app.log()), failure); }, 60s)) << read_file(app.log());

    run_command("wmctrl -i -c " + id);
    EXPECT_EQ(app.wait(5s), 0) << "the program ends within 5 s of the close";
}

// A PNG file of a few dozen bytes whose header claims `width` x `height` RGB pixels (its data
// holds none: nothing may decode them).
std::string claimed_png(std::uint32_t width, std::uint32_t height) {
    const auto crc32 = [](std::string_view bytes) {
        std::uint32_t crc = 0xFFFFFFFFU;
        for (const char byte : bytes) {
            crc ^= static_cast<unsigned char>(byte);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
        return crc ^ 0xFFFFFFFFU;
    };
    const auto big_endian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    const auto chunk = [&](std::string_view type, std::string_view data) {
        const std::string typed = std::string(type) + std::string(data);
        return big_endian(static_cast<std::uint32_t>(data.size())) + typed + big_endian(crc32(typed));
    };
    const std::string header = big_endian(width) + big_endian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string empty_zlib("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", empty_zlib) + chunk("IEND", "");
}

// The peak resident memory of a process, in KiB (VmHWM), or 0 when unknown.
long peak_kib(pid_t pid) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

TEST(NimbrelHostile, AnImageClaimingHugeSizesGetsTheErrorWindowWithinAGibibyte) {
    TempDir data;
    const fs::path png = data.path() / "huge.png";
    write_file(png, claimed_png(20000, 20000));
    Nimbrel app(data.path(), {png.string()});
    const std::string id = app.visible_window();
    ASSERT_FALSE(id.empty()) << "no visible window";
    const std::string told = " WARN An error occured while trying to open the document: Failed to convert image to "
                             "pixmap: 20000 x 20000 pixels are more than the 134217728 that can be decoded";
    EXPECT_TRUE(poll_until([&] { return contains(read_file(app.log()), told); }, 60s)) << read_file(app.log());
    const long peak = peak_kib(app.pid());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 1024L * 1024L) << "KiB at the peak";
    run_command("wmctrl -i -c " + id);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace
}  // namespace qx::core::testing
