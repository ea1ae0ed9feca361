// The built-in vocabulary: its size, its aliases and the management numbers.
#include "core/registry.h"

#include <gtest/gtest.h>

#include <set>

#include "host/polahost.h"

using namespace pola;

TEST(Registry, HoldsTheWholeVocabulary) {
    const auto& v = vocabulary();
    std::set<std::string> names;
    std::set<int> ids;
    for (auto& e : v) {
        names.insert(e.name);
        ids.insert(e.id);
        EXPECT_GE(e.id, 0);
        EXPECT_LT(e.id, kHandlerSlots);
    }
    EXPECT_EQ(v.size(), 607u);
    EXPECT_EQ(names.size(), 607u);
    EXPECT_EQ(ids.size(), 575u);
    EXPECT_EQ(systemVariables().size(), 138u);
}

TEST(Registry, RegistrationFillsTheDictionary) {
    registerAllCommands();
    Interp in;
    registerVocabulary(in);
    // the normalised forms are distinct, so every name reaches a word
    for (auto& e : vocabulary()) {
        THashNode* w = in.find(e.name, true);
        ASSERT_NE(w, nullptr) << e.name;
        EXPECT_EQ(w->number, e.id) << e.name;
        EXPECT_TRUE(w->locked);
    }
    EXPECT_EQ(in.find("取込む", true), in.find("取り込む", true));
    EXPECT_EQ(in.find("POS", true)->number, in.find("何バイト目", true)->number);
    EXPECT_EQ(in.find("POS", true)->params(), "?,?");
    EXPECT_EQ(in.find("取り込む", false), nullptr);
    ASSERT_NE(in.vSore, nullptr);
    EXPECT_EQ(in.vCount->getValue(), "0");
    EXPECT_TRUE(in.vCount->locked);
    EXPECT_EQ(in.words.global.findExact("改行")->getValue(), "\r\n");
}

TEST(Registry, RegisteringTwiceIsRefused) {
    Interp in;
    std::array<bool, 256> used{};
    registerSystemVariables(in, used);
    try {
        registerSystemVariables(in, used);
        FAIL();
    } catch (const EPola& e) {
        EXPECT_NE(std::string(e.what()).find("そしては既に使われている管理番号0が指定されてます。"),
                  std::string::npos);
    }
    try {
        registerVocabulary(in);  // commands are reserved words once registered
        registerVocabulary(in);
        FAIL();
    } catch (const EPola& e) {
        EXPECT_NE(std::string(e.what()).find("は予約語なので、登録できません。"),
                  std::string::npos);
    }
}
