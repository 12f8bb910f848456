// Size limits, the upload budget and the rate-limited writers on a fake queue, sampler keys,
// image checks and storage-buffer sizes: everything of the uploads that needs no GPU.

#include "gpu_assets/buffer_utils.hpp"
#include "gpu_assets/image_plugin.hpp"
#include "gpu_assets/rate_limit.hpp"
#include "gpu_assets/render_sets.hpp"
#include "gpu_assets/sampler_cache.hpp"
#include "gpu_assets/storage_buffer_plugin.hpp"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace qx::core::gpu_assets {
namespace {

constexpr std::uint64_t KIB = 1024;
// Both units are 64-bit constants, so sizes built from them are computed in 64 bits. Being
// constexpr, they may also fill the 32-bit fields of the tables below, where the compiler rejects
// a value that does not fit.
constexpr std::uint64_t MIB = 1024 * KIB;

// ---- size limits -------------------------------------------------------------------------------

TEST(SizeLimits, DeviceLimitsAreClampedIntoTheirRanges) {
    struct Case {
        std::uint32_t texture;
        std::uint64_t buffer;
        std::uint32_t storage_binding;
        SizeLimits expected;
    };
    // The storage binding limit ends up no larger than the buffer limit: a 1024 MiB binding with a
    // 200 MiB buffer gives 200 MiB, below its own ceiling of 256 MiB. The saturation rows guard
    // against truncation: 2^33 cut to 32 bits would be 0, and both sizes would then fall to the 16
    // MiB lower bound.
    const Case cases[] = {
        {8192, 256 * MIB, 128 * MIB, {8192, 256 * MIB, 128 * MIB}},
        {32768, std::uint64_t{1} << 40, UINT32_MAX, {16384, 1024 * MIB, 256 * MIB}},
        {512, 8 * MIB, 8 * MIB, {1024, 16 * MIB, 16 * MIB}},  // the lower bounds win
        {16384, 200 * MIB, 1024 * MIB, {16384, 200 * MIB, 200 * MIB}},
        // maxBufferSize is saturated to 32 bits before the smaller of the two is taken
        {16384, std::uint64_t{1} << 33, 100 * MIB, {16384, 1024 * MIB, 100 * MIB}},
        // llvmpipe's values
        {16384, std::uint64_t{1} << 32, 128 * MIB, {16384, 1024 * MIB, 128 * MIB}},
    };
    for (const auto& c : cases) {
        gpu::Limits limits;
        limits.max_texture_dimension_2d = c.texture;
        limits.max_buffer_size = c.buffer;
        limits.max_storage_buffer_binding_size = c.storage_binding;
        EXPECT_EQ(size_limits_for(limits), c.expected) << c.texture << " " << c.buffer << " " << c.storage_binding;
    }
}

// An absent cap leaves the device value, and a cap above it has no effect: 512 MiB against 128 MiB
// stays 128 MiB. Caps are not raised to the lower bounds that device limits get, so a test can ask
// for a 64 texel side or a 256 byte binding.
TEST(SizeLimits, CapsOnlyLower) {
    const SizeLimits device{16384, 1024 * MIB, 128 * MIB};
    EXPECT_EQ(capped(device, {}), device);
    EXPECT_EQ(capped(device, {64, std::nullopt, 512 * MIB}), (SizeLimits{64, 1024 * MIB, 128 * MIB}));
    EXPECT_EQ(capped(device, {std::nullopt, 4096, 256}), (SizeLimits{16384, 4096, 256}));
}

// ---- grants ------------------------------------------------------------------------------------

TEST(UploadBudget, GrantsFollowTheBudgetTheCapAndTheGranularity) {
    struct Case {
        std::uint64_t used, granularity, wanted;
        std::optional<std::uint64_t> grant;
    };
    const std::uint64_t budget = UPLOAD_FRAME_BUDGET;
    // A grant is the smallest of the bytes wanted, the budget left and the 1 MiB cap, rounded down
    // to whole units of the granularity. With units of 3000 bytes the cap holds 349 of them,
    // 1,047,000 bytes, as 350 would need 1,050,000. If not one unit fits, the answer is no grant,
    // except that a single unit may pass the cap while nothing is used.
    const Case cases[] = {
        {0, 1, 1024, 1024},
        {0, 1, 10 * MIB, MIB},                      // the chunk cap
        {budget - 100, 1, 1024, 100},               // what is left
        {budget, 1, 4, std::nullopt},               // spent: even 4 bytes wait
        {budget + 5, 1, 4, std::nullopt},
        {0, 16 * KIB, 100 * 16 * KIB, MIB},         // 64 whole rows
        {0, 16 * KIB, 10 * 16 * KIB, 160 * KIB},    // the rows left
        {100, 3000, 3000 * 1000, 3000 * 349},       // rounded down to whole units
        {budget - 8 * KIB, 16 * KIB, 64 * 16 * KIB, std::nullopt},  // not one row fits
        {0, 2 * MIB, 4 * MIB, 2 * MIB},             // one unit above the cap while nothing is used
        {1, 2 * MIB, 4 * MIB, std::nullopt},
        {0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upload_grant(c.used, c.granularity, c.wanted), c.grant)
            << c.used << " " << c.granularity << " " << c.wanted;
    }
}

// A limiter whose wake-ups are counted and whose requeued uploads are recorded.
struct CountingLimiter {
    // The counters are shared so that the limiter's callbacks hold their own references to them.
    // They must be declared before the limiter, whose initializer copies both pointers.
    std::shared_ptr<int> wakes = std::make_shared<int>(0);
    std::shared_ptr<std::vector<std::weak_ptr<ResumableUpload>>> requeued =
        std::make_shared<std::vector<std::weak_ptr<ResumableUpload>>>();
    VitrelGpuUploadRateLimiter limiter{[w = wakes] { ++*w; },
                                       [r = requeued](std::weak_ptr<ResumableUpload> u) {
                                           // The upload is only recorded and an empty task
                                           // returned, so nothing resumes by itself; a test
                                           // continues an upload by calling the writer again.
                                           r->push_back(std::move(u));
                                           return engine::Task<void>();
                                       }};
    // Passing the same number as granularity and as amount makes the whole sum one unit, which is
    // how a single call can use up more than the 1 MiB cap. That works only from a zero counter,
    // hence the first check. A failed ASSERT leaves this function but not the calling test.
    void spend(std::uint64_t bytes) const {  // one grant while nothing is used
        ASSERT_EQ(limiter.bytes_used(), 0u);
        ASSERT_EQ(limiter.acquire(bytes, bytes, {}), bytes);
    }
};

// Stands in for the owner of a write, so that there is something to park and to identify after a
// reset. The limiter gets it as a weak pointer, so the test must keep the shared one alive.
struct Resumable final : ResumableUpload {
    void resume() override {}
};

struct BufferCall {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const BufferCall&, const BufferCall&) = default;
};
// One block of whole rows. The offset counts from the start of the block's own level, not from the
// start of the image data, so it begins at 0 again for each level.
struct TextureCall {
    std::uint32_t level, y, width, rows;
    std::uint64_t offset;
    std::uint32_t bytes_per_row;
    friend bool operator==(const TextureCall&, const TextureCall&) = default;
};
struct FakeQueue {
    // The records are mutable because both write functions are const.
    mutable std::vector<BufferCall> buffer_calls;
    mutable std::vector<TextureCall> texture_calls;
    void write_buffer(const gpu::Buffer&, std::uint64_t offset, std::span<const std::byte> data) const {
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
        // The bytes are copied because the record outlives the span, which is only borrowed for
        // the call.
        buffer_calls.push_back({offset, std::vector<std::uint8_t>(p, p + data.size())});
    }
    void write_texture(const gpu::TexelCopyTextureInfo& to, std::span<const std::byte>, const gpu::ImageDataLayout& layout,
                       gpu::Extent3d size) const {
        // The row pitch is read without a check, so the writer must set it for every block, even
        // one of a single row.
        texture_calls.push_back({to.mip_level, to.origin.y, size.width, size.height, layout.offset, *layout.bytes_per_row});
    }
};

