// The AppKit declarations that host/macos/shell.mm uses, for its compile
// check on Linux. Written from Apple's documentation,
// developer.apple.com/documentation/appkit; see Foundation/Foundation.h.
// An interface newer than macOS 11 is declared only for an SDK that has it
// (ORVANE_MACOS_SDK, see Availability.h).
#pragma once

#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

@class NSMenu, NSWindow;

// ---- events and responders -------------------------------------------------------

ORVANE_OPTIONS(NSUInteger, NSEventModifierFlags){
    NSEventModifierFlagCapsLock = 1ul << 16,
    NSEventModifierFlagShift = 1ul << 17,
    NSEventModifierFlagControl = 1ul << 18,
    NSEventModifierFlagOption = 1ul << 19,
    NSEventModifierFlagCommand = 1ul << 20,
    NSEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000ul,
};

ORVANE_ENUM(NSUInteger, NSEventType){
    NSEventTypeKeyDown = 10,
    NSEventTypeApplicationDefined = 15,
};

@class NSGraphicsContext;

@interface NSEvent : NSObject
+ (nullable NSEvent*)otherEventWithType:(NSEventType)type
                               location:(NSPoint)location
                          modifierFlags:(NSEventModifierFlags)flags
                              timestamp:(NSTimeInterval)time
                           windowNumber:(NSInteger)wNum
                                context:(nullable NSGraphicsContext*)unusedPassNil
                                subtype:(short)subtype
                                  data1:(NSInteger)d1
                                  data2:(NSInteger)d2;
@property(readonly) NSEventType type;
// The keyboard's virtual key code, whatever the layout: 53 is Escape.
@property(readonly) unsigned short keyCode;
@property(readonly) NSEventModifierFlags modifierFlags;
@end

// The standard key bindings' commands: interpretKeyEvents: turns a key into
// one (Escape into cancelOperation:), and NSResponder's doCommandBySelector:
// hands it on up the responder chain until a responder implements it.
@protocol NSStandardKeyBindingResponding <NSObject>
@optional
- (void)doCommandBySelector:(SEL)selector;
- (void)cancelOperation:(nullable id)sender;
@end

@interface NSResponder : NSObject <NSStandardKeyBindingResponding>
- (void)keyDown:(NSEvent*)event;
// Called when an event or action message finds no responder; beeps for keyDown:.
- (void)noResponderFor:(SEL)eventSelector;
@end

@interface NSView : NSResponder
- (instancetype)initWithFrame:(NSRect)frameRect;
- (BOOL)acceptsFirstMouse:(nullable NSEvent*)event;
// Called just before the view's contextual menu opens.
- (void)willOpenMenu:(NSMenu*)menu
           withEvent:(NSEvent*)event __attribute__((availability(macos, introduced = 10.11)));
@end

// The action methods of the Edit menu's Cut, Copy, Paste and Select All.
@interface NSText : NSView
- (void)cut:(nullable id)sender;
- (void)copy:(nullable id)sender;
- (void)paste:(nullable id)sender;
- (void)selectAll:(nullable id)sender;
@end

// ---- menus -----------------------------------------------------------------------

@interface NSMenuItem : NSObject
+ (NSMenuItem*)separatorItem;
- (instancetype)initWithTitle:(NSString*)string
                       action:(nullable SEL)selector
                keyEquivalent:(NSString*)charCode;
@property(nullable, strong) NSMenu* submenu;
@property NSEventModifierFlags keyEquivalentModifierMask;
@property(nullable, weak) id target;
@end

@interface NSMenu : NSObject
- (instancetype)initWithTitle:(NSString*)title;
- (void)addItem:(NSMenuItem*)newItem;
- (void)removeAllItems __attribute__((availability(macos, introduced = 10.6)));
#if ORVANE_MACOS_SDK >= 150200
@property BOOL automaticallyInsertsWritingToolsItems
    __attribute__((availability(macos, introduced = 15.2)));
#endif
@end

// ---- screens ---------------------------------------------------------------------

@interface NSScreen : NSObject
// The screen of the window with the keyboard focus.
@property(class, nullable, readonly, strong) NSScreen* mainScreen;
@property(readonly) NSRect frame;
// The frame without the menu bar and the Dock.
@property(readonly) NSRect visibleFrame;
@end

// ---- windows ---------------------------------------------------------------------

ORVANE_OPTIONS(NSUInteger, NSWindowStyleMask){
    NSWindowStyleMaskTitled = 1 << 0,         NSWindowStyleMaskClosable = 1 << 1,
    NSWindowStyleMaskMiniaturizable = 1 << 2, NSWindowStyleMaskResizable = 1 << 3,
    NSWindowStyleMaskFullScreen = 1 << 14,
};

ORVANE_OPTIONS(NSUInteger, NSWindowCollectionBehavior){
    NSWindowCollectionBehaviorFullScreenPrimary = 1 << 7,
};

// NSApplication.PresentationOptions.
ORVANE_OPTIONS(NSUInteger, NSApplicationPresentationOptions){
    NSApplicationPresentationDefault = 0,
    NSApplicationPresentationAutoHideDock = 1 << 0,
    NSApplicationPresentationHideDock = 1 << 1,
    NSApplicationPresentationAutoHideMenuBar = 1 << 2,
    NSApplicationPresentationHideMenuBar = 1 << 3,
    NSApplicationPresentationDisableAppleMenu = 1 << 4,
    NSApplicationPresentationDisableProcessSwitching = 1 << 5,
    NSApplicationPresentationDisableForceQuit = 1 << 6,
    NSApplicationPresentationDisableSessionTermination = 1 << 7,
    NSApplicationPresentationDisableHideApplication = 1 << 8,
    NSApplicationPresentationDisableMenuBarTransparency = 1 << 9,
    NSApplicationPresentationFullScreen
    __attribute__((availability(macos, introduced = 10.7))) = 1 << 10,
    NSApplicationPresentationAutoHideToolbar
    __attribute__((availability(macos, introduced = 10.7))) = 1 << 11,
};

