// The Linux desktop shell: GTK 4 for the window, the menu and the event loop,
// WebKitGTK 6.0 for the web view, and the app's URL scheme answered from the
// request handler. Videos go through the GStreamer source of
// gst_asset_src.cpp, which the web process loads as a plugin.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#include <webkit/webkit.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "click_guard.h"
#include "crash_policy.h"
#include "gobject_ptr.h"
#include "gtk_workarounds.h"
#include "media_paths.h"
#include "probe.h"
#include "shell.h"
#include "webkit_workarounds.h"

namespace orvane {
namespace {

using linux_shell::bytes_owning;
using linux_shell::GRef;
using linux_shell::Unique;

using UniqueSoupHeaders = Unique<SoupMessageHeaders, soup_message_headers_unref>;

// Everything the callbacks need; lives on run_shell's stack for the whole loop.
struct Shell {
  const AppContext& context;
  std::string first_page;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;       // owned by the application while open
  WebKitWebView* web_view = nullptr;  // held by run_shell, and by the window once it shows
  linux_shell::ClickGuard click_guard{};
  CrashPolicy crashes{};
  int exit_status = 0;
  // A full-screen request waiting for the frame that lays the window out.
  bool fullscreen_pending = false;
  // On Wayland: the window's first frame, drawn all but transparent, is done.
  bool first_frame_drawn = false;
};

// Every callback's data is the shell.
Shell& shell_of(gpointer data) { return *static_cast<Shell*>(data); }

void quit(Shell& shell) {
  g_application_quit(G_APPLICATION(shell.app));
}

GRef<GdkTexture> icon_texture(const AppConfig& config);

// ---- the custom scheme --------------------------------------------------------

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
  const Shell& shell = shell_of(data);
  // WebKit asks in byte ranges only for media, which the program's table
  // leaves to the GStreamer source; a table that holds the videos (the
  // benchmark's build of WebKit's own media path) gets them ranged.
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = asked == nullptr ? nullptr : soup_message_headers_get_one(asked, "Range");
  Response answer = shell.context.handler.handle_ranged(webkit_uri_scheme_request_get_uri(request),
                                                        range == nullptr ? "" : range);

  const auto length = static_cast<gint64>(answer.body.size());
  auto body = bytes_owning(std::move(answer.body));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));

  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        nullptr);
  UniqueSoupHeaders headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void register_scheme(Shell& shell) {
  WebKitWebContext* web_context = webkit_web_context_get_default();
  const std::string scheme(shell.context.config.scheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), answer_request, &shell,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// ---- the page's lock-down ------------------------------------------------------

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const Shell& shell = shell_of(data);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool own_page = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
                        inside_origin(uri, shell.context.config.origin);
  if (own_page)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// ---- full screen and resizing --------------------------------------------------

// A window manager refuses full screen to a window that cannot be resized, so
// the window is resizable exactly while it is full screen; outside it the web
// view asks for the configured inner size and the window keeps it.
void apply_fullscreen_state(Shell& shell) {
  const WindowConfig& config = shell.context.config.window;
  const bool fullscreen = gtk_window_is_fullscreen(shell.window);
  if (fullscreen)
    gtk_widget_set_size_request(GTK_WIDGET(shell.web_view), -1, -1);
  else
    gtk_widget_set_size_request(GTK_WIDGET(shell.web_view), config.inner_width,
                                config.inner_height);
  gtk_window_set_resizable(shell.window, fullscreen || config.resizable);
  if (fullscreen) gtk_widget_set_opacity(GTK_WIDGET(shell.window), 1.0);
}

void on_fullscreened(GObject*, GParamSpec*, gpointer data) {
  apply_fullscreen_state(shell_of(data));
}

// The new size limits of a window made resizable reach the window manager
// only once GTK has laid the window out again, and on Wayland only with the
// surface's next commit, which GTK makes when it next draws a frame: that
// waits for the compositor's frame callback, and a frame with nothing new
// commits nothing. Mutter takes a full-screen request that comes before
// against the old limits: under GNOME Shell 43 on Wayland it answered
// set_fullscreen, sent right after set_max_size(0, 0) with no commit between
// (also when sent after the next frame, drawn or not), with
// configure(800, 647, fullscreen) and kept the window so; under X11 it
// ignored the request. So a shown window is made resizable and asks for full
// screen after the frame that laid it out, its new limits committed first on
// Wayland. One not yet shown sends its limits and its state with its first
// frame.
void fullscreen_after_layout(GdkFrameClock* clock, gpointer data) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(fullscreen_after_layout),
                                       data);
  Shell& shell = shell_of(data);
  GtkWindow* window = shell.window;
  shell.fullscreen_pending = false;