std::vector<std::byte> counting_bytes(std::size_t n) {
    std::vector<std::byte> bytes(n);
    // The first byte is 1 and the fifth 29, so data next to zero padding can be told apart. The
    // values wrap at 256 and the pattern repeats every 256 bytes.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = std::byte(i * 7 + 1);
    return bytes;
}

TEST(UploadBudget, AWriterStopsAtTheBudgetParksWakesOnceAndGoesOnAfterTheReset) {
    const CountingLimiter counting;
    // Leaves 100 bytes, a multiple of 4, so the first part of the write ends on a word boundary.
    counting.spend(UPLOAD_FRAME_BUDGET - 100);
    const auto data = counting_bytes(1024);
    auto upload = std::make_shared<Resumable>();
    FakeQueue queue;
    // The write object carries the progress from one call to the next. The same object must be
    // passed again after the reset; a new one would start at offset 0.
    BufferWrite write{data};
    EXPECT_FALSE(write_buffer_rate_limited(write, {}, queue, counting.limiter, upload));
    ASSERT_EQ(queue.buffer_calls.size(), 1u);
    EXPECT_EQ(queue.buffer_calls[0].offset, 0u);
    EXPECT_EQ(queue.buffer_calls[0].bytes.size(), 100u);
    EXPECT_EQ(*counting.wakes, 1);
    EXPECT_EQ(counting.limiter.parked_count(), 1u);
    EXPECT_TRUE(counting.requeued->empty());

    counting.limiter.reset();
    ASSERT_EQ(counting.requeued->size(), 1u);
    EXPECT_EQ((*counting.requeued)[0].lock(), upload);
    EXPECT_EQ(counting.limiter.parked_count(), 0u);
    // The second call sends the other 924 of the 1024 bytes, from offset 100. The counter then
    // shows 924, since the reset cleared what the first part had used, and finishing adds no
    // wake-up.
    EXPECT_TRUE(write_buffer_rate_limited(write, {}, queue, counting.limiter, upload));
    ASSERT_EQ(queue.buffer_calls.size(), 2u);
    EXPECT_EQ(queue.buffer_calls[1].offset, 100u);
    EXPECT_EQ(queue.buffer_calls[1].bytes.size(), 924u);
    EXPECT_EQ(counting.limiter.bytes_used(), 924u);
    EXPECT_EQ(*counting.wakes, 1);
}

