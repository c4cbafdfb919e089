// The macOS desktop shell: Cocoa for the application, its menu, the window
// and the event loop, WKWebView for the page, and the app's URL scheme
// answered from the request handler. WebKit loads video through the scheme
// too and asks for it in byte ranges, which are answered as such.
#import <Cocoa/Cocoa.h>
#import <CoreGraphics/CoreGraphics.h>
#import <WebKit/WebKit.h>
#include <Availability.h>
#include <dispatch/dispatch.h>
#include <signal.h>

#include <string>
#include <string_view>

#include "crash_policy.h"
#include "request_handler.h"
#include "shell.h"

#if !__has_feature(objc_arc)
#error "the macOS shell is built with automatic reference counting (-fobjc-arc)"
#endif

// Undo and Redo go up the responder chain to the window, which hands them to
// the web view's undo manager. AppKit implements both without declaring them,
// so they are named here for the Edit menu.
@protocol OrvaneUndoActions
- (void)undo:(nullable id)sender;
- (void)redo:(nullable id)sender;
@end

namespace {

NSString* _Nullable ns_string(std::string_view text) {
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding];
}

std::string string_of(NSString* _Nullable text) {
  const char* utf8 = text.UTF8String;
  return utf8 == nullptr ? std::string() : std::string(utf8);
}

// Escape on its own (Caps Lock aside), as the event being dispatched.
constexpr unsigned short kEscapeKeyCode = 53;  // kVK_Escape, HIToolbox's Events.h

bool is_plain_escape(NSEvent* _Nullable event) {
  if (event == nil || event.type != NSEventTypeKeyDown || event.keyCode != kEscapeKeyCode)
    return false;
  const NSEventModifierFlags modifiers = event.modifierFlags &
                                         NSEventModifierFlagDeviceIndependentFlagsMask &
                                         ~NSEventModifierFlagCapsLock;
  return modifiers == 0;
}

bool keeps_escape(NSWindow* window) {
  return (window.styleMask & NSWindowStyleMaskFullScreen) != 0 &&
         is_plain_escape([NSApp currentEvent]);
}

}  // namespace

namespace orvane {

// NSApplicationPresentationOptions' rules for a combination: the automatic
// and the full hiding of the Dock exclude each other, and so do those of
// the menu bar; hiding the menu bar needs the Dock hidden; hiding it
// automatically needs the Dock hidden either way; the options that disable
// process switching, Force Quit, session termination or the menu bar's
// transparency need the Dock hidden either way; the toolbar's automatic
// hiding needs full screen and the menu bar's automatic hiding. AppKit
// raises an exception for a combination that breaks one.
constexpr bool valid_presentation(NSApplicationPresentationOptions options) {
  const auto has = [options](NSApplicationPresentationOptions option) {
    return (options & option) != 0;
  };
  const bool dock_hidden =
      has(NSApplicationPresentationHideDock) || has(NSApplicationPresentationAutoHideDock);
  if (has(NSApplicationPresentationHideDock) && has(NSApplicationPresentationAutoHideDock))
    return false;
  if (has(NSApplicationPresentationHideMenuBar) && has(NSApplicationPresentationAutoHideMenuBar))
    return false;
  if (has(NSApplicationPresentationHideMenuBar) && !has(NSApplicationPresentationHideDock))
    return false;
  if (has(NSApplicationPresentationAutoHideMenuBar) && !dock_hidden) return false;
  const NSApplicationPresentationOptions need_dock_hidden =
      NSApplicationPresentationDisableProcessSwitching | NSApplicationPresentationDisableForceQuit |
      NSApplicationPresentationDisableSessionTermination |
      NSApplicationPresentationDisableMenuBarTransparency;
  if ((options & need_dock_hidden) != 0 && !dock_hidden) return false;
  if (has(NSApplicationPresentationAutoHideToolbar) &&
      !(has(NSApplicationPresentationFullScreen) && has(NSApplicationPresentationAutoHideMenuBar)))
    return false;
  return true;
}

// The window's full screen: AppKit's proposal, with the menu bar and the
// Dock hidden for good instead of shown at the screen's edges. The automatic
// hiding it proposes goes, since each excludes the full hiding, and the
// toolbar's with it, which needs the menu bar's.
inline constexpr NSApplicationPresentationOptions kWholeScreen =
    NSApplicationPresentationFullScreen | NSApplicationPresentationHideDock |
    NSApplicationPresentationHideMenuBar;
inline constexpr NSApplicationPresentationOptions kReplacedByWholeScreen =
    NSApplicationPresentationAutoHideDock | NSApplicationPresentationAutoHideMenuBar |
    NSApplicationPresentationAutoHideToolbar;
static_assert(valid_presentation(kWholeScreen), "a full screen AppKit would refuse");

constexpr NSApplicationPresentationOptions full_screen_presentation(
    NSApplicationPresentationOptions proposed) {
  return (proposed & ~kReplacedByWholeScreen) | kWholeScreen;
}
static_assert(valid_presentation(full_screen_presentation(
                  NSApplicationPresentationFullScreen | NSApplicationPresentationAutoHideDock |
                  NSApplicationPresentationAutoHideMenuBar |
                  NSApplicationPresentationAutoHideToolbar)),
              "AppKit's usual proposal must become a full screen it accepts");

}  // namespace orvane