#ifdef GDK_WINDOWING_WAYLAND
  // A commit without a new buffer applies the pending state and nothing else.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (GDK_IS_WAYLAND_SURFACE(surface))
    wl_surface_commit(gdk_wayland_surface_get_wl_surface(surface));
#endif
  gtk_window_fullscreen(window);
}

void enter_fullscreen(Shell& shell) {
  GtkWidget* widget = GTK_WIDGET(shell.window);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (gtk_window_get_resizable(shell.window) || !gtk_widget_get_mapped(widget) || clock == nullptr) {
    gtk_window_set_resizable(shell.window, TRUE);
    gtk_window_fullscreen(shell.window);
    return;
  }
  if (shell.fullscreen_pending) return;
  shell.fullscreen_pending = true;
  gtk_window_set_resizable(shell.window, TRUE);
  g_signal_connect(clock, "after-paint", G_CALLBACK(fullscreen_after_layout), &shell);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

// Mutter places a Wayland window that is full screen from its first frame at
// the monitor's top left corner once it leaves full screen, its title bar
// under GNOME's top bar (GNOME Shell 43, headless), and with two monitors
// opens it on the first one wherever the pointer is; a window first shown as
// a normal one is placed inside the work area of the pointer's monitor, is
// full screen there, and comes back there.
// So on Wayland the window is first shown as a normal window, but drawn
// all but transparent (a Wayland compositor always composites, so nothing
// shows through but a 1/255 trace; at opacity 0 GTK draws no frame at all,
// and a window with no frame is not shown); once the compositor has
// presented that frame the window asks for full screen as a shown window
// does, and is drawn opaque again when full screen. A compositor that never
// answers gets the window as it is after kShowAnywayMs.
constexpr double kAllButTransparent = 1.0 / 255;
constexpr guint kShowAnywayMs = 1000;

void show_anyway(gpointer data) {
  gtk_widget_set_opacity(GTK_WIDGET(shell_of(data).window), 1.0);
}

// GTK draws its first frame once the compositor has configured the window;
// the frame clock's next frame comes after the compositor's frame callback
// for it (GTK waits for that), so the window is shown by then.
void fullscreen_once_presented(GdkFrameClock* clock, gpointer data) {
  Shell& shell = shell_of(data);
  if (!shell.first_frame_drawn) {
    shell.first_frame_drawn = true;
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    return;
  }
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(fullscreen_once_presented),
                                       data);
  enter_fullscreen(shell);
  g_timeout_add_once(kShowAnywayMs, show_anyway, data);
}

bool on_wayland(GtkWindow* window) {
#ifdef GDK_WINDOWING_WAYLAND
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
#else
  return false;
#endif
}

