#pragma once
// A catalogue of rendered game screens with the screen name the recogniser
// should give each, for the recognition tests and the benchmark.
#include <functional>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "support/scene.hpp"

namespace zelto::testing {

struct ScreenCase {
    std::string label;     // short test name
    std::string expected;  // screen name
    std::function<void(Scene&)> build;
    bool turkish_only = false;  // the English set cannot recognise it
};

// Every screen of the rule table, the popup card, the chat panel and the unknown screen.
const std::vector<ScreenCase>& screen_cases();

// A scene of a case in a language, on the default backdrop.
Scene scene_of(const ScreenCase& c, const std::string& language);

// The built-in configuration (data/config.json), optionally edited first.
core::Config builtin_config(const std::function<void(core::Json&)>& edit = {});

}  // namespace zelto::testing
