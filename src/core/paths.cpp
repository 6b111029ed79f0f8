#include "core/paths.hpp"

namespace zelto::core {

const std::filesystem::path& project_root() {
    static const std::filesystem::path root = std::filesystem::weakly_canonical(ZELTO_PROJECT_ROOT);
    return root;
}

bool is_exe() { return false; }

}  // namespace zelto::core