// ---- the custom scheme ---------------------------------------------------------

// Answers each request at once from the request handler, byte ranges included.
// A task that WebKit has stopped must be sent nothing more.
@interface OrvaneSchemeHandler : NSObject <WKURLSchemeHandler>
- (instancetype)initWithHandler:(const orvane::RequestHandler*)handler;
@end

@implementation OrvaneSchemeHandler {
  const orvane::RequestHandler* _handler;
  NSMutableSet<id<WKURLSchemeTask>>* _running;  // started and not yet stopped or finished
}

- (instancetype)initWithHandler:(const orvane::RequestHandler*)handler {
  if ((self = [super init])) {
    _handler = handler;
    _running = [NSMutableSet set];
  }
  return self;
}

- (BOOL)isRunning:(id<WKURLSchemeTask>)task {
  return [_running containsObject:task];
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  (void)webView;
  [_running addObject:task];
  NSURLRequest* request = task.request;
  NSURL* url = request.URL;
  NSHTTPURLResponse* response = nil;
  NSData* body = nil;
  try {
    const orvane::Response answer = _handler->handle_ranged(
        string_of(url.absoluteString), string_of([request valueForHTTPHeaderField:@"Range"]));
    NSMutableDictionary<NSString*, NSString*>* fields = [NSMutableDictionary dictionary];
    for (const auto& [name, value] : answer.headers) {
      NSString* key = ns_string(name);
      NSString* text = ns_string(value);
      if (key != nil && text != nil) [fields setObject:text forKey:key];
    }
    if (url != nil) {
      response = [[NSHTTPURLResponse alloc] initWithURL:url
                                             statusCode:answer.status
                                            HTTPVersion:@"HTTP/1.1"
                                           headerFields:fields];
    }
    body = [NSData dataWithBytes:answer.body.data() length:answer.body.size()];
  } catch (...) {
    response = nil;  // nothing may unwind into WebKit: answered below as a failed load
  }

  if (response == nil) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorResourceUnavailable
                                           userInfo:nil]];
  } else {
    [task didReceiveResponse:response];
    if ([self isRunning:task]) [task didReceiveData:body];
    if ([self isRunning:task]) [task didFinish];
  }
  [_running removeObject:task];
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
  (void)webView;
  [_running removeObject:task];
}

@end

// ---- the window and its web view -----------------------------------------------

// A first click while another application is active only activates the
// window. The page keeps its context menu from opening; the menu WebKit
// builds is emptied here as well, so that none shows even where the page's
// handler does not run. AppKit calls willOpenMenu:withEvent: just before a
// view's contextual menu opens (NSView); WebKit prepares its menu in its
// own override first. AppKit has been reported to add its Services items
// only after this call returns (termio-sh/termio#202), and those act on a
// selection, which the page never has.
@interface OrvaneWebView : WKWebView
@end

