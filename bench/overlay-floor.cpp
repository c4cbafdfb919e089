// The engine's floor for the overlay-video benchmark: the least a GTK 4 and
// WebKitGTK 6.0 program does to play one of the demo videos at the overlay's
// size. One full-screen window, one web view, and a page with only a dark
// layer and a looping <video> of a plain MP4 file, laid out as the overlay
// lays out its video. No custom scheme, media plugin, screens or game.
//
//   overlay-floor FILE.mp4
//
// The web view's settings carry the program's WebKit workarounds (no GPU
// canvas, and no GL compositing where OpenGL is a software rasteriser; see
// host/linux/webkit_workarounds.cpp), and the window the program's choice of
// GTK renderer (host/linux/gtk_workarounds.cpp), so that the floor paints the
// video the way the program would on this machine.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gobject_ptr.h"
#include "gtk_workarounds.h"
#include "webkit_workarounds.h"

namespace {

using orvane::linux_shell::GRef;

std::string page_for(const std::string& name) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
         "html,body{margin:0;height:100%;background:#fff;overflow:hidden}"
         "#layer{position:fixed;inset:0;background:rgba(0,0,0,0.9);display:flex;"
         "justify-content:center;align-items:center}"
         "video{max-width:90vw;max-height:90vh;border-radius:1vh;"
         "box-shadow:0 0 3vh rgba(0,0,0,0.5);pointer-events:none}"
         "</style></head><body><div id=\"layer\"><video src=\"" +
         name + "\" controls loop autoplay muted></video></div></body></html>";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.mp4\n", argv[0]);
    return 2;
  }
  const std::filesystem::path file = std::filesystem::absolute(argv[1]);
  if (!std::filesystem::is_regular_file(file)) {
    std::fprintf(stderr, "%s: no such file\n", file.c_str());
    return 2;
  }
  orvane::linux_shell::choose_renderer_before_gtk();
  if (!gtk_init_check()) return 101;

  // The web process runs in a sandbox that sees only the system's folders
  // unless told otherwise.
  webkit_web_context_add_path_to_sandbox(webkit_web_context_get_default(),
                                         file.parent_path().c_str(), TRUE);
  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  orvane::linux_shell::apply_webkit_workarounds(settings.get(), gdk_display_get_default());
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), TRUE);
  auto policies = GRef<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "overlay-floor");
  gtk_window_set_default_size(window, 800, 600);
  gtk_window_fullscreen(window);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                            "website-policies", policies.get(), nullptr));
  gtk_window_set_child(window, view);
  const std::string base = "file://" + file.parent_path().native() + "/";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page_for(file.filename().native()).c_str(),
                            base.c_str());
  gtk_window_present(window);
  while (g_list_model_get_n_items(gtk_window_get_toplevels()) > 0)
    g_main_context_iteration(nullptr, TRUE);
  return 0;
}
