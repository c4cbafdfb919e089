// Prints when one pixel of a Wayland compositor's output changes colour: the
// Wayland session's counterpart of bench/x-pixel-watch.py, with the same
// lines, for the reaction-latency benchmark.
//
//   wayland-pixel-watch OUTPUT       (WAYLAND_DISPLAY as for any client)
//
// Reads lines "watch X Y" (pixels of the output named OUTPUT, such as
// HEADLESS-1) on standard input. From then on the pixel is copied out of
// every frame the compositor draws (wlr-screencopy: a copy asked for is made
// from the output's next frame, asked for again at once), and a line
// "pixel <ms> <rrggbb>" is written on standard error, flushed at once,
// whenever its colour differs from the last one reported; a new watch
// reports the first colour it finds. The time is the frame's own, as the
// compositor gives it with the copy (CLOCK_MONOTONIC, which sway presents
// with): the moment the frame holding those pixels went to the output. A
// "ready" line comes first.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "owned.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

using orvane::wayland::Display;
using orvane::wayland::Owned;
using orvane::wayland::Registry;
using Shm = Owned<wl_shm, wl_shm_destroy>;
using Output = Owned<wl_output, wl_output_destroy>;
using Manager = Owned<zwlr_screencopy_manager_v1, zwlr_screencopy_manager_v1_destroy>;
using Frame = Owned<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy>;
using Pool = Owned<wl_shm_pool, wl_shm_pool_destroy>;
using Buffer = Owned<wl_buffer, wl_buffer_destroy>;

struct Named {
  Output output;
  std::string name;
};

struct Globals {
  Shm shm;
  Manager manager;
  std::vector<std::unique_ptr<Named>> outputs;
};

void on_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                 const char*, int32_t) {}
void on_mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void on_done(void*, wl_output*) {}
void on_scale(void*, wl_output*, int32_t) {}
void on_name(void* data, wl_output*, const char* name) { static_cast<Named*>(data)->name = name; }
void on_description(void*, wl_output*, const char*) {}
constexpr wl_output_listener kOutputListener = {on_geometry, on_mode,  on_done,
                                                on_scale,    on_name, on_description};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  auto& globals = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    globals.shm.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
  } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
    globals.manager.reset(static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1)));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    // Version 4 names the output.
    auto named = std::make_unique<Named>();
    named->output.reset(static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u))));
    wl_output_add_listener(named->output.get(), &kOutputListener, named.get());
    globals.outputs.push_back(std::move(named));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// One copy of the watched pixel, from request to ready.
struct Copy {
  wl_shm* shm = nullptr;
  Frame frame;
  Pool pool;
  Buffer buffer;
  void* pixels = MAP_FAILED;
  std::size_t size = 0;
  uint32_t format = 0;
  bool done = false;
  bool failed = false;
  double at = 0;
  ~Copy() {
    if (pixels != MAP_FAILED) munmap(pixels, size);
  }
};

void on_buffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
               uint32_t height, uint32_t stride) {
  auto& copy = *static_cast<Copy*>(data);
  if (copy.buffer) return;
  copy.size = static_cast<std::size_t>(stride) * height;
  const int fd = memfd_create("wayland-pixel-watch", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(copy.size)) != 0) {
    copy.failed = true;
    if (fd >= 0) close(fd);
    return;
  }
  copy.pixels = mmap(nullptr, copy.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  copy.pool.reset(wl_shm_create_pool(copy.shm, fd, static_cast<int32_t>(copy.size)));
  close(fd);
  copy.format = format;
  copy.buffer.reset(wl_shm_pool_create_buffer(copy.pool.get(), 0, static_cast<int32_t>(width),
                                              static_cast<int32_t>(height),
                                              static_cast<int32_t>(stride), format));
  zwlr_screencopy_frame_v1_copy(frame, copy.buffer.get());
}
void on_flags(void*, zwlr_screencopy_frame_v1*, uint32_t) {}
void on_ready(void* data, zwlr_screencopy_frame_v1*, uint32_t sec_hi, uint32_t sec_lo,
              uint32_t nsec) {
  auto& copy = *static_cast<Copy*>(data);
  const double seconds = static_cast<double>((static_cast<uint64_t>(sec_hi) << 32) | sec_lo);
  copy.at = seconds * 1e3 + nsec / 1e6;
  copy.done = true;
}
void on_failed(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Copy*>(data)->failed = true;
}
void on_damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void on_buffer_done(void*, zwlr_screencopy_frame_v1*) {}
constexpr zwlr_screencopy_frame_v1_listener kFrameListener = {
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_dmabuf, on_buffer_done};

