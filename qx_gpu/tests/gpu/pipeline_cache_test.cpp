// Pipelines built from composed GLSL on background tasks: a composed compute shader runs with its
// import and defines; packed vertex words reach the fragment stage bit for bit; a failing
// compilation still calls the completion callback and ends a blocking wait.

#include "gpu_fixture.hpp"
#include "qx_gpu/pipeline_cache.hpp"

#include <atomic>
#include <thread>

namespace qx::gpu::testing {
namespace {

// Queues compute and render pipelines on a cache, waits for them by id, then runs them and
// compares the buffers they wrote. This spawner gives each task a detached thread of its own and
// ignores the urgency, so completions arrive on other threads and are counted in an atomic. The
// fixture registers one importable module whose result depends on the defines given with each
// pipeline. The look-up test builds its own cache with a spawner that only stores tasks, which
// lets it choose when and in what order they run.
SpawnTask plain_thread() {
    return [](std::function<void()> task, CompileUrgency) { std::thread(std::move(task)).detach(); };
}

// Each call makes a new object, so two sources with the same name and text are still different
// pointers.
std::shared_ptr<const ShaderSource> source(const char* name, const char* text) {
    return std::make_shared<const ShaderSource>(ShaderSource{name, text});
}

class PipelineCacheTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        cache_ = std::make_unique<PipelineCache>(device_, nullptr, plain_thread());
        // Called from the compile threads, possibly several at once, so the counter has to be
        // atomic.
        cache_->set_on_pipeline_done([this] { ++completions_; });
        // OFFSET has no default here: a pipeline that uses this module has to define it. DOUBLE
        // only has to be present to select the first branch.
        ASSERT_TRUE(cache_->composer()
                        .add_module({"scale.glsl", R"(#define_import_path qx_test::scale
uint scaled(uint value) {
#ifdef DOUBLE
    return value * 2u + OFFSET;
#else
    return value + OFFSET;
#endif
}
)"})
                        .has_value());
        // Visible to both stages so the compute tests and the fragment shader of the vertex word
        // test can share it.
        storage_layout_ = device_.create_bind_group_layout(
            {"storage", {BindGroupLayoutEntry::storage(0, ShaderStage::Compute | ShaderStage::Fragment, false)}});
    }
    void TearDown() override {
        // The cache was built on device_, so it goes before the base fixture is torn down.
        cache_.reset();
        GpuTest::TearDown();
    }

    // The callback runs on the task's thread just after the pipeline is published.
    bool wait_for_completions(int expected) {
        // Polls every 10 ms for at most 500 rounds, about five seconds, so a callback that never
        // comes fails the test instead of hanging it.
        for (int i = 0; i < 500 && completions_.load() < expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Equality, not at least: a callback too many that has already arrived also fails.
        return completions_.load() == expected;
    }

    std::unique_ptr<PipelineCache> cache_;
    std::atomic<int> completions_{0};
    BindGroupLayout storage_layout_;
};

// The entry point is called run, so the descriptors have to name it. The module is reached by the
// last part of its import path.
constexpr const char* COMPUTE = R"(#version 450
#import qx_test::scale
layout(local_size_x = 8) in;
layout(set = 0, binding = 0) buffer Words { uint words[]; } data;
void run() { data.words[gl_GlobalInvocationID.x] = scale::scaled(gl_GlobalInvocationID.x); }
)";

TEST_F(PipelineCacheTest, ComposedComputeShaderRunsWithItsDefines) {
    struct Case {
        std::vector<ShaderDef> defs;
        uint32_t factor;
        uint32_t offset;
    };
    // For index 3 the first case gives 3 * 2 + 7 = 13 and the second 3 + 100 = 103. The shader
    // text is the same in both, so a cache that overlooked the defines would return wrong values
    // in the second round.
    const std::vector<Case> cases{{{{"DOUBLE", true}, {"OFFSET", 7u}}, 2, 7}, {{{"OFFSET", 100u}}, 1, 100}};
    for (const Case& c : cases) {
        auto id = cache_->queue_compute_pipeline(
            {"scale", {storage_layout_}, {source("scale_main.glsl", COMPUTE), "run", c.defs}});
        auto pipeline = cache_->block_on_compute_pipeline(id);
        ASSERT_TRUE(pipeline.has_value()) << pipeline.error().message;
        EXPECT_EQ(cache_->status(id), PipelineStatus::Ready);

        Buffer words = device_.create_buffer({"words", 64 * 4, BufferUsage::Storage | BufferUsage::CopySrc});
        Buffer readback = device_.create_buffer({"readback", 64 * 4, BufferUsage::MapRead | BufferUsage::CopyDst});
        BindGroup group = device_.create_bind_group({"words", storage_layout_, {{0, BufferBinding{words}}}});
        CommandEncoder encoder = device_.create_command_encoder();
        {
            ComputePass pass = encoder.begin_compute_pass();
            pass.set_pipeline(*pipeline);
            pass.set_bind_group(0, group);
            // 8 groups of 8 invocations cover the 64 words of the buffer once each.
            pass.dispatch_workgroups(8);
        }
        encoder.copy_buffer_to_buffer(words, 0, readback, 0, 64 * 4);
        queue_.submit({encoder.finish()});
        const auto values = as<uint32_t>(read_buffer(readback));
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(values[i], i * c.factor + c.offset) << i;
    }
    // Blocking can return before the callback has run, so the count needs its own wait.
    EXPECT_TRUE(wait_for_completions(2));
}

TEST_F(PipelineCacheTest, FailingCompilationCallsBackAndEndsTheWait) {
    // The undeclared name stands on the fourth line of this text, after the import. The message
    // has to give that line, not the one it lands on once the module's text is inserted.
    const char* broken = "#version 450\n#import qx_test::scale\nlayout(local_size_x = 1) in;\n"
                         "void main() { uint x = scale::scaled(1u) + missing; }\n";
    auto failing = cache_->queue_compute_pipeline({"broken", {storage_layout_}, {source("broken.glsl", broken)}});
    // Queued next to the failing pipeline and checked at the end, to show that one failure does
    // not affect another.
    auto good = cache_->queue_compute_pipeline(
        {"good", {storage_layout_}, {source("good.glsl", COMPUTE), "run", {{"OFFSET", 1u}}}});
    auto result = cache_->block_on_compute_pipeline(failing);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find("broken.glsl:4:"), std::string::npos) << result.error().message;
    EXPECT_EQ(cache_->status(failing), PipelineStatus::Failed);
    EXPECT_FALSE(cache_->get_compute_pipeline(failing));
    // OFFSET left undefined: the module fails to compile, named with its own line.
    auto unknown = cache_->queue_compute_pipeline({"no offset", {storage_layout_}, {source("good.glsl", COMPUTE), "run"}});
    auto missing_define = cache_->block_on_compute_pipeline(unknown);
    ASSERT_FALSE(missing_define.has_value());
    EXPECT_NE(missing_define.error().message.find("scale.glsl:6:"), std::string::npos) << missing_define.error().message;
    EXPECT_TRUE(cache_->block_on_compute_pipeline(good).has_value());
    // Two failures and one success: a failed compilation counts as a completion too.
    EXPECT_TRUE(wait_for_completions(3));
}

