#pragma once
// The one check of the input rules: a test fails with every click or key that
// the game world found forbidden (a yes on a warning, an attack button, the
// chat strip, a no-click zone, Esc with nothing open, a key outside the lists).
#include <gtest/gtest.h>

#include <string>

#include "support/game_world.hpp"

namespace zelto::testing {

inline void expect_no_forbidden_input(GameWorld& world) {
    const auto broken = world.violations();
    if (broken.empty()) return;
    std::string list;
    for (const auto& v : broken) list += "\n  t=" + std::to_string(v.t) + " " + v.what + ": " + v.rule;
    ADD_FAILURE() << broken.size() << " forbidden input(s):" << list;
}

}  // namespace zelto::testing