#ifdef GDK_WINDOWING_X11
// Mutter places no window that is full screen when it is mapped: it fills
// the monitor its X window stands on, which GTK creates at the origin, so
// with two monitors the window opened full screen on the first wherever the
// pointer was, where a plain window opened on the pointer's monitor
// (GNOME Shell 43 and 48 on X11). So a window mapped full screen on X11 is
// first moved to the pointer's monitor; a window manager that places such
// a window itself still does (openbox on its primary monitor, KWin on the
// pointer's). GTK 4.18 deprecates its X11 calls with no replacement (the
// backend goes in GTK 5); they work as before.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void onto_pointer_monitor(GtkWidget* widget, gpointer) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  ::Window root = 0;
  ::Window child = 0;
  int x = 0;
  int y = 0;
  int in_child_x = 0;
  int in_child_y = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(xdisplay, gdk_x11_display_get_xrootwindow(display), &root, &child, &x, &y,
                     &in_child_x, &in_child_y, &buttons))
    return;
  GListModel* monitors = gdk_display_get_monitors(display);
  for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
    auto monitor = GRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor.get(), &area);
    const int scale = gdk_monitor_get_scale_factor(monitor.get());
    if (!gdk_rectangle_contains_point(&area, x / scale, y / scale)) continue;
    XMoveWindow(xdisplay, gdk_x11_surface_get_xid(surface), area.x * scale, area.y * scale);
    return;
  }
}
G_GNUC_END_IGNORE_DEPRECATIONS
#endif

