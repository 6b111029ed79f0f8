// The durable replacement of a file, built on each system's file services.
#include <cerrno>
#include <system_error>

#include "platform/files.hpp"

namespace zelto::platform {

namespace fs = std::filesystem;

void durable_replace(const fs::path& target, std::string_view bytes, const fs::path& temp_name) {
    const fs::path temp = temp_name.empty() ? fs::path(target.string() + ".tmp") : temp_name;
    // A left-over file (or a link in its place) is removed, never written through.
    std::error_code ec;
    fs::remove(temp, ec);
    FileHandle file = create_exclusive(temp);
    if (!file) throw OsError(file_error_text(EEXIST, temp), EEXIST);
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && sync_file(file.get());
    const int err = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        const int reported = written ? errno : err;
        fs::remove(temp, ec);
        throw OsError(file_error_text(reported, temp), reported);
    }
    try {
        rename_over(temp, target);
    } catch (...) {
        fs::remove(temp, ec);
        throw;
    }
    sync_folder(target.parent_path());
}

}  // namespace zelto::platform
