// Texture bytes survive every copy path: queue writes with tight odd rows, buffer-to-texture and
// texture-to-buffer copies with aligned row pitches, into and out of mip levels.

#include "gpu_fixture.hpp"

#include <atomic>
#include <numeric>
#include <thread>

namespace qx::gpu::testing {
namespace {

// Writes generated bytes into textures and buffers by different routes, reads them back and
// compares. The parameterised tests run each size and format through a queue write and through a
// buffer copy, checking row by row because the source rows are padded. The queue tests have
// several threads write separate slots of one buffer while another thread submits and polls, then
// check the whole buffer. The last test checks that refused mappings are reported through the
// callback.
struct CopyCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint32_t mip_level;  // the level written and read; the texture has one more
    TextureFormat format;
};

// GoogleTest finds this by argument-dependent look-up and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class TextureCopy : public GpuTest, public ::testing::WithParamInterface<CopyCase> {
protected:
    // The base size is shifted up so that the tested level comes out at exactly width by height:
    // 13 by 7 at level 1 needs a 26 by 14 texture. Levels count from 0, hence the extra one in the
    // level count.
    Texture make_texture(const CopyCase& c) {
        return device_.create_texture(
            {.label = c.name,
             .size = {c.width << c.mip_level, c.height << c.mip_level, 1},
             .mip_level_count = c.mip_level + 1,
             .format = c.format,
             .usage = TextureUsage::CopySrc | TextureUsage::CopyDst | TextureUsage::TextureBinding});
    }
    // The same seed gives the same bytes on every run. Unsigned overflow wraps by design, and the
    // top byte is used because the low bits of such a generator repeat after short periods.
    static std::vector<std::byte> pattern(size_t size, uint32_t seed) {
        std::vector<std::byte> bytes(size);
        uint32_t state = seed * 2654435761u + 1;
        for (auto& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::byte>(state >> 24);
        }
        return bytes;
    }
};

TEST_P(TextureCopy, QueueWriteThenReadBackKeepsEveryByte) {
    const CopyCase c = GetParam();
    Texture texture = make_texture(c);
    const uint32_t row = c.width * texel_size(c.format);
    // Rows with a gap after them and a leading offset, as an atlas slice would give them.
    const uint32_t stride = row + 12;
    // 16 bytes lead in, then every row has its 12 bytes of padding. The padding holds pattern
    // bytes too, so a wrong offset or stride puts visibly wrong data in the texture.
    auto source = pattern(16 + uint64_t{stride} * c.height, c.width);
    queue_.write_texture({texture, c.mip_level}, source, {16, stride, std::nullopt}, {c.width, c.height, 1});
    const auto read = read_texture(texture, c.mip_level);
    // The bytes read back are packed without gaps while the source is not, so each row is compared
    // on its own.
    for (uint32_t y = 0; y < c.height; ++y) {
        ASSERT_TRUE(std::equal(read.begin() + uint64_t{y} * row, read.begin() + uint64_t{y + 1} * row,
                               source.begin() + 16 + uint64_t{y} * stride))
            << "row " << y;
    }
}

TEST_P(TextureCopy, BufferToTextureToBufferKeepsEveryByte) {
    const CopyCase c = GetParam();
    Texture texture = make_texture(c);
    const uint32_t row = c.width * texel_size(c.format);
    // WebGPU wants the row pitch of buffer and texture copies in multiples of 256. 65 texels of 4
    // bytes are 260 bytes and round up to 512; a single texel still takes 256.
    const uint32_t pitch = (row + 255) / 256 * 256;
    auto source = pattern(uint64_t{pitch} * c.height, c.height + 7);
    Buffer upload = device_.create_buffer_init({"upload", 0, BufferUsage::CopySrc}, source);
    CommandEncoder encoder = device_.create_command_encoder("upload");
    encoder.copy_buffer_to_texture({upload, {0, pitch, std::nullopt}}, {texture, c.mip_level}, {c.width, c.height, 1});
    queue_.submit({encoder.finish()});
    // Dropped while its copy may still be in flight: released only once the copy has run.
    upload = Buffer{};
    const auto read = read_texture(texture, c.mip_level);
    for (uint32_t y = 0; y < c.height; ++y) {
        ASSERT_TRUE(std::equal(read.begin() + uint64_t{y} * row, read.begin() + uint64_t{y + 1} * row,
                               source.begin() + uint64_t{y} * pitch))
            << "row " << y;
    }
}

