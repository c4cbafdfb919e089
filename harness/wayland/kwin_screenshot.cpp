// A screenshot of KWin's screen area (x, y, width, height) as a binary PPM on
// standard output, for the KWin Wayland session of the window tests.
//
// KWin's org.kde.KWin.ScreenShot2 writes the image into a pipe handed over
// with the call, which no command-line D-Bus client can pass; KWin opens the
// interface to any caller when started with
// KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1. The image comes as QImage's
// 32-bit formats: 4 (RGB32), 5 (ARGB32) and 6 (ARGB32, premultiplied) are
// B, G, R, A bytes on a little-endian machine.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

guint32 number(GVariant* results, const char* key) {
  guint32 value = 0;
  if (!g_variant_lookup(results, key, "u", &value)) {
    gint32 signed_value = 0;
    if (g_variant_lookup(results, key, "i", &signed_value)) value = static_cast<guint32>(signed_value);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  int ends[2];
  if (pipe(ends) != 0) {
    std::perror("pipe");
    return 1;
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the write end
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
      g_variant_new("(iiuua{sv}h)", std::atoi(argv[1]), std::atoi(argv[2]),
                    static_cast<guint32>(std::atoi(argv[3])), static_cast<guint32>(std::atoi(argv[4])),
                    &options, 0),
      G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
  g_object_unref(fds);
  if (reply == nullptr) {
    std::fprintf(stderr, "ScreenShot2.CaptureArea failed: %s\n", error->message);
    return 1;
  }
  GVariant* results = g_variant_get_child_value(reply, 0);
  const guint32 width = number(results, "width");
  const guint32 height = number(results, "height");
  const guint32 stride = number(results, "stride");
  const guint32 format = number(results, "format");
  if (format < 4 || format > 6 || width == 0 || height == 0 || stride < width * 4) {
    std::fprintf(stderr, "an image of format %u, %ux%u, stride %u, which is not read here\n", format,
                 width, height, stride);
    return 1;
  }
  std::vector<unsigned char> image(static_cast<std::size_t>(stride) * height);
  std::size_t got = 0;
  while (got < image.size()) {
    const ssize_t n = read(ends[0], image.data() + got, image.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < image.size()) {
    std::fprintf(stderr, "the image ended after %zu of %zu bytes\n", got, image.size());
    return 1;
  }
  std::printf("P6\n%u %u\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (guint32 y = 0; y < height; ++y) {
    const unsigned char* from = image.data() + static_cast<std::size_t>(y) * stride;
    for (guint32 x = 0; x < width; ++x) {
      row[x * 3] = from[x * 4 + 2];
      row[x * 3 + 1] = from[x * 4 + 1];
      row[x * 3 + 2] = from[x * 4];
    }
    std::fwrite(row.data(), 1, row.size(), stdout);
  }
  g_variant_unref(results);
  g_variant_unref(reply);
  g_object_unref(bus);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