TEST(UploadBudget, ASpentBudgetParksEveryWriterAndOneResetReleasesAll) {
    const CountingLimiter counting;
    counting.spend(UPLOAD_FRAME_BUDGET);
    const auto data = counting_bytes(4);
    FakeQueue queue;
    std::vector<std::shared_ptr<Resumable>> uploads;
    // Three separate positions over the same four bytes; each write parks on its own and causes
    // its own wake-up.
    std::vector<BufferWrite> writes(3, BufferWrite{data});
    for (auto& write : writes) {
        uploads.push_back(std::make_shared<Resumable>());
        EXPECT_FALSE(write_buffer_rate_limited(write, {}, queue, counting.limiter, uploads.back()));
    }
    EXPECT_TRUE(queue.buffer_calls.empty());
    EXPECT_EQ(*counting.wakes, 3);

    // The vector holds the only shared pointer, so this destroys the upload and the limiter's weak
    // pointer expires. The reset skips it and hands on the other two in the order they parked.
    uploads[1].reset();  // its owner dropped it while parked: never requeued
    counting.limiter.reset();
    EXPECT_EQ(counting.limiter.bytes_used(), 0u);
    ASSERT_EQ(counting.requeued->size(), 2u);
    EXPECT_EQ((*counting.requeued)[0].lock(), uploads[0]);
    EXPECT_EQ((*counting.requeued)[1].lock(), uploads[2]);

    // A reset without waiters changes only the counter.
    counting.spend(64);
    counting.limiter.reset();
    EXPECT_EQ(counting.limiter.bytes_used(), 0u);
    EXPECT_EQ(counting.requeued->size(), 2u);
    EXPECT_EQ(*counting.wakes, 3);
}

