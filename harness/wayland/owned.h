// Ownership of Wayland client objects, for the harness's and the
// benchmarks' own Wayland clients: each handle freed by its own destroy
// function when it goes.
#pragma once

#include <wayland-client.h>

#include <memory>

namespace orvane::wayland {

template <typename T, auto Free>
struct Deleter {
  void operator()(T* p) const {
    if (p != nullptr) Free(p);
  }
};
template <typename T, auto Free>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using Display = Owned<wl_display, wl_display_disconnect>;
using Registry = Owned<wl_registry, wl_registry_destroy>;

}  // namespace orvane::wayland
