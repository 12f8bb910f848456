#include "qx_engine/app.hpp"
#include "qx_engine/plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::engine {
namespace {

std::vector<std::string> journal;

// Records every step of its life under its tag.
template <class Tag>
struct Recorder : Plugin {
    std::function<void(App&)> also;  // extra work in build (e.g. nested adds)
    void build(App& app) override {
        journal.push_back("build " + label());
        if (also) also(app);
    }
    void finish(App&) override { journal.push_back("finish " + label()); }
    void cleanup(App&) override { journal.push_back("cleanup " + label()); }
    static std::string label() {
        auto name = std::string(type_name<Tag>());
        return name.substr(name.rfind(':') + 1);
    }
};
struct Parent;
struct Child;
struct Grandchild;
struct Sibling;

TEST(Plugins, BuildAtAddThenFinishAndCleanupInAddOrderWithNestedAddsAfterTheirParent) {
    journal.clear();
    App app;
    Recorder<Parent> parent;
    parent.also = [](App& a) {
        Recorder<Child> child;
        child.also = [](App& b) { b.add_plugins(Recorder<Grandchild>{}); };
        a.add_plugins(std::move(child));
    };
    app.add_plugins(std::move(parent));
    app.add_plugins(Recorder<Sibling>{});
    EXPECT_EQ(journal, (std::vector<std::string>{"build Parent", "build Child", "build Grandchild",
                                                 "build Sibling"}));
    journal.clear();
    app.run();
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "finish Parent", "finish Child", "finish Grandchild", "finish Sibling",
                           "cleanup Parent", "cleanup Child", "cleanup Grandchild", "cleanup Sibling"}));
}

struct SlowToGetReady : Plugin {
    int* polls;
    explicit SlowToGetReady(int* p) : polls(p) {}
    void build(App&) override {}
    bool ready(App&) override { return ++*polls >= 3; }
    void finish(App&) override { journal.push_back("finish after " + std::to_string(*polls) + " polls"); }
};

TEST(Plugins, FinishWaitsUntilEveryPluginIsReady) {
    journal.clear();
    int polls = 0;
    App app;
    app.add_plugins(SlowToGetReady(&polls));
    app.run();
    EXPECT_EQ(journal, std::vector<std::string>{"finish after 3 polls"});
}

template <class T>
struct PerType : Plugin {
    void build(App& app) override { app.init_resource<std::vector<T>>(); }
};
struct Repeatable : Plugin {
    void build(App& app) override { ++app.world().init_resource<int>(); }
    bool is_unique() const override { return false; }
};

TEST(Plugins, TemplatePluginsAreDistinctPerTypeArgumentAndNonUniqueOnesRepeat) {
    App app;
    app.add_plugins(PerType<int>{}).add_plugins(PerType<float>{});
    app.add_plugins(Repeatable{}).add_plugins(Repeatable{});
    EXPECT_TRUE(app.is_plugin_added<PerType<int>>());
    EXPECT_TRUE(app.is_plugin_added<PerType<float>>());
    EXPECT_EQ(app.world().resource<int>(), 2);
}

TEST(PluginsDeathTest, MisuseStopsTheProgram) {
    EXPECT_EXIT(
        {
            App app;
            app.add_plugins(PerType<int>{}).add_plugins(PerType<int>{});
        },
        ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS), "plugin .*PerType<int>.* was already added");
    EXPECT_EXIT(
        {
            App app;
            app.run();
            app.add_plugins(PerType<int>{});
        },
        ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS), "added after the application finished");
}

// A group member that records its tag and variant when built.
template <class Tag>
struct Member : Plugin {
    explicit Member(int v = 0) : variant(v) {}
    int variant;
    void build(App&) override { journal.push_back(Recorder<Tag>::label() + std::to_string(variant)); }
};
struct A;
struct B;
struct C;
struct D;

struct Trio {
    PluginGroupBuilder build() const {
        PluginGroupBuilder group("Trio");
        group.add(Member<A>{}).add(Member<B>{}).add(Member<C>{});
        return group;
    }
};

TEST(PluginGroups, EditsBeforeAddingDecideWhatIsBuiltAndInWhichOrder) {
    struct Case {
        const char* name;
        std::function<void(PluginGroupBuilder&)> edit;
        std::vector<std::string> built;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](PluginGroupBuilder&) {}, {"A0", "B0", "C0"}},
        {"disable", [](PluginGroupBuilder& g) { g.disable<Member<B>>(); }, {"A0", "C0"}},
        {"disable then enable", [](PluginGroupBuilder& g) { g.disable<Member<B>>().enable<Member<B>>(); },
         {"A0", "B0", "C0"}},
        {"replace keeps the place", [](PluginGroupBuilder& g) { g.set(Member<B>(7)); },
         {"A0", "B7", "C0"}},
        {"add after", [](PluginGroupBuilder& g) { g.add_after<Member<A>>(Member<D>{}); },
         {"A0", "D0", "B0", "C0"}},
        {"add before", [](PluginGroupBuilder& g) { g.add_before<Member<A>>(Member<D>{}); },
         {"D0", "A0", "B0", "C0"}},
        {"add after a disabled member", [](PluginGroupBuilder& g) { g.disable<Member<B>>().add_after<Member<B>>(Member<D>{}); },
         {"A0", "D0", "C0"}},
        {"add moves an existing member to the end", [](PluginGroupBuilder& g) { g.add(Member<A>(2)); },
         {"B0", "C0", "A2"}},
    };
    for (const auto& c : cases) {
        journal.clear();
        auto group = Trio{}.build();
        c.edit(group);
        App app;
        app.add_plugins(group);
        EXPECT_EQ(journal, c.built) << c.name;
    }
}

TEST(PluginGroupsDeathTest, EditingAMissingMemberStopsTheProgram) {
    EXPECT_EXIT(Trio{}.build().disable<Member<D>>(), ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS),
                "Member<.*D> is not a member of group Trio");
    EXPECT_EXIT(Trio{}.build().set(Member<D>{}), ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS),
                "not a member of group Trio");
}

}  // namespace
}  // namespace qx::engine