// No upload is passed, as these sizes stay within the frame budget and nothing has to park. The 1
// MiB cap limits a single grant, not the call: the writer goes on asking until its data is sent,
// so 10 MiB takes ten writes. Empty data succeeds without any write.
TEST(UploadBudget, BuffersGoInChunksOfAtMostOneMibInOffsetOrderWithoutWaiting) {
    struct Case {
        std::size_t size;
        std::vector<std::uint64_t> offsets;
    };
    const Case cases[] = {
        {0, {}},
        {12, {0}},
        {10 * MIB, {0, MIB, 2 * MIB, 3 * MIB, 4 * MIB, 5 * MIB, 6 * MIB, 7 * MIB, 8 * MIB, 9 * MIB}},
        {MIB + 4, {0, MIB}},
    };
    for (const auto& c : cases) {
        const CountingLimiter counting;
        const auto data = counting_bytes(c.size);
        FakeQueue queue;
        BufferWrite write{data};
        EXPECT_TRUE(write_buffer_rate_limited(write, {}, queue, counting.limiter, {}));
        // Offsets are compared as well as contents because the test pattern repeats every 256
        // bytes: two swapped 1 MiB chunks would still join to the same bytes.
        std::vector<std::uint64_t> offsets;
        std::vector<std::uint8_t> joined;
        for (const auto& call : queue.buffer_calls) {
            offsets.push_back(call.offset);
            joined.insert(joined.end(), call.bytes.begin(), call.bytes.end());
        }
        EXPECT_EQ(offsets, c.offsets) << c.size;
        EXPECT_TRUE(std::ranges::equal(joined, data, {}, {}, [](std::byte b) { return std::to_integer<std::uint8_t>(b); }))
            << c.size;
        EXPECT_EQ(joined.size(), c.size);
        EXPECT_EQ(counting.limiter.bytes_used(), c.size);
        EXPECT_EQ(*counting.wakes, 0);
    }
}

// WebGPU takes buffer writes only in multiples of 4 bytes. Five bytes therefore go as one word at
// offset 0 and a second at offset 4 holding the last byte and three zeros, so the target buffer
// needs room for 8.
TEST(UploadBudget, AnUnalignedTailGoesAsAZeroPaddedWord) {
    const CountingLimiter counting;
    const auto data = counting_bytes(5);
    FakeQueue queue;
    BufferWrite write{data};
    EXPECT_TRUE(write_buffer_rate_limited(write, {}, queue, counting.limiter, {}));
    const auto b = [&](std::size_t i) { return std::uint8_t(data[i]); };
    EXPECT_EQ(queue.buffer_calls, (std::vector<BufferCall>{{0, {b(0), b(1), b(2), b(3)}}, {4, {b(4), 0, 0, 0}}}));
}

// ---- texture rows ------------------------------------------------------------------------------

std::vector<TextureCall> write_levels(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                      const CountingLimiter& counting, bool expect_done = true) {
    // The texels stay zero since only the position and shape of each block are recorded. The queue
    // is new in each call but the limiter is the caller's, so budget used by an earlier call still
    // counts.
    const std::vector<std::byte> data(image_levels_bytes(width, height, levels));
    FakeQueue queue;
    TextureWrite write{.data = data, .width = width, .height = height, .levels = levels};
    EXPECT_EQ(write_texture_rate_limited(write, {}, queue, counting.limiter, {}), expect_done);
    return queue.texture_calls;
}

TEST(UploadBudget, TextureLevelsGoInBlocksOfWholeRows) {
    const CountingLimiter counting;
    // A 4096 × 4096 level: 64 blocks of 64 rows; its next level, 16 blocks of 128 rows.
    const auto calls = write_levels(4096, 4096, 2, counting);
    // At 4 bytes a texel, a row of 4096 is 16 KiB and 64 rows fill 1 MiB, giving 4096 / 64 = 64
    // blocks. A row of 2048 is 8 KiB, so 128 rows fit and the level takes 16 blocks. Together they
    // use 80 MiB, still within one frame's budget.
    ASSERT_EQ(calls.size(), 80u);
    for (std::uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(calls[i], (TextureCall{0, 64 * i, 4096, 64, std::uint64_t{16384} * 64 * i, 16384}));
    }
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(calls[64 + i], (TextureCall{1, 128 * i, 2048, 128, std::uint64_t{8192} * 128 * i, 8192}));
    }
    EXPECT_EQ(counting.limiter.bytes_used(), 80 * MIB);

    // Odd sides down to 1 × 1: each level fits the budget and is one block.
    counting.limiter.reset();
    // Sides halve rounding down but never below 1: 5 x 3, 2 x 1, 1 x 1. The row pitch is the bare
    // row size, 5 * 4 = 20 bytes, with no padding.
    EXPECT_EQ(write_levels(5, 3, 3, counting),
              (std::vector<TextureCall>{{0, 0, 5, 3, 0, 20}, {1, 0, 2, 1, 0, 8}, {2, 0, 1, 1, 0, 4}}));
}

