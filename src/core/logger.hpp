#pragma once
// The program's logger tree. Every module takes its own child of the root
// "vormix" once (get_logger("capture")) and logs plain Turkish ASCII messages.
// The lines are read back by the panel's live source and by problem reports,
// so the line layout and the message wording are part of the interface.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelto::core {

inline constexpr std::string_view ROOT_NAME = "vormix";
inline constexpr std::string_view LINE_FORMAT = "%(asctime)s | %(levelname)-7s | %(short_name)-10s | %(message)s";
inline constexpr std::string_view DATE_FORMAT = "%Y-%m-%d %H:%M:%S";

// Numeric levels; a record passes when its level is at least the logger's.
enum class Level : int { Notset = 0, Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL" ("NOTSET" for 0).
std::string_view level_name(Level level);
// A level by name in any case, with the aliases "WARN" and "FATAL"; nothing when unknown.
std::optional<Level> level_from_name(std::string_view name);

// The logger name without the root prefix: "vormix.panel" -> "panel"; the root keeps its name.
std::string short_name_of(std::string_view logger_name);

struct LogRecord {
    std::string name;        // full logger name ("vormix.panel")
    std::string short_name;  // name without "vormix." (set when the record is made)
    Level level = Level::Info;
    std::string message;
    std::string trace;  // the error's trace for records logged with an error, else empty
    std::chrono::system_clock::time_point time;
    std::thread::id thread;
};

// The text of an error and of every error behind it, one per line:
// "ConfigError: ...", then "Nedeni: CaptureError: ..." for each cause.
std::string format_trace(const std::exception_ptr& error);

// Turns a record into its line (without the line break). Fields: asctime,
// levelname, levelno, name, short_name, message, each as %(field)s with an
// optional "-" and width. Records with a trace get it on the following lines.
class Formatter {
public:
    explicit Formatter(std::string_view line_format = LINE_FORMAT, std::string date_format = std::string(DATE_FORMAT));
    std::string format(const LogRecord& record) const;

private:
    enum class Field { Text, Asctime, Levelname, Levelno, Name, ShortName, Message };
    struct Piece {
        Field field;
        std::string text;
        int width = 0;
        bool left = false;
    };
    std::vector<Piece> pieces_;
    std::string date_format_;
};

class Filter {
public:
    virtual ~Filter() = default;
    // False drops the record for the output that holds the filter.
    virtual bool filter(LogRecord& record) = 0;
};

// Sets the record's short name; never rejects a record.
class ShortNameFilter final : public Filter {
public:
    bool filter(LogRecord& record) override;
};

// An output. Each handler writes one whole record at a time under its own lock.
class Handler {
public:
    virtual ~Handler() = default;
    Handler() = default;
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    // Runs the filters (which may annotate the record) and writes it.
    void handle(LogRecord& record);
    // The handler's own threshold; Notset lets the logger's level alone decide.
    void set_level(Level level) { level_ = static_cast<int>(level); }
    Level level() const { return static_cast<Level>(level_.load()); }
    void add_filter(std::shared_ptr<Filter> filter);
    void set_formatter(std::shared_ptr<const Formatter> formatter);
    // Releases what the output holds; waits for a record being written.
    void close();

protected:
    virtual void on_close() {}
    // Called under the handler's lock.
    virtual void emit(const LogRecord& record) = 0;
    std::string format(const LogRecord& record) const;

private:
    std::mutex lock_;
    std::atomic<int> level_{0};
    std::vector<std::shared_ptr<Filter>> filters_;
    std::shared_ptr<const Formatter> formatter_;
};

// Writes each line to a C stream (standard error) and flushes it.
class StreamHandler final : public Handler {
public:
    explicit StreamHandler(std::FILE* stream) : stream_(stream) {}

protected:
    void emit(const LogRecord& record) override;

private:
    std::FILE* stream_;
};

// A UTF-8 file that is appended to and rotated by size: when a line would bring
// the file to max_bytes or beyond, "bot.log" becomes "bot.log.1", older backups
// move up one number and the one past backup_count is dropped. An empty file is
// never rotated (one over-long line is written whole); max_bytes <= 0 turns
// rotation off; backup_count <= 0 keeps no backup and starts the file afresh.
class RotatingFileHandler final : public Handler {
public:
    // Opens (creates) the file at once; throws std::filesystem::filesystem_error when it cannot.
    RotatingFileHandler(std::filesystem::path file, long long max_bytes, int backup_count);
    const std::filesystem::path& file() const { return file_; }

protected:
    void emit(const LogRecord& record) override;
    void on_close() override;

private:
    void open(std::ios::openmode mode);
    void rotate();
    std::filesystem::path backup(int number) const;

    std::filesystem::path file_;
    long long max_bytes_;
    int backup_count_;
    std::ofstream out_;
    long long size_ = 0;
    bool closed_ = false;  // detached: records still in flight are dropped, the file stays shut
};

class Logger {
public:
    // A standalone logger; get_logger gives the tree's loggers.
    explicit Logger(std::string name, Logger* parent = nullptr);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const std::string& name() const { return name_; }

    void debug(std::string_view message) { log(Level::Debug, message); }
    void info(std::string_view message) { log(Level::Info, message); }
    void warning(std::string_view message) { log(Level::Warning, message); }
    void error(std::string_view message) { log(Level::Error, message); }
    void critical(std::string_view message) { log(Level::Critical, message); }
    // An error-level record that carries the error's trace on the lines after the message.
    void exception(std::string_view message, std::exception_ptr error = std::current_exception());
    void log(Level level, std::string_view message, const std::exception_ptr& error = nullptr);

    // Whether a record of this level would pass (the logger's own level, else the root's).
    bool enabled(Level level) const;
    // Notset on a child: take the root's level.
    void set_level(Level level);
    Level level() const;
    Level effective_level() const;

    void add_handler(std::shared_ptr<Handler> handler);
    void remove_handler(const std::shared_ptr<Handler>& handler);
    std::vector<std::shared_ptr<Handler>> handlers() const;
    // Whether records also go to the root's outputs (children only).
    void set_propagate(bool propagate);
    bool propagate() const;

private:
    void call_handlers(LogRecord& record) const;

    std::string name_;
    Logger* parent_;
    std::atomic<int> level_;
    std::atomic<bool> propagate_{true};
    mutable std::mutex handlers_lock_;
    std::shared_ptr<const std::vector<std::shared_ptr<Handler>>> handlers_;
};

// The root logger "vormix". Before setup_logging its level is WARNING and it has no outputs.
Logger& root_logger();
// The logger ROOT_NAME + "." + name; the same object every time, usable before setup.
Logger& get_logger(std::string_view name);

// The process's standard error when it has one, else null (a windowed program without a console).
std::FILE* standard_error();

}  // namespace zelto::core