// Without a compositor GTK draws a solid frame around a window with its own
// title bar; in full screen the page takes every pixel.
void remove_fullscreen_frame(GtkWindow* window) {
  auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  constexpr char kNoFrame[] =
      "window.fullscreen { padding: 0; margin: 0; border-width: 0; border-radius: 0;"
      " box-shadow: none; }";
  // GTK 4.12 deprecates load_from_data for load_from_string; Debian 12 has 4.8.
#if GTK_CHECK_VERSION(4, 12, 0)
  gtk_css_provider_load_from_string(css.get(), kNoFrame);
#else
  gtk_css_provider_load_from_data(css.get(), kNoFrame, -1);
#endif
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                             GTK_STYLE_PROVIDER(css.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// ---- menu actions --------------------------------------------------------------

void action_quit(GSimpleAction*, GVariant*, gpointer data) {
  quit(shell_of(data));
}

void action_about(GSimpleAction*, GVariant*, gpointer data) {
  const Shell& shell = shell_of(data);
  const std::string name(shell.context.config.product_name);
  const std::string version(shell.context.config.version);
  const std::string title = "About " + name;
  auto logo = icon_texture(shell.context.config);
  gtk_show_about_dialog(shell.window, "program-name", name.c_str(), "version", version.c_str(),
                        "logo", logo.get(), "title", title.c_str(), nullptr);
}

void action_close(GSimpleAction*, GVariant*, gpointer data) {
  gtk_window_close(shell_of(data).window);
}

void action_fullscreen(GSimpleAction*, GVariant*, gpointer data) {
  Shell& shell = shell_of(data);
  if (gtk_window_is_fullscreen(shell.window))
    gtk_window_unfullscreen(shell.window);
  else
    enter_fullscreen(shell);
}

void action_minimize(GSimpleAction*, GVariant*, gpointer data) {
  gtk_window_minimize(shell_of(data).window);
}

void action_maximize(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* window = shell_of(data).window;
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

template <const char* Command>
void action_edit(GSimpleAction*, GVariant*, gpointer data) {
  webkit_web_view_execute_editing_command(shell_of(data).web_view, Command);
}

constexpr char kUndo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char kRedo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char kCut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char kCopy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char kPaste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char kSelectAll[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

struct ActionKeys {
  const char* action;
  std::array<const char*, 2> accels;
};

// The shortcuts of the desktop's usual menu. None uses a bare digit, which
// the page needs for its own navigation.
constexpr std::array kAccels = {
    ActionKeys{"app.quit", {"<Control>q", nullptr}},
    ActionKeys{"win.close", {"<Control>w", nullptr}},
    ActionKeys{"win.undo", {"<Control>z", nullptr}},
    ActionKeys{"win.redo", {"<Control><Shift>z", nullptr}},
    ActionKeys{"win.cut", {"<Control>x", nullptr}},
    ActionKeys{"win.copy", {"<Control>c", nullptr}},
    ActionKeys{"win.paste", {"<Control>v", nullptr}},
    ActionKeys{"win.select-all", {"<Control>a", nullptr}},
    ActionKeys{"win.fullscreen", {"F11", nullptr}},
};

void add_actions(Shell& shell) {
  const GActionEntry app_entries[] = {
      {"quit", action_quit, nullptr, nullptr, nullptr, {}},
      {"about", action_about, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(shell.app), app_entries,
                                  G_N_ELEMENTS(app_entries), &shell);
  const GActionEntry window_entries[] = {
      {"close", action_close, nullptr, nullptr, nullptr, {}},
      {"undo", action_edit<kUndo>, nullptr, nullptr, nullptr, {}},
      {"redo", action_edit<kRedo>, nullptr, nullptr, nullptr, {}},
      {"cut", action_edit<kCut>, nullptr, nullptr, nullptr, {}},
      {"copy", action_edit<kCopy>, nullptr, nullptr, nullptr, {}},
      {"paste", action_edit<kPaste>, nullptr, nullptr, nullptr, {}},
      {"select-all", action_edit<kSelectAll>, nullptr, nullptr, nullptr, {}},
      {"fullscreen", action_fullscreen, nullptr, nullptr, nullptr, {}},
      {"minimize", action_minimize, nullptr, nullptr, nullptr, {}},
      {"maximize", action_maximize, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(shell.window), window_entries,
                                  G_N_ELEMENTS(window_entries), &shell);
  for (const auto& keys : kAccels) {
    gtk_application_set_accels_for_action(shell.app, keys.action, keys.accels.data());
  }
}

GRef<GMenuModel> build_menu(const Shell& shell) {
  auto section = [](std::initializer_list<std::pair<const char*, const char*>> items) {
    GMenu* menu = g_menu_new();
    for (const auto& [label, action] : items) g_menu_append(menu, label, action);
    return GRef<GMenu>::adopt(menu);
  };
  auto submenu = [](GMenu* parent, const char* label,
                    std::initializer_list<GRef<GMenu>> sections) {
    auto menu = GRef<GMenu>::adopt(g_menu_new());
    for (const auto& s : sections) g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(s.get()));
    g_menu_append_submenu(parent, label, G_MENU_MODEL(menu.get()));
  };

  auto root = GRef<GMenu>::adopt(g_menu_new());
  const std::string about = "About " + std::string(shell.context.config.product_name);
  auto top = section({{about.c_str(), "app.about"}});
  g_menu_append_section(root.get(), nullptr, G_MENU_MODEL(top.get()));

  auto groups = GRef<GMenu>::adopt(g_menu_new());
  submenu(groups.get(), "_File", {section({{"_Close Window", "win.close"}})});
  submenu(groups.get(), "_Edit",
          {section({{"_Undo", "win.undo"}, {"_Redo", "win.redo"}}),
           section({{"Cu_t", "win.cut"},
                    {"_Copy", "win.copy"},
                    {"_Paste", "win.paste"},
                    {"Select _All", "win.select-all"}})});
  submenu(groups.get(), "_View", {section({{"Toggle _Full Screen", "win.fullscreen"}})});
  submenu(groups.get(), "_Window",
          {section({{"_Minimize", "win.minimize"}, {"_Maximize", "win.maximize"}}),
           section({{"_Close Window", "win.close"}})});
  g_menu_append_section(root.get(), nullptr, G_MENU_MODEL(groups.get()));

  auto end = section({{"_Quit", "app.quit"}});
  g_menu_append_section(root.get(), nullptr, G_MENU_MODEL(end.get()));
  return GRef<GMenuModel>::adopt(G_MENU_MODEL(root.release()));
}

// ---- the window icon -----------------------------------------------------------

// The configuration's 32 by 32 RGBA icon as a texture, or null if it has no icon.
GRef<GdkTexture> icon_texture(const AppConfig& config) {
  constexpr int kSide = 32;
  const auto& rgba = config.window_icon_rgba;
  if (rgba.size() != static_cast<std::size_t>(kSide * kSide * 4)) return {};
  // Static configuration data outlives the texture, so no copy is needed.
  linux_shell::UniqueGBytes pixels(g_bytes_new_static(rgba.data(), rgba.size()));
  return GRef<GdkTexture>::adopt(
      gdk_memory_texture_new(kSide, kSide, GDK_MEMORY_R8G8B8A8, pixels.get(), kSide * 4));
}

// GTK 4 takes window icons from the icon theme by name; the raw pixels of the
// configuration go straight to the toplevel surface once it exists.
void set_window_icon(GtkWidget* widget, gpointer data) {
  auto texture = icon_texture(shell_of(data).context.config);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!texture || surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  GList icons{texture.get(), nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &icons);
}

// ---- a dead web process --------------------------------------------------------

void reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                        gpointer data) {
  Shell& shell = shell_of(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // asked for, never a crash
  const char* what =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  if (shell.crashes.on_unasked_death(CrashPolicy::Clock::now()) == CrashResponse::give_up) {
    g_printerr("the web view's process %s again within seconds of each reload; giving up\n", what);
    shell.exit_status = kFailureExitStatus;
    quit(shell);
    return;
  }
  g_printerr("the web view's process %s; loading the page again\n", what);
  webkit_web_view_load_uri(view, shell.first_page.c_str());
}

// ---- signals ------------------------------------------------------------------

// SIGTERM (a session ending, kill, a service manager) and SIGINT (Ctrl+C in a
// terminal) end the program as Quit does, with status 0, instead of killing
// it by the default action. GLib's source runs the callback from the main
// loop, outside the signal handler, so the quit is an ordinary call; the
// watches are removed before `shell`, which they point to, is gone.
gboolean quit_on_signal(gpointer data) {
  quit(shell_of(data));
  return G_SOURCE_CONTINUE;
}

class SignalWatches {
 public:
  SignalWatches(Shell& shell, std::initializer_list<int> signals) {
    for (const int signal : signals)
      ids_.push_back(g_unix_signal_add(signal, quit_on_signal, &shell));
  }
  SignalWatches(const SignalWatches&) = delete;
  SignalWatches& operator=(const SignalWatches&) = delete;
  ~SignalWatches() {
    for (const guint id : ids_) g_source_remove(id);
  }

 private:
  std::vector<guint> ids_;
};

// ---- start-up ------------------------------------------------------------------

WebKitWebView* create_web_view(Shell& shell) {
  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  linux_shell::apply_webkit_workarounds(settings.get(), gdk_display_get_default());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                            "web-context", webkit_web_context_get_default(),
                                            nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), &shell);
  g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(reload_after_crash), &shell);
  linux_shell::probe_web_view(view);
  return view;
}

void on_activate(GApplication*, gpointer data) {
  Shell& shell = shell_of(data);
  if (shell.window != nullptr) {
    gtk_window_present(shell.window);
    return;
  }
  const WindowConfig& config = shell.context.config.window;
  const std::string title(config.title);

  shell.window = GTK_WINDOW(gtk_application_window_new(shell.app));
  gtk_widget_set_name(GTK_WIDGET(shell.window), std::string(config.label).c_str());
  gtk_window_set_title(shell.window, title.c_str());
  gtk_window_set_default_size(shell.window, config.inner_width, config.inner_height);
  gtk_window_set_decorated(shell.window, config.decorations);
  gtk_window_set_icon_name(shell.window, std::string(shell.context.config.identifier).c_str());
  g_signal_connect_after(shell.window, "realize", G_CALLBACK(set_window_icon), &shell);

  // The menu lives in the title bar, which GTK hides in full screen.
  // On Wayland GTK 4.8.3 warns at every start that it is "Trying to snapshot
  // GtkHeaderBar ... without a current allocation": that is GTK's own, for a
  // window with a title bar that is full screen from its first frame. A bare
  // GTK window with a header bar, made full screen before it is presented,
  // warns the same under sway; without the header bar, or presented before
  // full screen, it does not, and under X11 and XWayland neither warns.
  GtkWidget* header = gtk_header_bar_new();
  GtkWidget* menu_button = gtk_menu_button_new();
  gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menu_button), "open-menu-symbolic");
  gtk_widget_set_tooltip_text(menu_button, "Menu");
  gtk_menu_button_set_primary(GTK_MENU_BUTTON(menu_button), TRUE);  // F10 opens it
  auto menu = build_menu(shell);
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menu_button), menu.get());
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header), menu_button);
  gtk_window_set_titlebar(shell.window, header);

  gtk_window_set_child(shell.window, GTK_WIDGET(shell.web_view));
  add_actions(shell);

  shell.click_guard.install(shell.window);
  remove_fullscreen_frame(shell.window);
  g_signal_connect(shell.window, "notify::fullscreened", G_CALLBACK(on_fullscreened), &shell);
  const bool shown_first = config.fullscreen && on_wayland(shell.window);
  if (config.fullscreen && !shown_first) {
#ifdef GDK_WINDOWING_X11
    g_signal_connect_after(shell.window, "realize", G_CALLBACK(onto_pointer_monitor), nullptr);
#endif
    enter_fullscreen(shell);
  } else {
    apply_fullscreen_state(shell);
  }
  if (shown_first) gtk_widget_set_opacity(GTK_WIDGET(shell.window), kAllButTransparent);

  gtk_window_present(shell.window);
  if (shown_first) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(shell.window));
    g_signal_connect(clock, "after-paint", G_CALLBACK(fullscreen_once_presented), &shell);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  }
  if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(shell.web_view));
}

}  // namespace

