// Owning handles for GLib, GObject and GStreamer resources used by the Linux
// shell and its media source.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace orvane::linux_shell {

// Calls `Free` on a non-null pointer; the deleter of every handle below.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* p) const noexcept {
    if (p != nullptr) Free(p);
  }
};

template <typename T, auto Free>
using Unique = std::unique_ptr<T, FreeWith<Free>>;

using UniqueGBytes = Unique<GBytes, g_bytes_unref>;
using UniqueGError = Unique<GError, g_error_free>;

// Holds one strong reference to a GObject, taken over from the caller, who
// already owns it (a constructor's result). Moves, never copies.
template <typename T>
class GRef {
 public:
  GRef() noexcept = default;
  static GRef adopt(T* object) noexcept { return GRef(object); }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  T* get() const noexcept { return object_; }
  T* release() noexcept { return std::exchange(object_, nullptr); }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit GRef(T* object) noexcept : object_(object) {}
  T* object_ = nullptr;
};

// Wraps a vector (or any movable buffer with data() and size()) in a GBytes
// that owns it: the bytes are handed over without a copy and released with
// the last reference.
template <typename Buffer>
UniqueGBytes bytes_owning(Buffer&& buffer) {
  auto* owned = new std::decay_t<Buffer>(std::forward<Buffer>(buffer));
  return UniqueGBytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::decay_t<Buffer>*>(p); }, owned));
}

}  // namespace orvane::linux_shell
