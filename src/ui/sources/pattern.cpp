#include "ui/sources/pattern.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>
#include <new>
#include <vector>

#include "base/errors.hpp"

namespace zelto::ui {

namespace {

pcre2_code* code_of(void* code) { return static_cast<pcre2_code*>(code); }

// Match blocks large enough for every rule's groups, each lent to one search
// at a time and kept for the next, so that a search allocates nothing once
// there is a block for each thread searching at that moment. Not one block per
// thread: a thread-local block's destructor ran, in the Windows build, after
// the ending thread's storage was gone.
constexpr std::uint32_t MAX_PAIRS = 32;

class MatchBlocks {
public:
    MatchBlocks() = default;
    MatchBlocks(const MatchBlocks&) = delete;
    MatchBlocks& operator=(const MatchBlocks&) = delete;
    ~MatchBlocks() {
        for (pcre2_match_data* block : free_) pcre2_match_data_free(block);
    }

    pcre2_match_data* take() {
        {
            std::lock_guard guard(lock_);
            if (!free_.empty()) {
                pcre2_match_data* block = free_.back();
                free_.pop_back();
                return block;
            }
        }
        pcre2_match_data* block = pcre2_match_data_create(MAX_PAIRS, nullptr);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    void give(pcre2_match_data* block) {
        std::lock_guard guard(lock_);
        free_.push_back(block);
    }

private:
    std::mutex lock_;
    std::vector<pcre2_match_data*> free_;
};

MatchBlocks& match_blocks() {
    static MatchBlocks blocks;
    return blocks;
}

// One search's block, back to the others when the search is done.
class LentBlock {
public:
    LentBlock() : block_(match_blocks().take()) {}
    ~LentBlock() { match_blocks().give(block_); }
    LentBlock(const LentBlock&) = delete;
    LentBlock& operator=(const LentBlock&) = delete;
    pcre2_match_data* get() const { return block_; }

private:
    pcre2_match_data* block_;
};

}  // namespace

std::string Match::group(std::string_view name) const {
    const int number = pattern_->group_number(name);
    const auto at = static_cast<std::size_t>(number) * 2;
    if (number < 0 || at + 1 >= bounds_.size() || bounds_[at] == PCRE2_UNSET) return {};
    return std::string(subject_.substr(bounds_[at], bounds_[at + 1] - bounds_[at]));
}

Pattern::Pattern(std::string text, bool dotall) : text_(std::move(text)) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (dotall ? PCRE2_DOTALL : 0u);
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(), options, &error, &offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error, buffer, sizeof buffer);
        throw InvalidValueError("Desen derlenemedi (" + std::to_string(offset) +
                                ". karakter): " + std::string(reinterpret_cast<const char*>(buffer)) + ": " + text_);
    }
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    if (groups + 1 > MAX_PAIRS) {
        pcre2_code_free(code);
        throw InvalidValueError("Desende cok fazla grup: " + text_);
    }
    // Without JIT (a machine that lacks it) the interpreter gives the same hits.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    code_ = code;
}

Pattern::~Pattern() { pcre2_code_free(code_of(code_)); }

Pattern::Pattern(Pattern&& other) noexcept : text_(std::move(other.text_)), code_(other.code_) {
    other.code_ = nullptr;
}

std::optional<Match> Pattern::search(std::string_view subject) const {
    const LentBlock lent;
    pcre2_match_data* data = lent.get();
    const int rc =
        pcre2_match(code_of(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, nullptr);
    if (rc <= 0) return std::nullopt;  // no hit, or a search error: no hit either way
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    std::vector<std::size_t> bounds(ovector, ovector + 2 * static_cast<std::size_t>(rc));
    return Match(*this, subject, std::move(bounds));
}

int Pattern::group_number(std::string_view name) const {
    const std::string key(name);
    return pcre2_substring_number_from_name(code_of(code_), reinterpret_cast<PCRE2_SPTR>(key.c_str()));
}

}  // namespace zelto::ui
