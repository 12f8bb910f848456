// The composer's directives, imports and renaming, checked by compiling what it produces.

#include "qx_gpu/shader_compiler.hpp"
#include "qx_gpu/shader_composer.hpp"

#include <gtest/gtest.h>

namespace qx::gpu {
namespace {

// Evaluates conditions and composes shaders entirely on the CPU; no device is involved. The
// fixture registers two modules, one importing the other, and the tests compose a main source
// against them with a set of defines. The composed text then goes to compile_glsl, which shows
// that renamed symbols and inserted modules form valid GLSL. Failures come back as values whose
// messages name the source file and, in most cases, its line, and the tests compare those
// messages.
TEST(ShaderDefs, ConditionsEvaluateAgainstTheDefines) {
    const std::vector<ShaderDef> defs{{"MSAA", true}, {"OFF", false}, {"SAMPLES", 4u}, {"BIAS", -2}};
    struct Case {
        const char* expression;
        bool expected;
    };
    // A define set to false counts as not defined, which is why defined(OFF) is false although OFF
    // is in the list. An unknown name is false rather than an error. Comparisons are signed, since
    // BIAS is -2, and accept a u suffix.
    const Case cases[] = {
        {"MSAA", true},          {"OFF", false},         {"MISSING", false},       {"SAMPLES == 4", true},
        {"SAMPLES > 4u", false}, {"BIAS < 0", true},     {"!MSAA || OFF", false},  {"defined(OFF)", false},
        {"defined MSAA", true},  {"(SAMPLES >= 2) && !defined(MISSING)", true}, {"SAMPLES != 4", false},
    };
    for (const Case& c : cases) {
        auto result = evaluate_condition(c.expression, defs);
        ASSERT_TRUE(result.has_value()) << c.expression << ": " << result.error();
        EXPECT_EQ(*result, c.expected) << c.expression;
    }
    // Malformed input, here a missing operand and an unclosed bracket, has to give an error and
    // not a plain false.
    EXPECT_FALSE(evaluate_condition("SAMPLES ==", defs).has_value());
    EXPECT_FALSE(evaluate_condition("(MSAA", defs).has_value());
}

// dim calls half_of, which reads HALF, so references inside a module have to be renamed together
// with the definitions.
const ShaderSource COLORS{"colors.glsl", R"(#define_import_path qx_test::colors
const float HALF = 0.5;
float half_of(float value) { return value * HALF; }
vec4 dim(vec4 color) { return vec4(half_of(color.r), half_of(color.g), half_of(color.b), color.a); }
)"};

// The import sits outside the conditional, so the colours module comes along even when DARKEN is
// off and nothing here uses it.
const ShaderSource BLEND{"blend.glsl", R"(#define_import_path qx_test::blend
#import qx_test::colors
struct Pair { vec4 first; vec4 second; };
#ifdef DARKEN
vec4 mix_pair(Pair pair) { return min(colors::dim(pair.first), pair.second); }
#else
vec4 mix_pair(Pair pair) { return max(pair.first, pair.second); }
#endif
)"};

class ShaderComposerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(composer_.add_module(COLORS).has_value());
        ASSERT_TRUE(composer_.add_module(BLEND).has_value());
    }
    ShaderComposer composer_;
};

TEST_F(ShaderComposerTest, ImportsResolveAndModulesCompile) {
    // Covers an import ended by a semicolon, an alias, and a symbol named by its full path. The
    // main source also has its own half_of, which would clash with the module's if names were not
    // kept apart.
    const ShaderSource shader{"main.glsl", R"(#version 450
#import qx_test::blend;
#import qx_test::colors as c
layout(location = 0) out vec4 color;
float half_of(float value) { return value; }  // the importer's own name stays apart
void frag_main() {
    blend::Pair pair = blend::Pair(vec4(1.0), vec4(0.25));
    color = blend::mix_pair(pair) + c::dim(vec4(half_of(1.0))) * qx_test::colors::HALF;
}
)"};
    // A false DARKEN takes the #else branch of mix_pair, so both versions of the blend module get
    // compiled.
    for (bool darken : {false, true}) {
        const std::vector<ShaderDef> defs{{"DARKEN", darken}};
        auto composed = composer_.compose(shader, defs, "frag_main");
        ASSERT_TRUE(composed.has_value()) << composed.error().message;
        auto spirv = compile_glsl(*composed, ShaderStage::Fragment, shader.name);
        EXPECT_TRUE(spirv.has_value()) << (spirv ? "" : spirv.error().message) << "\n" << *composed;
        // GLSL has no :: operator, so a qualified name left in the output would not compile.
        EXPECT_EQ(composed->find("colors::"), std::string::npos);
        // Each module appears once although two importers name qx_test::colors.
        EXPECT_EQ(composed->find("#line 1 \"colors.glsl\""), composed->rfind("#line 1 \"colors.glsl\""));
    }
}