TEST(UploadBudget, ARowAboveTheBudgetIsGrantedAloneOnlyWhileNothingIsUsed) {
    // 262,145 texels of 4 bytes are 1,048,580 bytes, one texel more than the cap for a grant. Rows
    // are not split, so without the exception for an unused budget such an image could never be
    // uploaded.
    const std::uint32_t wide = 262'145;  // a row of 1 MiB + 4 bytes
    const CountingLimiter fresh;
    EXPECT_EQ(write_levels(wide, 2, 1, fresh, false), (std::vector<TextureCall>{{0, 0, wide, 1, 0, wide * 4}}));
    EXPECT_EQ(fresh.limiter.bytes_used(), MIB + 4);
    EXPECT_EQ(*fresh.wakes, 1);  // the second row waits for the next reset

    // 16 KiB rows with 8 KiB left: wait, then 64 rows after the reset.
    const CountingLimiter nearly_spent;
    nearly_spent.spend(UPLOAD_FRAME_BUDGET - 8 * KIB);
    const std::vector<std::byte> data(image_levels_bytes(4096, 100, 1));
    FakeQueue queue;
    TextureWrite write{.data = data, .width = 4096, .height = 100, .levels = 1};
    // Half a row is left, so nothing is written and the position stays at row 0. After the reset
    // the 100 rows go as 64 and 36, the second block at byte 64 * 16384.
    EXPECT_FALSE(write_texture_rate_limited(write, {}, queue, nearly_spent.limiter, {}));
    EXPECT_TRUE(queue.texture_calls.empty());
    nearly_spent.limiter.reset();
    EXPECT_TRUE(write_texture_rate_limited(write, {}, queue, nearly_spent.limiter, {}));
    EXPECT_EQ(queue.texture_calls,
              (std::vector<TextureCall>{{0, 0, 4096, 64, 0, 16384}, {0, 64, 4096, 36, 64 * 16384, 16384}}));
}

// ---- samplers, images, storage buffers ---------------------------------------------------------

TEST(SamplerKeys, LabelsAndZeroSignsAreIgnoredAndNanClampsAreEqual) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto with = [](auto change) {
        gpu::SamplerDescriptor d{.label = "VitrelImageSampler", .min_filter = gpu::FilterMode::Linear};
        change(d);
        return d;
    };
    const gpu::SamplerDescriptor base = with([](auto&) {});
    struct Case {
        gpu::SamplerDescriptor other;
        bool equal;
    };
    // Each entry changes one field of the base descriptor, so a field left out of the key's
    // comparison shows up as a wrong match. Two descriptors that differ only in label can share a
    // sampler.
    const Case cases[] = {
        {with([](auto& d) { d.label = "another label"; }), true},
        {with([](auto& d) { d.lod_min_clamp = -0.0f; }), true},
        {with([](auto& d) { d.lod_min_clamp = 0.5f; }), false},
        {with([](auto& d) { d.mag_filter = gpu::FilterMode::Linear; }), false},
        {with([](auto& d) { d.compare = gpu::CompareFunction::Never; }), false},
        {with([](auto& d) { d.border_color = gpu::BorderColor::TransparentBlack; }), false},
        {with([](auto& d) { d.max_anisotropy = 4; }), false},
        {with([](auto& d) { d.address_mode_w = gpu::AddressMode::Repeat; }), false},
    };
    const auto key = VitrelSamplerKey::of(base);
    for (const auto& c : cases) {
        const auto other = VitrelSamplerKey::of(c.other);
        EXPECT_EQ(key == other, c.equal) << c.other.label;
        // Equal keys must have equal hashes or a hash map would miss them. Unequal keys may
        // collide, so their hashes are not compared.
        if (c.equal) {
            EXPECT_EQ(VitrelSamplerKeyHash{}(key), VitrelSamplerKeyHash{}(other));
        }
    }
    // NaN never equals itself as a float, so a key compared that way would not match even its own
    // copy. The two values here differ in sign, yet must give the same key and hash.
    const auto nan_a = VitrelSamplerKey::of(with([&](auto& d) { d.lod_max_clamp = nan; }));
    const auto nan_b = VitrelSamplerKey::of(with([&](auto& d) { d.lod_max_clamp = -std::nanf("7"); }));
    EXPECT_EQ(nan_a, nan_b);
    EXPECT_EQ(VitrelSamplerKeyHash{}(nan_a), VitrelSamplerKeyHash{}(nan_b));
    EXPECT_FALSE(nan_a == key);
}

