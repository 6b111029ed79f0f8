#include "core/paths.hpp"

#include "platform/platform.hpp"

namespace zelto::core {

namespace fs = std::filesystem;

namespace {

// Absolute with links resolved; a path that does not exist (yet) is still made
// absolute and folded.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::canonical(path, ec);
    if (ec) out = fs::weakly_canonical(fs::absolute(path));
    return out;
}

}  // namespace

fs::path resolve_project_root(bool packaged, const fs::path& executable, const fs::path& source_root) {
    if (packaged) return resolved(executable).parent_path();
    return resolved(source_root);
}

bool is_exe() {
#ifdef ZELTO_IS_EXE
    return true;
#else
    return false;
#endif
}

const fs::path& project_root() {
    static const fs::path root = [] {
        const bool packaged = is_exe();
        return resolve_project_root(packaged, packaged ? platform::executable_path() : fs::path(), ZELTO_PROJECT_ROOT);
    }();
    return root;
}

}  // namespace zelto::core
