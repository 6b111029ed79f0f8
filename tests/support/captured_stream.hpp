#pragma once
// A C stream for code that writes to stdout/stderr-like FILE*s: hand out
// get(), read back everything written with text().
#include <cstdio>
#include <string>

namespace zelto::testing {

class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() {
        if (file_) std::fclose(file_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* get() const { return file_; }
    // Everything written so far.
    std::string text() const {
        std::fflush(file_);
        const long end = std::ftell(file_);
        std::rewind(file_);
        std::string out(static_cast<size_t>(end > 0 ? end : 0), '\0');
        const size_t n = std::fread(out.data(), 1, out.size(), file_);
        out.resize(n);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    std::FILE* file_;
};

}  // namespace zelto::testing
