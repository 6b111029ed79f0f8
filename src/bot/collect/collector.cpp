/*
 * Builds the collector in two stages, settings first and then its steps, so a configuration error
 * throws before any step exists.
 */
#include "bot/collect/collector.hpp"

namespace zelto::bot {

Collector Collector::from_config(BotContext& ctx, Eyes eyes) {
    return Collector(ctx, CollectSettings::from_config(ctx.cfg), std::move(eyes));
}

Collector::Collector(BotContext& ctx, CollectSettings settings, Eyes eyes)
    : parts_(std::make_unique<Parts>(ctx, std::move(settings), std::move(eyes))) {}

}  // namespace zelto::bot
