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

// The request the main loop holds until it opens it.
struct ViewRequest {
    int kind = 0;         // an object kind, 0-4 (others are refused when opened)
    std::int16_t id = 0;  // 0: none pending

    bool pending() const { return id != 0; }
    void set(int k, std::int16_t i) {
        kind = k;
        id = i;
    }
    // The request, which is cleared.
    ViewRequest take() {
        const ViewRequest r = *this;
        id = 0;
        return r;
    }
};

}  // namespace kv