@implementation OrvaneWebView

- (BOOL)acceptsFirstMouse:(NSEvent*)event {
  (void)event;
  return NO;
}

- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
  [super willOpenMenu:menu withEvent:event];
  [menu removeAllItems];
}

@end

// Full screen needs a resizable window, so the window is resizable exactly
// while it is in full screen or on its way there; outside it keeps its size.
@interface OrvaneWindow : NSWindow
@end

@implementation OrvaneWindow

- (void)toggleFullScreen:(nullable id)sender {
  if ((self.styleMask & NSWindowStyleMaskFullScreen) == 0)
    self.styleMask |= NSWindowStyleMaskResizable;
  [super toggleFullScreen:sender];
}

// The page has every key first. An Escape it leaves alone comes back up the
// responder chain as the key binding cancelOperation: (interpretKeyEvents:),
// which NSResponder's doCommandBySelector: hands on until a responder
// implements it, and AppKit's full screen takes as "leave full screen" (as
// reported of Safari's: rdar://26947348). In full screen the
// window keeps a plain Escape, whichever of the two reaches it; the View
// menu's item, Control-Command-F and the title bar's button still leave.
// Outside full screen, and for any other cancel (Command-period), the
// command goes on as it did. NSWindow is not documented to implement
// cancelOperation: itself, so it is passed on only where it does.
- (void)doCommandBySelector:(SEL)selector {
  if (selector == @selector(cancelOperation:) && keeps_escape(self)) return;
  [super doCommandBySelector:selector];
}

- (void)cancelOperation:(nullable id)sender {
  if (keeps_escape(self)) return;
  if ([NSWindow instancesRespondToSelector:@selector(cancelOperation:)])
    [super cancelOperation:sender];
}

// The page answers the digit keys without preventDefault, so WKWebView hands
// each key event on up the responder chain, where it finds no responder and
// NSResponder's noResponderFor: beeps for keyDown: (a beep on every keystroke,
// as other WKWebView shells have reported). A key that reaches the window has
// had its turn in the page.
- (void)noResponderFor:(SEL)eventSelector {
  if (eventSelector == @selector(keyDown:)) return;
  [super noResponderFor:eventSelector];
}

@end

// ---- the application -----------------------------------------------------------

@interface OrvaneAppDelegate
    : NSObject <NSApplicationDelegate, NSWindowDelegate, WKNavigationDelegate, WKUIDelegate>
- (nullable instancetype)initWithContext:(const orvane::AppContext*)context;
// What run_shell returns once the event loop has stopped.
@property(readonly) int exitStatus;
@end

// Where the full screen asked for at launch stands.
enum class LaunchFullScreen { waiting_for_activation, asked, asked_again, settled };

@implementation OrvaneAppDelegate {
  const orvane::AppContext* _context;
  OrvaneSchemeHandler* _schemeHandler;
  OrvaneWebView* _webView;
  OrvaneWindow* _window;
  NSURL* _firstPage;
  LaunchFullScreen _launchFullScreen;
  orvane::CrashPolicy _crashes;
}

