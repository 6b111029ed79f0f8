/*
 * Builds log records and carries them from a logger through handlers to a stream or a rotating
 * file. Logger::log fills one record and offers it to its own handlers and then to each parent's
 * until propagation is off. A handler checks level and filters, formats the record and writes it
 * under its own lock. Handler lists are replaced, not edited, so logging can go on while outputs
 * change. The loggers live in a registry that is created on first use.
 */
#include "core/logger.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <map>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/local_time.hpp"
#include "platform/files.hpp"

namespace zelto::core {

namespace fs = std::filesystem;

namespace {

// One row of the name table, which is searched by name in one direction and by level in the other;
// the row order matters for the second.
struct LevelName {
    std::string_view name;
    Level level;
};

// Accepted level names; the first five are also the names records print.
constexpr LevelName kLevelNames[] = {
    {"DEBUG", Level::Debug},       {"INFO", Level::Info},     {"WARNING", Level::Warning}, {"ERROR", Level::Error},
    {"CRITICAL", Level::Critical}, {"NOTSET", Level::Notset}, {"WARN", Level::Warning},    {"FATAL", Level::Critical},
};

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Characters, not bytes, decide the padding of a field.
size_t code_points(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so leaving them out counts
    // characters: C5 9F is two bytes but counts as one.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Fills up to width and never cuts: "INFO" at width 8 gets four spaces, after it when left is set
// and before it otherwise. A longer value, or a width of 0, gets none.
void pad_into(std::string& out, std::string_view value, int width, bool left) {
    const size_t length = code_points(value);
    const size_t fill = width > 0 && length < static_cast<size_t>(width) ? static_cast<size_t>(width) - length : 0;
    if (!left) out.append(fill, ' ');
    out.append(value);
    if (left) out.append(fill, ' ');
}

std::string local_time(std::chrono::system_clock::time_point time, const std::string& format) {
    return format_local_time(time, format);
}

void report_failed_write(std::string_view what) {
    // Writes straight to standard error, because logging the failure could lead back to the output
    // that just failed. Without a standard error the report is dropped.
    if (std::FILE* err = standard_error()) {
        std::fputs(fmt::format("--- Log yazilamadi ---\n{}\n", what).c_str(), err);
        std::fflush(err);
    }
}

}  // namespace

// Returns the first row with the level, so Warning prints as "WARNING" and not "WARN". A value
// outside the table gives "NOTSET".
std::string_view level_name(Level level) {
    for (const auto& entry : kLevelNames) {
        if (entry.level == level) return entry.name;
    }
    return "NOTSET";
}

// The name is upper-cased before the search, so "warn" and "Warning" both give Level::Warning.
std::optional<Level> level_from_name(std::string_view name) {
    const std::string upper = upper_ascii(name);
    for (const auto& entry : kLevelNames) {
        if (entry.name == upper) return entry.level;
    }
    return std::nullopt;
}

std::string short_name_of(std::string_view logger_name) {
    // The dot is required: a name that merely begins with the same letters as the root name is
    // returned whole, and so is the root name itself.
    if (logger_name.size() > ROOT_NAME.size() && logger_name.substr(0, ROOT_NAME.size()) == ROOT_NAME &&
        logger_name[ROOT_NAME.size()] == '.') {
        return std::string(logger_name.substr(ROOT_NAME.size() + 1));
    }
    return std::string(logger_name);
}

// Rethrows the error to learn its type, writes one line for it and moves on to its cause. An error
// x caused by y gives x's line, then "Nedeni: " and y's line. A null pointer gives an empty
// string.
std::string format_trace(const std::exception_ptr& error) {
    std::string out;
    std::exception_ptr current = error;
    // A cause chain is short; the bound only guards against a cycle.
    for (int depth = 0; current && depth < 16; ++depth) {
        std::exception_ptr next;
        std::string line;
        try {
            std::rethrow_exception(current);
        } catch (const Error& e) {
            line = fmt::format("{}: {}", e.kind(), e.what());
            next = e.cause();
        } catch (const std::exception& e) {
            line = fmt::format("{}: {}", kind_of(e), e.what());
            // Finds the inner exception attached by std::throw_with_nested; without one, next
            // stays null and the chain ends.
            if (auto* nested = dynamic_cast<const std::nested_exception*>(&e)) next = nested->nested_ptr();
        } catch (...) {
            line = "Bilinmeyen hata";
        }
        if (!out.empty()) out += "\nNedeni: ";
        out += line;
        current = next;
    }
    return out;
}

// ---------------------------------------------------------------- Formatter

Formatter::Formatter(std::string_view line_format, std::string date_format) : date_format_(std::move(date_format)) {
    // Parses the format once into pieces_, so format() only walks a list. "%(levelname)-8s
    // %(message)s" becomes a Levelname piece, left-aligned at width 8, a Text piece with one
    // space, and a Message piece.
    std::string text;
    size_t i = 0;
    auto flush_text = [&] {
        // std::exchange hands over the collected text and leaves the buffer empty for the next
        // run.
        if (!text.empty()) pieces_.push_back({Field::Text, std::exchange(text, {}), 0, false});
    };
    while (i < line_format.size()) {
        const char c = line_format[i];
        if (c != '%') {
            text += c;
            ++i;
            continue;
        }
        // "%%" stands for one percent sign and joins the surrounding text.
        if (i + 1 < line_format.size() && line_format[i + 1] == '%') {
            text += '%';
            i += 2;
            continue;
        }
        if (i + 1 >= line_format.size() || line_format[i + 1] != '(') {
            throw InvalidValueError(fmt::format("Gecersiz log bicimi: '{}'", line_format));
        }
        const size_t close = line_format.find(')', i + 2);
        if (close == std::string_view::npos)
            throw InvalidValueError(fmt::format("Gecersiz log bicimi: '{}'", line_format));
        const std::string_view key = line_format.substr(i + 2, close - i - 2);
        size_t j = close + 1;
        const bool left = j < line_format.size() && line_format[j] == '-';
        if (left) ++j;
        int width = 0;
        while (j < line_format.size() && std::isdigit(static_cast<unsigned char>(line_format[j]))) {
            width = width * 10 + (line_format[j] - '0');
            ++j;
        }
        // 's' and 'd' are both accepted and treated alike, since values are padded as text either
        // way.
        if (j >= line_format.size() || (line_format[j] != 's' && line_format[j] != 'd')) {
            throw InvalidValueError(fmt::format("Gecersiz log bicimi: '{}'", line_format));
        }
        Field field;
        if (key == "asctime")
            field = Field::Asctime;
        else if (key == "levelname")
            field = Field::Levelname;
        else if (key == "levelno")
            field = Field::Levelno;
        else if (key == "name")
            field = Field::Name;
        else if (key == "short_name")
            field = Field::ShortName;
        else if (key == "message")
            field = Field::Message;
        else
            throw InvalidValueError(fmt::format("Bilinmeyen log alani: '{}'", key));
        // The text before the field must be stored first to keep the pieces in order.
        flush_text();
        pieces_.push_back({field, {}, width, left});
        i = j + 1;
    }
    // Keeps the text after the last field.
    flush_text();
}

// Changes no member, so one formatter can serve several handlers at the same time.
std::string Formatter::format(const LogRecord& record) const {
    std::string out;
    out.reserve(64 + record.message.size() + record.trace.size());
    for (const Piece& piece : pieces_) {
        switch (piece.field) {
            case Field::Text: out += piece.text; break;
            case Field::Asctime: pad_into(out, local_time(record.time, date_format_), piece.width, piece.left); break;
            case Field::Levelname: pad_into(out, level_name(record.level), piece.width, piece.left); break;
            case Field::Levelno:
                pad_into(out, std::to_string(static_cast<int>(record.level)), piece.width, piece.left);
                break;
            case Field::Name: pad_into(out, record.name, piece.width, piece.left); break;
            case Field::ShortName: pad_into(out, record.short_name, piece.width, piece.left); break;
            case Field::Message: pad_into(out, record.message, piece.width, piece.left); break;
        }
    }
    // The trace follows on lines of its own whatever the format says; no field stands for it.
    if (!record.trace.empty()) {
        out += '\n';
        out += record.trace;
    }
    return out;
}

// Used for its effect on the record rather than to drop it; the result is true for every record.
bool ShortNameFilter::filter(LogRecord& record) {
    record.short_name = short_name_of(record.name);
    return true;
}

// ---------------------------------------------------------------- Handlers

void Handler::handle(LogRecord& record) {
    if (static_cast<int>(record.level) < level_.load()) return;
    // Held through filtering and writing, so lines from different threads do not mix and a
    // rotation cannot fall into another thread's write.
    std::lock_guard guard(lock_);
    for (const auto& filter : filters_) {
        // Filters run in the order they were added, and the first refusal ends the record for this
        // handler. Changes a filter makes stay in the record for later handlers.
        if (!filter->filter(record)) return;
    }
    try {
        emit(record);
    } catch (const std::exception& e) {
        // A full disk or a locked file must not take the logging thread down.
        report_failed_write(e.what());
    }
}

void Handler::add_filter(std::shared_ptr<Filter> filter) {
    std::lock_guard guard(lock_);
    filters_.push_back(std::move(filter));
}

void Handler::set_formatter(std::shared_ptr<const Formatter> formatter) {
    std::lock_guard guard(lock_);
    formatter_ = std::move(formatter);
}

void Handler::close() {
    // Waits for a record that is being written before the output is closed.
    std::lock_guard guard(lock_);
    on_close();
}

std::string Handler::format(const LogRecord& record) const {
    // Reads formatter_ under the lock that handle() holds around emit(). Without a formatter the
    // bare message is written.
    if (formatter_) return formatter_->format(record);
    static const Formatter plain("%(message)s");
    return plain.format(record);
}

void StreamHandler::emit(const LogRecord& record) {
    // Line and line break go out in one write, and the flush below passes them on at once.
    const std::string line = format(record) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

RotatingFileHandler::RotatingFileHandler(fs::path file, long long max_bytes, int backup_count)
    : file_(std::move(file)), max_bytes_(max_bytes), backup_count_(backup_count) {
    // Opens the file at construction, so an unusable path fails here and not at the first record.
    open(std::ios::app);
}

void RotatingFileHandler::open(std::ios::openmode mode) {
    // Binary mode keeps "\n" as one byte, so size_ matches the real file size on Windows too.
    out_.open(file_, std::ios::out | std::ios::binary | mode);
    if (!out_.is_open()) {
        // A failed open may leave errno at 0, which would make an error code that reads as
        // success.
        const int code = errno != 0 ? errno : EIO;
        throw fs::filesystem_error("Log dosyasi acilamadi", file_, std::error_code(code, std::generic_category()));
    }
    std::error_code ec;
    // In append mode the file may already hold earlier lines, and they count towards the limit.
    const auto size = fs::file_size(file_, ec);
    size_ = ec ? 0 : static_cast<long long>(size);
}

void RotatingFileHandler::on_close() {
    // Marks the close as final; without the flag, emit() would open the file again.
    closed_ = true;
    if (out_.is_open()) out_.close();
}

fs::path RotatingFileHandler::backup(int number) const {
    fs::path name = file_;
    // The number follows the full name: "app.log" gives "app.log.1".
    name += "." + std::to_string(number);
    return name;
}

void RotatingFileHandler::rotate() {
    // Windows does not normally rename a file that is open, so the stream is closed first.
    out_.close();
    std::error_code ec;
    if (backup_count_ > 0) {
        // Only existing backups move, so a large backup_count costs nothing.
        int last = 0;
        while (last < backup_count_ - 1 && fs::exists(backup(last + 1), ec)) ++last;
        // Goes from the oldest to the newest so that no backup overwrites one not yet moved. With
        // three backups kept and .1 to .3 present, last is 2: .3 is removed, .2 becomes .3 and .1
        // becomes .2.
        for (int i = last; i >= 1; --i) {
            fs::remove(backup(i + 1), ec);
            fs::rename(backup(i), backup(i + 1), ec);
        }
        fs::remove(backup(1), ec);
        fs::rename(file_, backup(1), ec);
        // ec holds the result of the last rename alone; failures while moving older backups do not
        // stop the rotation.
        if (ec) {
            // The file could not be moved (locked elsewhere): keep appending rather than lose it.
            open(std::ios::app);
            return;
        }
    }
    // After a successful rename this creates a fresh file. With no backups kept it empties the
    // current one.
    open(std::ios::trunc);
}

void RotatingFileHandler::emit(const LogRecord& record) {
    if (closed_) return;
    const std::string line = format(record) + "\n";
    // The stream can be closed here if an earlier rotation could not open the file again; each new
    // record then makes another attempt.
    if (!out_.is_open()) open(std::ios::app);
    const auto length = static_cast<long long>(line.size());
    // With a limit of 100 and 80 bytes in the file, a 20-byte line reaches 100 and rotates first.
    // An empty file is not rotated, so a line longer than the limit is still written, and a limit
    // of 0 or less turns rotation off.
    if (max_bytes_ > 0 && size_ > 0 && size_ + length >= max_bytes_) rotate();
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.flush();
    if (!out_) {
        // Clears the error state, as a failed stream would ignore every later write. The exception
        // ends in handle(), which reports it.
        out_.clear();
        throw std::runtime_error(fmt::format("{} dosyasina yazilamadi", file_.string()));
    }
    size_ += length;
}

// ---------------------------------------------------------------- Loggers

Logger::Logger(std::string name, Logger* parent)
    : name_(std::move(name)),
      parent_(parent),
      level_(static_cast<int>(Level::Notset)),
      handlers_(std::make_shared<const std::vector<std::shared_ptr<Handler>>>()) {}

void Logger::exception(std::string_view message, std::exception_ptr error) { log(Level::Error, message, error); }

void Logger::log(Level level, std::string_view message, const std::exception_ptr& error) {
    // The level is decided here once, for the logger that was called. The parents' levels are not
    // tested again on the way up, only those of their handlers.
    if (!enabled(level)) return;
    LogRecord record;
    record.name = name_;
    record.short_name = short_name_of(name_);
    record.level = level;
    record.message = std::string(message);
    if (error) record.trace = format_trace(error);
    // Taken once, so every output shows the same time for the record.
    record.time = std::chrono::system_clock::now();
    record.thread = std::this_thread::get_id();
    // Starts at this logger and climbs to the parents; a logger with propagation off still serves
    // its own handlers.
    for (const Logger* logger = this; logger != nullptr; logger = logger->parent_) {
        logger->call_handlers(record);
        if (!logger->propagate()) break;
    }
}

void Logger::call_handlers(LogRecord& record) const {
    std::shared_ptr<const std::vector<std::shared_ptr<Handler>>> handlers;
    {
        // Only the list pointer is copied under the lock. The handlers run without it, so a slow
        // write does not block add_handler(), and a handler removed meanwhile stays alive until
        // this record is done.
        std::lock_guard guard(handlers_lock_);
        handlers = handlers_;
    }
    for (const auto& handler : *handlers) handler->handle(record);
}

bool Logger::enabled(Level level) const { return static_cast<int>(level) >= static_cast<int>(effective_level()); }

void Logger::set_level(Level level) { level_ = static_cast<int>(level); }

Level Logger::level() const { return static_cast<Level>(level_.load()); }

Level Logger::effective_level() const {
    const Level own = level();
    // Notset defers to the parent; a logger without a parent returns its own level, even Notset.
    if (own != Level::Notset || parent_ == nullptr) return own;
    return parent_->effective_level();
}

void Logger::add_handler(std::shared_ptr<Handler> handler) {
    std::lock_guard guard(handlers_lock_);
    // A handler already in the list is not added again, which would write each record twice.
    if (std::find(handlers_->begin(), handlers_->end(), handler) != handlers_->end()) return;
    // Changes a copy and then swaps the pointer, because call_handlers() may still be walking the
    // old list.
    auto next = std::make_shared<std::vector<std::shared_ptr<Handler>>>(*handlers_);
    next->push_back(std::move(handler));
    handlers_ = std::move(next);
}

// Takes the handler off the list without closing it; that is left to the caller. A handler that is
// not in the list changes nothing.
void Logger::remove_handler(const std::shared_ptr<Handler>& handler) {
    std::lock_guard guard(handlers_lock_);
    auto next = std::make_shared<std::vector<std::shared_ptr<Handler>>>(*handlers_);
    next->erase(std::remove(next->begin(), next->end(), handler), next->end());
    handlers_ = std::move(next);
}

std::vector<std::shared_ptr<Handler>> Logger::handlers() const {
    std::lock_guard guard(handlers_lock_);
    return *handlers_;
}

void Logger::set_propagate(bool propagate) { propagate_ = propagate; }

bool Logger::propagate() const { return propagate_.load(); }

namespace {

struct Registry {
    // Until a level is set, the root and the loggers that defer to it pass Warning and above.
    Registry() : root(std::string(ROOT_NAME)) { root.set_level(Level::Warning); }
    Logger root;
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Logger>, std::less<>> children;
};

// Never destroyed: loggers outlive every static object that might log while it is torn down.
Registry& registry() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static Registry* instance = new Registry();
    return *instance;
}

}  // namespace

Logger& root_logger() { return registry().root; }

// Returns the same logger for the same name and creates it on first use. Each one hangs directly
// below the root, even when its name has dots. Entries are never erased, so callers may keep the
// reference.
Logger& get_logger(std::string_view name) {
    Registry& reg = registry();
    const std::string full = fmt::format("{}.{}", ROOT_NAME, name);
    std::lock_guard guard(reg.lock);
    auto it = reg.children.find(full);
    if (it == reg.children.end()) {
        it = reg.children.emplace(full, std::make_unique<Logger>(full, &reg.root)).first;
    }
    return *it->second;
}

// Null when the process has no standard error; setup_logging then adds no stream output.
std::FILE* standard_error() { return platform::has_standard_error() ? stderr : nullptr; }

}  // namespace zelto::core