ORVANE_ENUM(NSUInteger, NSBackingStoreType){
    NSBackingStoreBuffered = 2,
};

@protocol NSWindowDelegate <NSObject>
@optional
- (void)windowWillEnterFullScreen:(NSNotification*)notification
    __attribute__((availability(macos, introduced = 10.7)));
- (void)windowDidEnterFullScreen:(NSNotification*)notification
    __attribute__((availability(macos, introduced = 10.7)));
- (void)windowDidExitFullScreen:(NSNotification*)notification
    __attribute__((availability(macos, introduced = 10.7)));
- (void)windowDidFailToEnterFullScreen:(NSWindow*)window
    __attribute__((availability(macos, introduced = 10.7)));
- (NSApplicationPresentationOptions)window:(NSWindow*)window
      willUseFullScreenPresentationOptions:(NSApplicationPresentationOptions)proposedOptions
    __attribute__((availability(macos, introduced = 10.7)));
@end

@interface NSWindow : NSResponder
@property(class) BOOL allowsAutomaticWindowTabbing
    __attribute__((availability(macos, introduced=10.12)));
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag;
// The content rectangle's origin is relative to the screen's.
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag
                             screen:(nullable NSScreen*)screen;
// The screen holding most of the window; nil while it is off screen.
@property(nullable, readonly, strong) NSScreen* screen;
// Moves the window's top left to the point, constrained to the visible
// screen; returns the point for a next window cascaded from this one.
- (NSPoint)cascadeTopLeftFromPoint:(NSPoint)topLeftPoint;
@property(copy) NSString* title;
@property NSWindowStyleMask styleMask;
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;
@property BOOL hasShadow;
@property NSWindowCollectionBehavior collectionBehavior;
@property(nullable, strong) __kindof NSView* contentView;
@property(nullable, weak) id<NSWindowDelegate> delegate;
- (void)setContentSize:(NSSize)size;
- (void)makeKeyAndOrderFront:(nullable id)sender;
- (BOOL)makeFirstResponder:(nullable NSResponder*)responder;
- (void)toggleFullScreen:(nullable id)sender
    __attribute__((availability(macos, introduced = 10.7)));
- (void)performClose:(nullable id)sender;
- (void)performMiniaturize:(nullable id)sender;
- (void)performZoom:(nullable id)sender;
@end

// ---- the application -------------------------------------------------------------

ORVANE_ENUM(NSInteger, NSApplicationActivationPolicy){
    NSApplicationActivationPolicyRegular = 0,
};

typedef NSString* NSAboutPanelOptionKey;
extern NSAboutPanelOptionKey const NSAboutPanelOptionApplicationName
    __attribute__((availability(macos, introduced = 10.13)));
extern NSAboutPanelOptionKey const NSAboutPanelOptionApplicationVersion
    __attribute__((availability(macos, introduced = 10.13)));
extern NSAboutPanelOptionKey const NSAboutPanelOptionVersion
    __attribute__((availability(macos, introduced = 10.13)));

@class NSApplication;

@protocol NSApplicationDelegate <NSObject>
@optional
- (void)applicationDidFinishLaunching:(NSNotification*)notification;
- (void)applicationDidBecomeActive:(NSNotification*)notification;
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender;
#if ORVANE_MACOS_SDK >= 120000
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app
    __attribute__((availability(macos, introduced = 12.0)));
#endif
@end

@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication* sharedApplication;
@property(nullable, weak) id<NSApplicationDelegate> delegate;
@property(getter=isActive, readonly) BOOL active;
// The event being dispatched, the last one taken from the queue.
@property(nullable, readonly, strong) NSEvent* currentEvent;
@property(nullable, strong) NSMenu* mainMenu;
@property(nullable, strong) NSMenu* servicesMenu;
@property(nullable, strong) NSMenu* windowsMenu;
@property(nullable, strong) NSMenu* helpMenu __attribute__((availability(macos, introduced=10.6)));
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy
    __attribute__((availability(macos, introduced = 10.6)));
- (void)activateIgnoringOtherApps:(BOOL)ignoreOtherApps
    __attribute__((availability(macos, introduced = 10.0, deprecated = 14.0)));
#if ORVANE_MACOS_SDK >= 140000
- (void)activate __attribute__((availability(macos, introduced = 14.0)));
#endif
- (void)run;
// Stops the loop once it has dispatched the event at hand.
- (void)stop:(nullable id)sender;
- (void)postEvent:(NSEvent*)event atStart:(BOOL)atStart;
- (void)terminate:(nullable id)sender;
- (void)hide:(nullable id)sender;
- (void)hideOtherApplications:(nullable id)sender;
- (void)orderFrontStandardAboutPanel:(nullable id)sender;
- (void)orderFrontStandardAboutPanelWithOptions:
    (NSDictionary<NSAboutPanelOptionKey, id>*)optionsDictionary;
@end

extern __kindof NSApplication* _Null_unspecified NSApp;

NS_ASSUME_NONNULL_END