// The byte count is given apart from the dimensions, so that a case can pair a size with too
// little or too much data.
VitrelImage image_of(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::size_t bytes) {
    VitrelImage image;
    image.data = utils::SharedArray<std::uint8_t>::zeroed(bytes);
    image.texture_descriptor = {.label = "VitrelImageTexture",
                                .size = {width, height, 1},
                                .mip_level_count = levels,
                                .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst};
    return image;
}

TEST(ImageChecks, AnImageIsCheckedBeforeAnythingIsMade) {
    struct Case {
        const char* name;
        VitrelImage image;
        bool ok;
    };
    // Holds the 192 bytes that three 4 x 4 layers need, so the layer count is the only reason left
    // to refuse it.
    auto three_layers = image_of(4, 4, 1, 64 * 3);
    three_layers.texture_descriptor.size.depth_or_array_layers = 3;
    auto srgb = image_of(4, 4, 1, 64);
    srgb.texture_descriptor.format = gpu::TextureFormat::Bgra8Unorm;
    auto not_writable = image_of(4, 4, 1, 64);
    // The assignment replaces the whole usage set, which drops CopyDst; the upload needs it to
    // write into the texture.
    not_writable.texture_descriptor.usage = gpu::TextureUsage::TextureBinding;
    auto multisampled = image_of(4, 4, 1, 64);
    multisampled.texture_descriptor.sample_count = 4;
    // The full chain of 5 x 3 has 15 + 2 + 1 texels, 72 bytes, and 71 are refused, while surplus
    // bytes are accepted. A chain has one level for each halving of the longer side down to 1, so
    // 5 x 3 allows three levels and 64 x 1 seven.
    const Case cases[] = {
        {"full chain of 5 x 3", image_of(5, 3, 3, 15 * 4 + 2 * 4 + 4), true},
        {"one texel", image_of(1, 1, 1, 4), true},
        {"largest side", image_of(64, 1, 7, image_levels_bytes(64, 1, 7)), true},
        {"bytes beyond the levels", image_of(2, 2, 1, 100), true},
        {"data one byte short", image_of(5, 3, 3, 15 * 4 + 2 * 4 + 3), false},
        {"no levels", image_of(4, 4, 0, 64), false},
        {"a level beyond the chain", image_of(5, 3, 4, 1000), false},
        {"zero width", image_of(0, 4, 1, 64), false},
        {"side above the device", image_of(65, 1, 1, 65 * 4), false},
        {"three layers", three_layers, false},
        {"another format", srgb, false},
        {"no COPY_DST", not_writable, false},
        {"multisampled", multisampled, false},
    };
    for (const auto& c : cases) {
        // The second argument is the largest side allowed, which is why 64 passes and 65 fails.
        const auto checked = check_vitrel_image(c.image, 64);
        EXPECT_EQ(checked.has_value(), c.ok) << c.name << (checked ? "" : ": " + checked.error());
    }
    // Level sizes are summed in 64 bits.
    EXPECT_EQ(image_levels_bytes(16384, 16384, 15), 1'431'655'764u);
    // 65536 squared is 2^32 texels, already too many for 32 bits before the factor of 4.
    EXPECT_EQ(image_levels_bytes(65536, 65536, 1), std::uint64_t{1} << 34);
}

TEST(StorageBufferSizes, WordsRoundUpToTheAlignment) {
    struct Case {
        std::uint64_t words;
        std::uint32_t alignment;
        std::uint64_t bytes;
    };
    // Words take 4 bytes each: 64 words fill 256 exactly, while 65 need 260 and round up to 512.
    // An alignment of 0 must not cause a division by zero; it leaves the 12 bytes of three words
    // unchanged, as does 2.
    const Case cases[] = {{3, 256, 256}, {64, 256, 256}, {65, 256, 512}, {3, 4, 12},
                          {3, 0, 12},    {3, 2, 12},     {5, 16, 32},    {1, 64, 64}};
    for (const auto& c : cases) EXPECT_EQ(storage_buffer_size(c.words, c.alignment), c.bytes) << c.words << " " << c.alignment;
}

}  // namespace
}  // namespace qx::core::gpu_assets
