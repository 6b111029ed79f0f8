/*
 * Turns a configured list of key and seconds pairs into nudges in list order, rejecting the whole
 * list at the first bad entry.
 */
#include "bot/runtime/nudge.hpp"

#include "base/errors.hpp"

namespace zelto::bot {

using core::Json;

std::vector<Nudge> nudge_list(const core::Section& section, std::string_view member) {
    return section.convert(member, [](const Json& list) {
        if (!list.is_array()) throw InvalidValueError("bir liste olmali: " + list.dump());
        std::vector<Nudge> out;
        for (const Json& entry : list) {
            // The size test comes before entry[0] is read, so an empty or one-item pair is
            // reported, not indexed.
            if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string())
                throw InvalidValueError("[tus, saniye] olmali: " + entry.dump());
            out.push_back({entry[0].get<std::string>(), core::real_value(entry[1])});
        }
        return out;
    });
}

}  // namespace zelto::bot
