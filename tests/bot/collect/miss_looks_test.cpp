/*
 * Checks how the last few looks at a spot become one reason for a missed click, or none. The
 * helpers build the kinds of look, and the table pairs lists of them with the expected verdict.
 */
#include "bot/collect/miss_looks.hpp"

#include <gtest/gtest.h>

namespace zelto::bot {
namespace {

using vision::NodeStatus;

// The flag says whether the map was showing; an empty node with the flag set means that no crystal
// was seen there.
CrystalLook off() { return {false, std::nullopt}; }
CrystalLook none() { return {true, std::nullopt}; }
CrystalLook node(NodeStatus status) { return {true, vision::GemNode{{795, 445, 10, 10, 80}, status}}; }

// Off the map ranks first, then a pickaxe, a march and an empty spot. Only free nodes in the looks
// that count give no verdict. With confirm 3, {dolu, none, bos, bos, bos} is judged by its last
// three.
TEST(MissVerdict, OnlyTheLastLooksDecideAndReasonsAreRanked) {
    const auto bos = node(NodeStatus::BOS);
    const auto dolu = node(NodeStatus::DOLU);
    const auto gelen = node(NodeStatus::GELEN_VAR);
    struct Case {
        std::vector<CrystalLook> looks;
        int confirm;
        std::optional<std::string> verdict;
        const char* what;
    };
    const Case cases[] = {
        {{dolu, none(), bos, bos, bos}, 3, std::nullopt, "taken meanwhile, free again at the end"},
        {{bos, bos, dolu}, 3, "kazma var, kapilmis", "a pickaxe at the end"},
        {{bos, dolu, off()}, 3, "ekran haritada degil", "off the map wins over a pickaxe"},
        {{gelen, dolu, bos}, 3, "kazma var, kapilmis", "a pickaxe wins over a march"},
        {{none(), gelen, bos}, 3, "baska bir kita geliyor", "a march wins over nothing there"},
        {{bos, none()}, 3, "orada kristal yok, bos arazi olabilir", "fewer looks than asked: all of them"},
        {{bos}, 3, std::nullopt, "one look alone"},
        {{dolu, bos}, 0, "kazma var, kapilmis", "0: every look"},
        {{dolu, bos}, 1, std::nullopt, "1: the last look alone"},
        {{}, 3, "orada kristal yok, bos arazi olabilir", "no look at all is no confirmation"},
    };
    for (const auto& c : cases) EXPECT_EQ(miss_verdict(c.looks, c.confirm), c.verdict) << c.what;
}

}  // namespace
}  // namespace zelto::bot
