#pragma once
// A compiled regular expression of the panel's log rules (PCRE2, UTF mode,
// JIT where the machine has it). Patterns are written with named groups as
// "(?P<name>...)". A message that is not valid UTF-8 is searched as far as it
// is valid and never makes a search fail.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelto::ui {

class Pattern;

// One hit: the searched text and the bounds of every group.
class Match {
public:
    // A named group's text; empty when the group took no part in the hit.
    std::string group(std::string_view name) const;

private:
    friend class Pattern;
    Match(const Pattern& pattern, std::string_view subject, std::vector<std::size_t> bounds)
        : pattern_(&pattern), subject_(subject), bounds_(std::move(bounds)) {}

    const Pattern* pattern_;
    std::string_view subject_;
    std::vector<std::size_t> bounds_;  // start and end per group, group 0 first
};

class Pattern {
public:
    // InvalidValueError naming the pattern and the position of a syntax fault.
    explicit Pattern(std::string text, bool dotall = false);
    ~Pattern();
    Pattern(Pattern&& other) noexcept;
    Pattern& operator=(Pattern&&) = delete;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The first hit anywhere in the text (patterns anchor themselves with "^").
    // The Match refers to `subject`, which must outlive it.
    std::optional<Match> search(std::string_view subject) const;
    const std::string& text() const { return text_; }

private:
    friend class Match;
    int group_number(std::string_view name) const;

    std::string text_;
    void* code_ = nullptr;  // pcre2_code_8, kept out of this header
};

}  // namespace zelto::ui