- (nullable instancetype)initWithContext:(const orvane::AppContext*)context {
  if (!(self = [super init])) return nil;
  _context = context;
  const orvane::WindowConfig& window = context->config.window;

  // The page gets the app's scheme and nothing else: no script message
  // handlers, no inspector, no magnification.
  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  _schemeHandler = [[OrvaneSchemeHandler alloc] initWithHandler:&context->handler];
  NSString* scheme = ns_string(context->config.scheme);
  if (configuration == nil || _schemeHandler == nil || scheme == nil) return nil;
  [configuration setURLSchemeHandler:_schemeHandler forURLScheme:scheme];
  // The videos play in the window only: no AirPlay button or route for them.
  configuration.allowsAirPlayForMediaPlayback = NO;
  const NSRect frame = NSMakeRect(0, 0, window.inner_width, window.inner_height);
  _webView = [[OrvaneWebView alloc] initWithFrame:frame configuration:configuration];
  if (_webView == nil) return nil;
  _webView.allowsMagnification = NO;
  // A firm click (Force Touch) would open Look Up, a data detector's card or
  // a link's preview over the page. All three are the one immediate-action
  // gesture, which WebKit takes off the view when this is off
  // (WebViewImpl::setAllowsLinkPreview).
  _webView.allowsLinkPreview = NO;
  if (@available(macOS 13.3, *)) _webView.inspectable = NO;
  _webView.navigationDelegate = self;
  _webView.UIDelegate = self;
  return self;
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  const orvane::WindowConfig& config = _context->config.window;
  NSWindowStyleMask style =
      NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
  if (config.resizable) style |= NSWindowStyleMaskResizable;
  // On the screen the user is working on (NSScreen's mainScreen: the one with
  // the keyboard focus), which need not be the one with the menu bar.
  _window = [[OrvaneWindow alloc]
      initWithContentRect:NSMakeRect(0, 0, config.inner_width, config.inner_height)
                styleMask:style
                  backing:NSBackingStoreBuffered
                    defer:NO
                   screen:NSScreen.mainScreen];
  _window.releasedWhenClosed = NO;  // the delegate owns it
  if (NSString* title = ns_string(config.title)) _window.title = title;
  _window.hasShadow = YES;
  _window.collectionBehavior = NSWindowCollectionBehaviorFullScreenPrimary;
  _window.contentView = _webView;
  _window.delegate = self;
  [self placeWindow];

  NSString* first_page = ns_string(orvane::first_page_url(_context->config));
  _firstPage = first_page == nil ? nil : [NSURL URLWithString:first_page];
  if (_firstPage != nil) [_webView loadRequest:[NSURLRequest requestWithURL:_firstPage]];

  [_window makeKeyAndOrderFront:nil];
  if (config.focus) [_window makeFirstResponder:_webView];
  _launchFullScreen =
      config.fullscreen ? LaunchFullScreen::waiting_for_activation : LaunchFullScreen::settled;
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
  if (NSApp.active)
    [self applicationDidBecomeActive:notification];  // active before the window existed
}

// Full screen on the screen the window opened on, once the application is
// active: activation is only a request (NSApplication's activate), and a
// toggle made before it has been seen to do nothing, above all from a
// full-screen Terminal. Later activations leave the user's choice alone.
- (void)applicationDidBecomeActive:(NSNotification*)notification {
  (void)notification;
  if (_window == nil || _launchFullScreen != LaunchFullScreen::waiting_for_activation) return;
  _launchFullScreen = LaunchFullScreen::asked;
  [_window toggleFullScreen:nil];
}

// AppKit's own placement of a new window, the cascade NSWindowController
// uses (cascadeTopLeftFromPoint:), begun at the top left of the screen's
// visible frame: the whole window below the menu bar and clear of the Dock,
// constrained to the visible screen. A content rectangle at (0, 0) alone is
// the screen's bottom left corner, partly under the Dock. Not centred.
- (void)placeWindow {
  NSScreen* screen = _window.screen;
  if (screen == nil) screen = NSScreen.mainScreen;
  if (screen == nil) return;
  const NSRect visible = screen.visibleFrame;
  [_window cascadeTopLeftFromPoint:NSMakePoint(NSMinX(visible), NSMaxY(visible))];
}

- (void)enterFullScreenAgain {
  if ((_window.styleMask & NSWindowStyleMaskFullScreen) == 0) [_window toggleFullScreen:nil];
}

- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  (void)sender;
  return YES;
}

// The program restores no state, and says so for macOS 12 and later, which
// otherwise warn at every launch that secure coding is off for restorable
// state. A delegate method is only looked up, never linked: older systems
// simply do not ask.
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
  (void)app;
  return YES;
}