// The pixel's colour as "rrggbb": wl_shm's 32-bit formats hold it as a
// little-endian word, blue in the lowest byte.
std::string colour_of(const Copy& copy) {
  uint32_t word = 0;
  std::memcpy(&word, copy.pixels, sizeof word);
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", (word >> 16) & 0xff, (word >> 8) & 0xff,
                word & 0xff);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wayland-pixel-watch OUTPUT\n");
    return 2;
  }
  Display display(wl_display_connect(nullptr));
  if (!display) {
    std::fprintf(stderr, "wayland-pixel-watch: cannot connect to the compositor\n");
    return 1;
  }
  Globals globals;
  Registry registry(wl_display_get_registry(display.get()));
  wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
  wl_display_roundtrip(display.get());
  wl_display_roundtrip(display.get());
  wl_output* output = nullptr;
  for (const auto& named : globals.outputs)
    if (named->name == argv[1]) output = named->output.get();
  if (!globals.shm || !globals.manager || output == nullptr) {
    std::fprintf(stderr, "wayland-pixel-watch: the compositor lacks wl_shm, screencopy or the output %s\n",
                 argv[1]);
    return 1;
  }
  std::fprintf(stderr, "ready\n");
  std::fflush(stderr);

  std::optional<std::pair<int, int>> point;
  std::string last;
  bool fresh = false;
  std::unique_ptr<Copy> copy;
  std::string input;
  const int fd = wl_display_get_fd(display.get());
  for (;;) {
    if (point && !copy) {
      copy = std::make_unique<Copy>();
      copy->shm = globals.shm.get();
      copy->frame.reset(zwlr_screencopy_manager_v1_capture_output_region(
          globals.manager.get(), 0, output, point->first, point->second, 1, 1));
      zwlr_screencopy_frame_v1_add_listener(copy->frame.get(), &kFrameListener, copy.get());
    }
    while (wl_display_prepare_read(display.get()) != 0) wl_display_dispatch_pending(display.get());
    wl_display_flush(display.get());
    pollfd fds[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(display.get());
      return 1;
    }
    if (fds[0].revents & POLLIN)
      wl_display_read_events(display.get());
    else
      wl_display_cancel_read(display.get());
    if (wl_display_dispatch_pending(display.get()) < 0) {
      std::fprintf(stderr, "wayland-pixel-watch: the connection failed\n");
      return 1;
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char chunk[256];
      const ssize_t got = read(0, chunk, sizeof chunk);
      if (got <= 0) return 0;
      input.append(chunk, static_cast<std::size_t>(got));
      for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
        std::istringstream line(input.substr(0, end));
        input.erase(0, end + 1);
        std::string word;
        int x = 0;
        int y = 0;
        if (line >> word >> x >> y && word == "watch") {
          point = {x, y};
          fresh = true;
          copy.reset();  // a copy of the old point says nothing of the new one
        }
      }
    }
    if (copy && (copy->done || copy->failed)) {
      if (copy->done) {
        const std::string colour = colour_of(*copy);
        if (fresh || colour != last) {
          std::fprintf(stderr, "pixel %.2f %s\n", copy->at, colour.c_str());
          std::fflush(stderr);
        }
        last = colour;
        fresh = false;
      }
      copy.reset();
    }
  }
}
