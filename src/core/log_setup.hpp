#pragma once
// The program's logging as the configuration sets it up.
#include <cstdio>

#include "core/logger.hpp"

namespace zelto::core {

class Config;

// Gives the root logger its level (logging.level), a rotating file (logging.file,
// logging.max_bytes, logging.backup_count) and, when error_stream is not null,
// a stream output; removes and closes every output the root had before.
// ConfigError for an unknown level name, before anything has changed.
Logger& setup_logging(const Config& cfg, std::FILE* error_stream = standard_error());

}  // namespace zelto::core
