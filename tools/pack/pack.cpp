#include "pack.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

namespace zelto::tools {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A C++ string literal body: printable ASCII as itself, everything else as a
// three-digit octal escape (so a following digit is never taken into it).
void write_literal(std::ostream& out, const std::string& bytes) {
    constexpr size_t kPerLine = 96;
    out << '"';
    size_t column = 0;
    for (const unsigned char c : bytes) {
        if (column >= kPerLine) {
            out << "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out << static_cast<char>(c);
            ++column;
        } else {
            static const char* digits = "01234567";
            out << '\\' << digits[(c >> 6) & 7] << digits[(c >> 3) & 7] << digits[c & 7];
            column += 4;
        }
    }
    out << '"';
}

}  // namespace

std::string compress(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 9) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(size);
    return out;
}

PackedTable pack(const fs::path& root) {
    PackedTable table;
    for (const auto& area : kAreas) {
        const fs::path base = root / area;
        std::vector<fs::path> files;
        if (fs::is_regular_file(base)) {
            files.push_back(base);
        } else if (fs::is_directory(base)) {
            for (const auto& entry : fs::recursive_directory_iterator(base)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
        }
        for (const auto& file : files) {
            table.emplace_back(file.lexically_relative(root).generic_string(), compress(read_file(file)));
        }
    }
    return table;
}

void write_table_source(const PackedTable& table, std::ostream& out) {
    out << "// Generated from the built-in data files by tools/pack; do not edit.\n"
           "#include \"core/resources.hpp\"\n\n"
           "namespace zelto::core::resources {\n\n";
    if (table.empty()) {
        out << "extern const std::span<const EmbeddedFile> FILES;\n"
               "const std::span<const EmbeddedFile> FILES;\n\n}\n";
        return;
    }
    out << "namespace {\n\n";
    for (size_t i = 0; i < table.size(); ++i) {
        out << "// " << table[i].first << "\nconstexpr char f" << i << "[] =\n    ";
        write_literal(out, table[i].second);
        out << ";\n\n";
    }
    out << "constexpr EmbeddedFile kFiles[] = {\n";
    for (size_t i = 0; i < table.size(); ++i) {
        out << "    {";
        write_literal(out, table[i].first);
        out << ", {f" << i << ", sizeof f" << i << " - 1}},\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "extern const std::span<const EmbeddedFile> FILES;\n"
           "const std::span<const EmbeddedFile> FILES(kFiles);\n\n"
           "}  // namespace zelto::core::resources\n";
}

}  // namespace zelto::tools
