#pragma once

#include <nlohmann/json.hpp>

namespace penwick {

// Records travel with their members in a fixed order, so every JSON value keeps insertion order.
using Json = nlohmann::ordered_json;

}  // namespace penwick