TEST_F(PipelineCacheTest, ManyPipelinesCompileAtOnce) {
    std::vector<CachedComputePipelineId> ids;
    // Every pipeline gets its own OFFSET, so the twelve differ, and all are queued before the
    // first wait so their threads can overlap.
    for (uint32_t i = 0; i < 12; ++i) {
        ids.push_back(cache_->queue_compute_pipeline(
            {"many", {storage_layout_}, {source("scale_main.glsl", COMPUTE), "run", {{"OFFSET", i}}}}));
    }
    for (auto id : ids) EXPECT_TRUE(cache_->block_on_compute_pipeline(id).has_value());
    EXPECT_TRUE(wait_for_completions(12));
}

TEST_F(PipelineCacheTest, APipelineQueuedAheadOfNeedIsAskedForAgainWhenLookedUp) {
    // Spawned tasks wait here until the test runs them.
    std::vector<std::pair<std::function<void()>, CompileUrgency>> spawned;
    // Nothing compiles until the test calls a stored task. The list is declared before the cache
    // so that it outlives the spawner's reference to it.
    PipelineCache cache(device_, nullptr,
                        [&](std::function<void()> task, CompileUrgency urgency) { spawned.emplace_back(std::move(task), urgency); });
    // A plain int is enough, since the tasks run on the test's own thread.
    int done = 0;
    cache.set_on_pipeline_done([&] { ++done; });
    // Queued three times below. Each call makes a separate entry with its own task, even though
    // the descriptor is the same.
    const CachedComputePipelineDescriptor descriptor{
        "ahead", {storage_layout_}, {source("plain.glsl", "#version 450\nlayout(local_size_x = 1) in;\nvoid run() {}\n"), "run"}};

    const auto needed = cache.queue_compute_pipeline(descriptor);
    // The task has not run, so the look-up comes back empty. It was already asked for as needed,
    // so no second task is spawned.
    EXPECT_FALSE(cache.get_compute_pipeline(needed));
    ASSERT_EQ(spawned.size(), 1u) << "a needed compilation is asked for once";
    EXPECT_EQ(spawned[0].second, CompileUrgency::Needed);

    const auto ahead = cache.queue_compute_pipeline(descriptor, CompileUrgency::AheadOfNeed);
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_EQ(spawned[1].second, CompileUrgency::AheadOfNeed);
    EXPECT_EQ(cache.status(ahead), PipelineStatus::Creating);
    EXPECT_EQ(spawned.size(), 2u) << "asking the status is not a need";
    // This look-up raises the urgency by spawning a second task for the same pipeline; the repeat
    // finds that done and spawns nothing.
    EXPECT_FALSE(cache.get_compute_pipeline(ahead));
    EXPECT_FALSE(cache.get_compute_pipeline(ahead));
    ASSERT_EQ(spawned.size(), 3u) << "the first look-up asks for it as needed, once";
    EXPECT_EQ(spawned[2].second, CompileUrgency::Needed);

    spawned[2].first();  // the needed task compiles it
    EXPECT_TRUE(cache.get_compute_pipeline(ahead));
    spawned[1].first();  // the idle one finds it claimed
    // Two tasks have run for this pipeline but it was compiled once, so the callback came once.
    EXPECT_EQ(done, 1);
    spawned[0].first();
    EXPECT_TRUE(cache.get_compute_pipeline(needed));
    EXPECT_EQ(done, 2);

    // Compiled ahead of need before anyone asked: no second task, and no callback (nothing waits
    // for it, so nothing needs a frame).
    const auto started = cache.queue_compute_pipeline(descriptor, CompileUrgency::AheadOfNeed);
    // The newest task, at index 3, belongs to the pipeline just queued.
    spawned.back().first();
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(cache.block_on_compute_pipeline(started).has_value());
    // Three tasks from queueing and one from the early look-up; blocking on a finished pipeline
    // adds none.
    EXPECT_EQ(spawned.size(), 4u);
}