int run_shell(const AppContext& context) {
  // The web process inherits these: WebKit's media player may then fetch the
  // app's scheme, through the source element of the bundled plugin. Plugins
  // the user put on the path stay visible (a system without an H.264 decoder
  // may have one there). setenv races with any thread that reads the
  // environment, so this comes first: the start-up thread has ended, and
  // GTK, GLib and Mesa have started none yet.
  const std::filesystem::path program = linux_shell::program_path();
  const std::string plugin_path = linux_shell::with_plugin_folder(
      linux_shell::plugin_folder_for(program).native(), g_getenv("GST_PLUGIN_PATH"));
  const std::string protocols = linux_shell::with_allowed_protocol(
      g_getenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS"), context.config.scheme);
  g_setenv("GST_PLUGIN_PATH", plugin_path.c_str(), TRUE);
  g_setenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", protocols.c_str(), TRUE);
  linux_shell::choose_renderer_before_gtk();

  if (!gtk_init_check()) throw ShellError("cannot open a display");

  Shell shell{context, first_page_url(context.config)};
  auto app = GRef<GtkApplication>::adopt(
      gtk_application_new(std::string(context.config.identifier).c_str(),
                          G_APPLICATION_NON_UNIQUE));
  if (!app) throw ShellError("the application could not be created");
  shell.app = app.get();
  register_scheme(shell);
  // Starting the web process and loading the page take longer than all that
  // the shell does before its window shows: the application's registration
  // on the session bus and its start-up, the window with its title bar and
  // menu. The view is made and starts loading first, so that those run
  // while the web process starts; the window takes the view in activate.
  // WebKit names its folders on disk after the program's name, which
  // g_application_run would only set later.
  if (const std::string name = program.filename().string();
      g_get_prgname() == nullptr && !name.empty())
    g_set_prgname(name.c_str());
  auto view =
      GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(create_web_view(shell))));
  shell.web_view = view.get();
  webkit_web_view_load_uri(shell.web_view, shell.first_page.c_str());
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &shell);
  const SignalWatches signals(shell, {SIGTERM, SIGINT});

  // The command line is never looked at: GTK gets no arguments to parse.
  const int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
  return status != 0 ? status : shell.exit_status;
}

}  // namespace orvane
