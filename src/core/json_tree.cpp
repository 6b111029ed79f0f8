/*
 * Splits dotted keys into steps and uses such keys to merge, flatten and look up nested JSON
 * objects. merge and flatten build new values and leave their arguments unchanged, while dig
 * returns a reference into the tree it was given.
 */
#include "core/json_tree.hpp"

#include <fmt/format.h>

#include "base/errors.hpp"

namespace zelto::core {

std::vector<std::string> split_key(std::string_view key) {
    std::vector<std::string> steps;
    size_t start = 0;
    while (true) {
        const size_t dot = key.find('.', start);
        // A dot at the very end leaves start equal to the key's size, which substr accepts, so
        // "a." gives {"a", ""}.
        steps.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return steps;
        start = dot + 1;
    }
}

std::string join_key(const std::vector<std::string>& steps) {
    std::string out;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i) out += '.';
        out += steps[i];
    }
    return out;
}

Json merge(const Json& base, const Json& over) {
    Json result = base;
    for (const auto& [key, value] : over.items()) {
        // Both sides must be objects to be merged. {"a":{"x":1,"y":2}} with {"a":{"y":3}} laid
        // over gives {"a":{"x":1,"y":3}}; a null in over replaces the value rather than removing
        // it.
        if (value.is_object() && result.contains(key) && result[key].is_object()) {
            result[key] = merge(result[key], value);
        } else {
            result[key] = value;
        }
    }
    return result;
}

Json flatten(const Json& d, const std::string& prefix) {
    Json out = Json::object();
    for (const auto& [name, value] : d.items()) {
        const std::string key = prefix + name;
        if (value.is_object()) {
            const Json inner = flatten(value, key + ".");
            // The inner keys already carry the full prefix, so they are copied as they are.
            for (const auto& [sub, leaf] : inner.items()) out[sub] = leaf;
        } else {
            out[key] = value;
        }
    }
    return out;
}

// The result points into data and is valid only while data lives and is not changed.
const Json& dig(const Json& data, std::string_view key) {
    const Json* node = &data;
    for (const auto& step : split_key(key)) {
        if (!node->is_object()) throw InvalidValueError(fmt::format("'{}' icinde '{}' bir nesne degil", key, step));
        // This must come before the lookup below, because the const operator[] has no defined
        // result for a missing member.
        if (!node->contains(step)) throw NotFoundError(fmt::format("'{}' bulunamadi", key));
        node = &(*node)[step];
    }
    return *node;
}

double num(const Json& value) {
    if (value.is_number()) return value.get<double>();
    throw InvalidValueError("sayi olmali");
}

}  // namespace zelto::core