// Integer values cannot be interpolated, so GLSL requires flat on them when they reach the
// fragment stage.
constexpr const char* WORDS_VERTEX = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in uvec4 packed_words;
layout(location = 0) flat out uvec4 words;
void vert_main() {
    gl_Position = vec4(position, 0.0, 1.0);
    words = packed_words;
}
)";

constexpr const char* WORDS_FRAGMENT = R"(#version 450
layout(set = 0, binding = 0) buffer Out { uvec4 words; } result;
layout(location = 0) flat in uvec4 words;
layout(location = 0) out vec4 color;
void frag_main() {
    result.words = words;
    color = vec4(1.0);
}
)";

TEST_F(PipelineCacheTest, PackedVertexWordsArriveBitForBit) {
    // Words whose float views are NaNs, infinities and denormals.
    const uint32_t packed[4] = {0xFFFFFFFFu, 0x7FC00001u, 0xFF800000u, 0x00000001u};
    // 8 bytes of position and 16 of words make a stride of 24. The attribute offsets 0 and 8 in
    // the pipeline below depend on this layout.
    struct Vertex {
        float x, y;
        uint32_t words[4];
    };
    std::vector<Vertex> triangle;
    // An oversized triangle that covers the whole target. All three vertices carry the same words,
    // so it does not matter which one supplies the flat value.
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}}) {
        triangle.push_back({x, y, {packed[0], packed[1], packed[2], packed[3]}});
    }
    Buffer vertices = device_.create_buffer_init({"words", 0, BufferUsage::Vertex}, bytes_of(triangle));
    Buffer result = device_.create_buffer({"result", 16, BufferUsage::Storage | BufferUsage::CopySrc});
    Buffer readback = device_.create_buffer({"readback", 16, BufferUsage::MapRead | BufferUsage::CopyDst});
    // A single pixel, so one fragment writes the result buffer.
    Texture target = device_.create_texture(
        {.label = "target", .size = {1, 1, 1}, .format = TextureFormat::Rgba8Unorm, .usage = TextureUsage::RenderAttachment});

    auto id = cache_->queue_render_pipeline(
        {.label = "words",
         .layout = {storage_layout_},
         .vertex = {{source("words_vertex.glsl", WORDS_VERTEX), "vert_main"},
                    {{sizeof(Vertex),
                      VertexStepMode::Vertex,
                      {{VertexFormat::Float32x2, 0, 0}, {VertexFormat::Uint32x4, 8, 1}}}}},
         .fragment = CachedFragmentState{{source("words_fragment.glsl", WORDS_FRAGMENT), "frag_main"},
                                         {ColorTargetState{}}}});
    auto pipeline = cache_->block_on_render_pipeline(id);
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error().message;

    CommandEncoder encoder = device_.create_command_encoder();
    {
        RenderPass pass = encoder.begin_render_pass(
            {.label = "words", .color_attachments = {{.view = target.create_view(), .load = LoadOp::Clear}}});
        pass.set_pipeline(*pipeline);
        pass.set_bind_group(0, device_.create_bind_group({"result", storage_layout_, {{0, BufferBinding{result}}}}));
        pass.set_vertex_buffer(0, vertices);
        pass.draw({0, 3}, {0, 1});
    }
    encoder.copy_buffer_to_buffer(result, 0, readback, 0, 16);
    queue_.submit({encoder.finish()});
    const auto words = as<uint32_t>(read_buffer(readback));
    // Compared as integers, because a NaN compared as a float is unequal even to itself.
    EXPECT_EQ(words, std::vector<uint32_t>(std::begin(packed), std::end(packed)));
}

}  // namespace
}  // namespace qx::gpu::testing
