#pragma once
// The hand-off through which a list or dialog asks for another object to be
// shown: it leaves a pending view request (kind and ID) for the main loop,
// which opens that object's view once the present one has ended. Nothing
// opens a view inside another.

#include <cstdint>
#include <functional>

namespace kv {

// Leaves a pending view request for the object of kind 0-4 and ID `id`.
// The viewer binds it to its main loop (Karvel::request_view).
using RequestView = std::function<void(int kind, std::int16_t id)>;

}  // namespace kv
