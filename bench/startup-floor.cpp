// The engine's floor for the start-up benchmark: the least a GTK 4 and
// WebKitGTK 6.0 program does to show the document: one full-screen window, one
// web view, the same bytes through a custom scheme. No start-up thread, menu,
// media plugin or lock-down. Reports the first frame painted after the
// document has loaded exactly as the probe build of the program does.
//
//   startup-floor [--program-settings] [--one-document-caches] [--no-stores]
//
// --program-settings gives the window the program's choice of GTK renderer
// (host/linux/gtk_workarounds.cpp) and the web view its WebKit settings
// (host/linux/webkit_workarounds.cpp), so that a benchmark can set the
// program's own cost apart from the engine's (bench/idle-cpu.mjs).
// --one-document-caches and --no-stores each add a setting that a program
// showing one local document could choose and a bare window does not: the
// context's caches sized for a document viewer, and the page's stores
// (local storage, databases) and page cache off. bench/startup-bench.mjs
// weighs each against the bare window; the program takes neither (see
// docs/benchmarks.md for what they were measured to save).
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "asset_table.h"
#include "build_config.h"
#include "first_frame_probe.h"
#include "gobject_ptr.h"
#include "gtk_workarounds.h"
#include "request_handler.h"
#include "shell.h"
#include "webkit_workarounds.h"

namespace {

const orvane::RequestHandler& handler() {
  static const orvane::RequestHandler instance(orvane::program_assets(), ORVANE_ORIGIN);
  return instance;
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  using namespace orvane::linux_shell;
  orvane::Response response = handler().handle_whole(webkit_uri_scheme_request_get_uri(request));
  const auto length = static_cast<gint64>(response.body.size());
  const std::string type(response.header("Content-Type"));
  auto bytes = bytes_owning(std::move(response.body));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto reply = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(reply.get(), type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

int main(int argc, char** argv) {
  bool program_settings = false;
  bool one_document_caches = false;
  bool no_stores = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--program-settings") == 0) {
      program_settings = true;
    } else if (std::strcmp(argv[i], "--one-document-caches") == 0) {
      one_document_caches = true;
    } else if (std::strcmp(argv[i], "--no-stores") == 0) {
      no_stores = true;
    } else {
      std::fprintf(stderr, "usage: %s [--program-settings] [--one-document-caches] [--no-stores]\n",
                   argv[0]);
      return 2;
    }
  }
  if (program_settings) orvane::linux_shell::choose_renderer_before_gtk();
  if (!gtk_init_check()) return orvane::kFailureExitStatus;
  if (one_document_caches)
    webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), ORVANE_SCHEME, answer,
                                         nullptr, nullptr);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, ORVANE_PRODUCT_NAME);
  gtk_window_set_default_size(window, 800, 600);
  gtk_window_fullscreen(window);
  GtkWidget* view = webkit_web_view_new();
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (program_settings)
    orvane::linux_shell::apply_webkit_workarounds(settings, gdk_display_get_default());
  if (no_stores) {
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
  }
  orvane::linux_shell::probe_first_frame(WEBKIT_WEB_VIEW(view));
  gtk_window_set_child(window, view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), ORVANE_ORIGIN "/");
  gtk_window_present(window);
  while (g_list_model_get_n_items(gtk_window_get_toplevels()) > 0)
    g_main_context_iteration(nullptr, TRUE);
  return 0;
}