// The About item: the product name and its version.
- (void)orderFrontStandardAboutPanel:(nullable id)sender {
  (void)sender;
  NSMutableDictionary<NSAboutPanelOptionKey, id>* options = [NSMutableDictionary dictionary];
  NSString* name = ns_string(_context->config.product_name);
  NSString* version = ns_string(_context->config.version);
  if (name != nil) [options setObject:name forKey:NSAboutPanelOptionApplicationName];
  if (version != nil) [options setObject:version forKey:NSAboutPanelOptionApplicationVersion];
  // The build number would repeat the version in parentheses.
  [options setObject:@"" forKey:NSAboutPanelOptionVersion];
  [NSApp orderFrontStandardAboutPanelWithOptions:options];
}

// The title bar's button and window tiling enter full screen without
// toggleFullScreen:, and a window that is not resizable then gets a Space of
// its own but keeps its size; so the window becomes resizable here too.
- (void)windowWillEnterFullScreen:(NSNotification*)notification {
  (void)notification;
  _window.styleMask |= NSWindowStyleMaskResizable;
}

// The page takes the whole screen: AppKit's full screen would otherwise
// bring back the menu bar (and the window's title bar with it) when the
// pointer reaches the top edge, over the page's own top band, and the Dock
// at the bottom edge, over its navigation bar. The menu stays the main menu,
// which NSApplication offers each Command key (performKeyEquivalent:)
// whether the bar shows or not; the macOS workflow presses one in full
// screen.
- (NSApplicationPresentationOptions)window:(NSWindow*)window
      willUseFullScreenPresentationOptions:(NSApplicationPresentationOptions)proposedOptions {
  (void)window;
  return orvane::full_screen_presentation(proposedOptions);
}

- (void)windowDidEnterFullScreen:(NSNotification*)notification {
  (void)notification;
  _launchFullScreen = LaunchFullScreen::settled;
}

// Leaving full screen shows the configured inner size, not resizable by
// dragging, placed again: setContentSize: keeps the bottom left corner where
// it was, and the Dock or the screen may have changed meanwhile.
- (void)windowDidExitFullScreen:(NSNotification*)notification {
  (void)notification;
  const orvane::WindowConfig& config = _context->config.window;
  if (!config.resizable) _window.styleMask &= ~NSWindowStyleMaskResizable;
  [_window setContentSize:NSMakeSize(config.inner_width, config.inner_height)];
  [self placeWindow];
}

// A transition can fail while another animation or gesture is under way
// (NSWindowDelegate). The launch's request is made once more, from a later
// pass of the run loop: a toggle made inside the window's own full-screen
// notification has been seen to be dropped.
- (void)windowDidFailToEnterFullScreen:(NSWindow*)window {
  if (!_context->config.window.resizable) window.styleMask &= ~NSWindowStyleMaskResizable;
  if (_launchFullScreen != LaunchFullScreen::asked) return;
  _launchFullScreen = LaunchFullScreen::asked_again;
  [self performSelector:@selector(enterFullScreenAgain) withObject:nil afterDelay:0];
}

// Only the app's own pages load in the window; other navigations and new
// windows are refused.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  const bool own_page =
      navigationAction.targetFrame != nil &&
      orvane::inside_origin(string_of(navigationAction.request.URL.absoluteString),
                            _context->config.origin);
  decisionHandler(own_page ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

// The same rule as on Linux: the page loads again after its process died,
// and the program ends with the failure status when it keeps dying soon after
// each load. The shell never ends the process itself, so every death is
// unasked. The loop is stopped from outside an event, so an event is posted
// for it to notice (NSApplication's stop:).
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  if (_crashes.on_unasked_death(orvane::CrashPolicy::Clock::now()) ==
      orvane::CrashResponse::give_up) {
    NSLog(@"the web view's process ended again within seconds of each reload; giving up");
    _exitStatus = orvane::kFailureExitStatus;
    [NSApp stop:nil];
    NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                       location:NSMakePoint(0, 0)
                                  modifierFlags:0
                                      timestamp:0
                                   windowNumber:0
                                        context:nil
                                        subtype:0
                                          data1:0
                                          data2:0];
    if (wake != nil) [NSApp postEvent:wake atStart:YES];
    return;
  }
  NSLog(@"the web view's process ended; loading the page again");
  if (_firstPage != nil) [webView loadRequest:[NSURLRequest requestWithURL:_firstPage]];
}

- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
  (void)webView;
  (void)configuration;
  (void)navigationAction;
  (void)windowFeatures;
  return nil;
}

@end

// ---- the menu ------------------------------------------------------------------

namespace {

// A standard item; `key` with the Command key unless `modifiers` say otherwise.
NSMenuItem* menu_item(NSString* title, SEL action, NSString* key,
                      NSEventModifierFlags modifiers = NSEventModifierFlagCommand) {
  NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
  if (key.length > 0) item.keyEquivalentModifierMask = modifiers;
  return item;
}

// macOS 15.2 adds Writing Tools to an Edit menu unless the menu says not to.
// The switch is declared from the macOS 15.2 SDK (Xcode 16.2) on, and
// @available only guards the call at run time: built with an older SDK the
// program cannot switch the items off and shows them on 15.2 and later. An
// SDK defines __MAC_15_2 only from 15.2 on, and an undefined name reads as 0
// in #if, so the guard asks for it first.
void leave_out_writing_tools([[maybe_unused]] NSMenu* menu) {
#if defined(__MAC_15_2) && __MAC_OS_X_VERSION_MAX_ALLOWED >= __MAC_15_2
  if (@available(macOS 15.2, *)) menu.automaticallyInsertsWritingToolsItems = NO;
#endif
}

// Adds a submenu titled `title` holding `items` to `bar`.
NSMenu* add_submenu(NSMenu* bar, NSString* title, NSArray<NSMenuItem*>* items) {
  NSMenu* menu = [[NSMenu alloc] initWithTitle:title];
  for (NSMenuItem* item in items) [menu addItem:item];
  NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:title action:nil keyEquivalent:@""];
  holder.submenu = menu;
  [bar addItem:holder];
  return menu;
}

// The standard application menu. Every shortcut takes the Command key: the
// page needs the bare digits for itself.
NSMenu* main_menu(NSString* name, id about_target) {
  NSMenu* bar = [[NSMenu alloc] initWithTitle:@""];
  NSMenuItem* about = menu_item([@"About " stringByAppendingString:name],
                                @selector(orderFrontStandardAboutPanel:), @"");
  about.target = about_target;
  NSMenuItem* services = menu_item(@"Services", nil, @"");
  services.submenu = [[NSMenu alloc] initWithTitle:@"Services"];
  add_submenu(bar, name, @[
    about, [NSMenuItem separatorItem], services, [NSMenuItem separatorItem],
    menu_item([@"Hide " stringByAppendingString:name], @selector(hide:), @"h"),
    menu_item(@"Hide Others", @selector(hideOtherApplications:), @"h",
              NSEventModifierFlagOption | NSEventModifierFlagCommand),
    [NSMenuItem separatorItem],
    menu_item([@"Quit " stringByAppendingString:name], @selector(terminate:), @"q")
  ]);
  NSApp.servicesMenu = services.submenu;

  add_submenu(bar, @"File", @[ menu_item(@"Close Window", @selector(performClose:), @"w") ]);
  NSMenu* edit = add_submenu(bar, @"Edit", @[
    menu_item(@"Undo", @selector(undo:), @"z"),
    menu_item(@"Redo", @selector(redo:), @"z",
              NSEventModifierFlagShift | NSEventModifierFlagCommand),
    [NSMenuItem separatorItem], menu_item(@"Cut", @selector(cut:), @"x"),
    menu_item(@"Copy", @selector(copy:), @"c"), menu_item(@"Paste", @selector(paste:), @"v"),
    menu_item(@"Select All", @selector(selectAll:), @"a")
  ]);
  leave_out_writing_tools(edit);
  // AppKit retitles this item "Exit Full Screen" while the window is in full screen.
  add_submenu(bar, @"View",
              @[ menu_item(@"Enter Full Screen", @selector(toggleFullScreen:), @"f",
                           NSEventModifierFlagControl | NSEventModifierFlagCommand) ]);
  NSApp.windowsMenu = add_submenu(bar, @"Window", @[
    menu_item(@"Minimize", @selector(performMiniaturize:), @"m"),
    menu_item(@"Zoom", @selector(performZoom:), @""), [NSMenuItem separatorItem],
    menu_item(@"Close Window", @selector(performClose:), @"w")
  ]);
  NSApp.helpMenu = add_submenu(bar, @"Help", @[]);
  return bar;
}

