// The built-in vocabulary: its size, its aliases and the management numbers.
#include "core/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "core/interp.h"
#include "core/sjis.h"
#include "host/families.h"

using namespace pola;

// Names are all distinct but ids are not: 607 names over 575 ids leaves 32 names sharing another's
// id, each id within the handler table.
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
    // Handlers are bound before registration, so the dictionary is filled with the families'
    // handlers in place.
    bindAllFamilies();
    Interp in;
    in.registerVocabulary();
    // the normalised forms are distinct, so every name reaches a word
    for (auto& e : vocabulary()) {
        // With true the lookup reaches the registered commands; with false the same name is not
        // found.
        THashNode* w = in.find(e.name, true);
        ASSERT_NE(w, nullptr) << e.name;
        EXPECT_EQ(w->number, e.id) << e.name;
        EXPECT_TRUE(w->locked);
    }
    // The spelling without り lands on the very same node, not a copy.
    EXPECT_EQ(in.find("取込む", true), in.find("取り込む", true));
    // Aliases share a number, and POS takes two parameters.
    EXPECT_EQ(in.find("POS", true)->number, in.find("何バイト目", true)->number);
    EXPECT_EQ(in.find("POS", true)->params(), "?,?");
    EXPECT_EQ(in.find("取り込む", false), nullptr);
    ASSERT_NE(in.vSore, nullptr);
    // The count variable starts at "0" and is locked against assignment; 改行 holds CRLF in the
    // global scope.
    EXPECT_EQ(in.vCount->getValue(), "0");
    EXPECT_TRUE(in.vCount->locked);
    EXPECT_EQ(in.words.global.findExact("改行")->getValue(), "\r\n");
}

TEST(Registry, RegisteringTwiceIsRefused) {
    Interp in;
    // Marks which of the 256 management numbers are taken; the second call fails because number 0,
    // held by そして, is already marked.
    std::array<bool, 256> used{};
    addSystemVariables(in.words, in.start, used);
    try {
        addSystemVariables(in.words, in.start, used);
        FAIL();
    } catch (const EPola& e) {
        EXPECT_NE(std::string(e.what()).find("そしては既に使われている管理番号0が指定されてます。"),
                  std::string::npos);
    }
    try {
        in.registerVocabulary();  // commands are reserved words once registered
        in.registerVocabulary();
        FAIL();
    } catch (const EPola& e) {
        EXPECT_NE(std::string(e.what()).find("は予約語なので、登録できません。"),
                  std::string::npos);
    }
}

// Every family binds only names the vocabulary gives it, each once; the names
// not bound yet are reported by the family that will hold them.
TEST(Registry, FamiliesBindTheirOwnNames) {
    // Checks, for each family, that its name is unique, each command resolves to an id, the
    // vocabulary assigns it to this family, no name is bound twice, and the handler table holds
    // the family's handler.
    bindAllFamilies();
    std::map<std::string, std::string> boundBy;
    std::set<std::string> familyNames;
    for (const CommandFamily* f : commandFamilies()) {
        EXPECT_TRUE(familyNames.insert(f->name).second) << f->name;
        for (const CommandEntry& e : f->commands) {
            int id = commandId(e.name);
            ASSERT_GE(id, 0) << f->name << ": " << e.name;
            auto v =
                std::find_if(vocabulary().begin(), vocabulary().end(),
                             [&](const VocabEntry& x) { return std::string(x.name) == e.name; });
            EXPECT_STREQ(v->family, f->name) << e.name;
            EXPECT_TRUE(boundBy.emplace(e.name, f->name).second)
                << e.name << " bound by " << boundBy[e.name] << " and " << f->name;
            EXPECT_EQ(handlerFor(id), e.handler) << e.name;
        }
    }
    // Names whose id has no handler are only reported, grouped by family and converted to UTF-8
    // for the console; they fail nothing.
    std::map<std::string, std::vector<std::string>> unbound;
    size_t total = 0;
    for (auto& e : vocabulary()) {
        if (handlerFor(e.id)) continue;
        unbound[e.family].push_back(e.name);
        ++total;
    }
    std::string report = "commands without a handler yet, by family (" + std::to_string(total) +
                         " of " + std::to_string(vocabulary().size()) + " names):\n";
    for (auto& [family, names] : unbound) {
        report += "  " + family + " (" + std::to_string(names.size()) + "):";
        for (auto& n : names) report += " " + toUtf8(n);
        report += "\n";
    }
    std::fputs(report.c_str(), stdout);
}