// The widths of 65 and 257 give rows of 260 and 1028 bytes, each just past a multiple of 256. The
// sRGB case checks that copies move raw bytes without converting them.
INSTANTIATE_TEST_SUITE_P(
    OddSizes, TextureCopy,
    ::testing::Values(CopyCase{"one_texel", 1, 1, 0, TextureFormat::Rgba8Unorm},
                      CopyCase{"odd", 3, 5, 0, TextureFormat::Rgba8Unorm},
                      CopyCase{"one_row", 65, 1, 0, TextureFormat::Rgba8Unorm},
                      CopyCase{"srgb_bytes_raw", 17, 3, 0, TextureFormat::Rgba8UnormSrgb},
                      CopyCase{"bgra", 31, 2, 0, TextureFormat::Bgra8Unorm},
                      CopyCase{"wide_odd_rows", 257, 3, 0, TextureFormat::Rgba8Unorm},
                      CopyCase{"mip_level_1", 13, 7, 1, TextureFormat::Rgba8Unorm}),
    [](const auto& info) { return std::string(info.param.name); });

using QueueWrites = GpuTest;

TEST_F(QueueWrites, ConcurrentWritersAndSubmissionsLoseNothing) {
    constexpr uint32_t THREADS = 4;
    constexpr uint32_t WRITES = 48;
    constexpr uint32_t WORDS_PER_WRITE = 1024;
    // 4 threads * 48 writes * 1024 words * 4 bytes is 786432. Every write has a slot of its own,
    // so the order between threads cannot change the result.
    constexpr uint64_t SIZE = uint64_t{THREADS} * WRITES * WORDS_PER_WRITE * 4;
    Buffer target = device_.create_buffer({"target", SIZE, BufferUsage::Storage | BufferUsage::CopySrc |
                                                               BufferUsage::CopyDst});
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < THREADS; ++t) {
        // t is captured by value, since the loop moves on while the thread runs.
        writers.emplace_back([&, t] {
            std::vector<uint32_t> words(WORDS_PER_WRITE);
            for (uint32_t w = 0; w < WRITES; ++w) {
                // Slots interleave the threads: thread 1 in round 2 gets slot 9, which holds the
                // words from 9216 at byte offset 36864. Each word ends up equal to its own index.
                const uint32_t slot = w * THREADS + t;
                std::iota(words.begin(), words.end(), slot * WORDS_PER_WRITE);
                queue_.write_buffer(target, uint64_t{slot} * WORDS_PER_WRITE * 4, bytes_of(words));
            }
        });
    }
    // Empty submissions and polls run against the writers, so writes land before, between and
    // after them.
    std::thread submitter([&] {
        while (writing.load()) {
            queue_.submit({});
            device_.poll();
        }
    });
    for (auto& writer : writers) writer.join();
    // Cleared only after the writers are done, so submissions cover their whole run, and before
    // the join below, which would otherwise never return.
    writing.store(false);
    submitter.join();

    bool work_done = false;
    Buffer readback = device_.create_buffer({"readback", SIZE, BufferUsage::MapRead | BufferUsage::CopyDst});
    CommandEncoder encoder = device_.create_command_encoder();
    encoder.copy_buffer_to_buffer(target, 0, readback, 0, SIZE);
    queue_.submit({encoder.finish()});
    queue_.on_submitted_work_done([&] { work_done = true; });
    const auto words = as<uint32_t>(read_buffer(readback));
    // The callback was registered after the last submission and has to have run by the time the
    // read-back returns.
    EXPECT_TRUE(work_done);
    std::vector<uint32_t> expected(words.size());
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(words, expected);
}

TEST_F(QueueWrites, MappingABufferWithoutMapReadReportsAnError) {
    Buffer storage = device_.create_buffer({"storage", 64, BufferUsage::Storage});
    Buffer readable = device_.create_buffer({"readable", 64, BufferUsage::MapRead | BufferUsage::CopyDst});
    std::vector<std::string> outcomes;
    // Captures outcomes by reference, so the list has to live until the last callback, which the
    // waiting poll ensures.
    auto record = [&](std::expected<void, GpuError> result) { outcomes.push_back(result ? "mapped" : result.error().message); };
    storage.map_async(0, 64, record);
    readable.map_async(32, 64, record);  // past the end
    readable.map_async(0, 64, record);
    // Waits for the valid mapping, so that all three outcomes are in the list before it is
    // examined.
    device_.poll(Device::PollMode::Wait);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_NE(outcomes[0], "mapped");
    EXPECT_NE(outcomes[1], "mapped");
    // The refused request on the same buffer does not stop a later valid one from succeeding.
    EXPECT_EQ(outcomes[2], "mapped");
    EXPECT_EQ(readable.mapped_range(0, 64).size(), 64u);
    readable.unmap();
}

}  // namespace
}  // namespace qx::gpu::testing
