#pragma once
// Where the program lives and whether it runs packaged. Both are worked out
// once, on first use, and never change.
#include <filesystem>

namespace zelto::core {

// The program folder: base of every relative path of the configuration, of the
// built-in files and of the locale tables. Absolute, links resolved.
const std::filesystem::path& project_root();

// True in the packaged program (a build with ZELTO_PACKAGED), false in a
// development run from the source tree.
bool is_exe();

// The program folder for a packaged program (the folder of the real
// executable) or a development run (the source tree's top folder), made
// absolute with links resolved.
std::filesystem::path resolve_project_root(bool packaged, const std::filesystem::path& executable,
                                           const std::filesystem::path& source_root);

}  // namespace zelto::core
