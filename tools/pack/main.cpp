// Build step: pack <data folder> <output .cpp>. Rewrites the output only when
// its content changes, so an unrelated data change does not rebuild the core.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "pack.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pack <data folder> <output.cpp>\n";
        return 2;
    }
    try {
        std::ostringstream text;
        zelto::tools::write_table_source(zelto::tools::pack(argv[1]), text);
        const std::string fresh = text.str();
        std::ifstream old(argv[2], std::ios::binary);
        const std::string previous(std::istreambuf_iterator<char>(old), {});
        if (old && previous == fresh) return 0;
        old.close();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << fresh;
        out.close();
        if (!out) {
            std::cerr << "pack: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "pack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