TEST_F(ShaderComposerTest, ImportsInsideConditionalsFollowTheDefines) {
    const ShaderSource shader{"optional.glsl", R"(#version 450
#ifdef WITH_COLORS  // the module is only needed here
#import qx_test::colors
#endif
layout(location = 0) out vec4 color;
void main() {
#if defined(WITH_COLORS) && LEVEL > 1
    color = colors::dim(vec4(1.0));
#else
    color = vec4(LEVEL);
#endif
}
)"};
    auto without = composer_.compose(shader, std::vector<ShaderDef>{{"LEVEL", 1}});
    ASSERT_TRUE(without.has_value()) << without.error().message;
    // An inserted module brings a #line directive with its file name, so the missing name shows
    // the skipped import added nothing.
    EXPECT_EQ(without->find("colors.glsl"), std::string::npos);
    EXPECT_TRUE(compile_glsl(*without, ShaderStage::Fragment, shader.name).has_value());
    // LEVEL has to be above 1 as well, or the branch that calls into the module stays out.
    auto with = composer_.compose(shader, std::vector<ShaderDef>{{"WITH_COLORS", true}, {"LEVEL", 2}});
    ASSERT_TRUE(with.has_value()) << with.error().message;
    EXPECT_TRUE(compile_glsl(*with, ShaderStage::Fragment, shader.name).has_value());
}

TEST_F(ShaderComposerTest, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // An unterminated #if is reported at the line that opened it, not at the end of the file. The
    // last case uses a module the fixture has registered: registering is not enough, the file has
    // to import it.
    const Case cases[] = {
        {"unknown.glsl", "#version 450\n\n#import qx_test::nowhere\n", "unknown.glsl:3: unknown module qx_test::nowhere"},
        {"unterminated.glsl", "#version 450\n#ifdef A\nvoid main() {}\n", "unterminated.glsl:2: #if without #endif"},
        {"stray.glsl", "#version 450\n#endif\n", "stray.glsl:2: #endif without #if"},
        {"not_imported.glsl", "#version 450\nvoid main() { float x = colors::half_of(1.0); }\n",
         "not_imported.glsl: colors::half_of names a module that is not imported"},
    };
    for (const Case& c : cases) {
        auto result = composer_.compose({c.name, c.text}, {});
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().message, c.expected);
    }
    // Accepted although qx_test::b is not registered yet: imports are resolved when composing, so
    // modules can be added in either order.
    ASSERT_TRUE(composer_.add_module({"a.glsl", "#define_import_path qx_test::a\n#import qx_test::b\n"}).has_value());
    ASSERT_TRUE(composer_.add_module({"b.glsl", "#define_import_path qx_test::b\n#import qx_test::a\n"}).has_value());
    auto cycle = composer_.compose({"cycle.glsl", "#import qx_test::a\n"}, {});
    ASSERT_FALSE(cycle.has_value());
    EXPECT_EQ(cycle.error().message, "b.glsl:2: import cycle through qx_test::a");
}

TEST_F(ShaderComposerTest, CompileErrorsPointIntoTheModule) {
    ASSERT_TRUE(composer_
                    .add_module({"broken.glsl", "#define_import_path qx_test::broken\n\nfloat oops() {\n"
                                                "    return undefined_name;\n}\n"})
                    .has_value());
    auto composed = composer_.compose(
        {"user.glsl", "#version 450\n#import qx_test::broken\nvoid main() { float x = broken::oops(); }\n"}, {});
    // Composing succeeds, since the composer does not look for undeclared names inside a module;
    // the compiler finds this one.
    ASSERT_TRUE(composed.has_value());
    auto spirv = compile_glsl(*composed, ShaderStage::Fragment, "user.glsl");
    ASSERT_FALSE(spirv.has_value());
    EXPECT_NE(spirv.error().message.find("broken.glsl:4:"), std::string::npos) << spirv.error().message;
}

}  // namespace
}  // namespace qx::gpu