// Whether the process runs inside a login's window server session. Outside
// one (an ssh login, a launch daemon) CGSessionCopyCurrentDictionary returns
// NULL and NSApplication has no window server to connect to; the program
// then answers with its own failure status, as the Linux shell does for a
// missing display.
bool in_window_server_session() {
  struct Owned {
    CFDictionaryRef session = CGSessionCopyCurrentDictionary();
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
      if (session != nullptr) CFRelease(session);
    }
  } owned;
  return owned.session != nullptr;
}

// SIGTERM (logging out, kill, a service manager) and SIGINT (Ctrl+C in a
// terminal) end the program as Quit does: NSApplication's terminate:, whose
// exit status is 0. A dispatch source only watches for the signal and leaves
// its delivery alone, so the signal is ignored first or its default action
// would end the process before the source is served; the handler runs on the
// main queue, which the event loop serves, not inside a signal handler.
dispatch_source_t quit_on_signal(int signal_number) {
  signal(signal_number, SIG_IGN);
  dispatch_source_t source =
      dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, static_cast<uintptr_t>(signal_number), 0,
                             dispatch_get_main_queue());
  if (source == nil) return nil;
  dispatch_source_set_event_handler(source, ^{
    [NSApp terminate:nil];
  });
  dispatch_activate(source);
  return source;
}

}  // namespace

namespace orvane {

int run_shell(const AppContext& context) {
  // Checked before NSApplication is touched, as the Linux shell checks for a
  // display before GTK is.
  if (!in_window_server_session())
    throw ShellError("cannot reach the window server: not in a graphical login session");
  const char* failure = nullptr;
  int exit_status = 0;
  @autoreleasepool {
    NSApplication* app = [NSApplication sharedApplication];
    OrvaneAppDelegate* delegate =
        app == nil ? nil : [[OrvaneAppDelegate alloc] initWithContext:&context];
    NSString* name = ns_string(context.config.product_name);
    if (app == nil) {
      failure = "the application could not be created";
    } else if (delegate == nil || name == nil) {
      failure = "the web view could not be created";
    } else {
      // The menus hold exactly the standard items: AppKit adds window tabs'
      // items to View and Window unless automatic tabbing is off, and
      // "Start Dictation" and "Emoji & Symbols" to Edit unless these keys
      // say not to. The registration domain is volatile: nothing is written.
      NSWindow.allowsAutomaticWindowTabbing = NO;
      [[NSUserDefaults standardUserDefaults] registerDefaults:@{
        @"NSDisabledDictationMenuItem" : @YES,
        @"NSDisabledCharacterPaletteMenuItem" : @YES
      }];
      [app setActivationPolicy:NSApplicationActivationPolicyRegular];
      app.delegate = delegate;  // held weakly: `delegate` keeps it for the whole loop
      app.mainMenu = main_menu(name, delegate);
      // Held for the whole loop (precise lifetime: ARC may otherwise release
      // a local after its last use), as a released source stops watching.
      __attribute__((objc_precise_lifetime)) dispatch_source_t on_term = quit_on_signal(SIGTERM);
      __attribute__((objc_precise_lifetime)) dispatch_source_t on_int = quit_on_signal(SIGINT);
      // Quit and closing the last window end the process in here, with status 0.
      [app run];
      exit_status = delegate.exitStatus;
      app.delegate = nil;
    }
  }
  if (failure != nullptr) throw ShellError(failure);
  return exit_status;
}

}  // namespace orvane
