#pragma once
// Where the program lives and whether it runs packaged.
#include <filesystem>

namespace zelto::core {

// The program folder: base of every relative path of the configuration.
const std::filesystem::path& project_root();

// True in the packaged program, false in a development run from the source tree.
bool is_exe();

}  // namespace zelto::core
