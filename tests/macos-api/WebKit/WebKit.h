// The WebKit declarations that host/macos/shell.mm uses, for its compile
// check on Linux. Written from Apple's documentation,
// developer.apple.com/documentation/webkit; see Foundation/Foundation.h and,
// for the SDK an interface needs, Availability.h.
#pragma once

#import <AppKit/AppKit.h>

NS_ASSUME_NONNULL_BEGIN

@class WKWebView;

@interface WKNavigation : NSObject
@end

@interface WKFrameInfo : NSObject <NSCopying>
@end

@interface WKWindowFeatures : NSObject
@end

@interface WKNavigationAction : NSObject
@property(nullable, readonly, copy) WKFrameInfo* targetFrame;
@property(readonly, copy) NSURLRequest* request;
@end

ORVANE_ENUM(NSInteger, WKNavigationActionPolicy){
    WKNavigationActionPolicyCancel = 0,
    WKNavigationActionPolicyAllow = 1,
};

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView
    __attribute__((availability(macos, introduced = 10.11)));
@end

@interface WKWebViewConfiguration : NSObject <NSCopying>
@property BOOL allowsAirPlayForMediaPlayback
    __attribute__((availability(macos, introduced = 10.11)));
@end

@protocol WKUIDelegate <NSObject>
@optional
- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
@end

__attribute__((availability(macos, introduced = 10.13)))
@protocol WKURLSchemeTask<NSObject>
@property(readonly, copy) NSURLRequest* request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

__attribute__((availability(macos, introduced = 10.13)))
@protocol WKURLSchemeHandler<NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
@end

@interface WKWebViewConfiguration ()
- (void)setURLSchemeHandler:(nullable id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme
    __attribute__((availability(macos, introduced = 10.13)));
@end

@interface WKWebView : NSView
- (instancetype)initWithFrame:(CGRect)frame configuration:(WKWebViewConfiguration*)configuration;
@property(nullable, weak) id<WKNavigationDelegate> navigationDelegate;
@property(nullable, weak) id<WKUIDelegate> UIDelegate;
@property BOOL allowsMagnification;
// Force Touch previews of links and detected data, and Look Up.
@property BOOL allowsLinkPreview __attribute__((availability(macos, introduced = 10.11)));
#if ORVANE_MACOS_SDK >= 130300
@property(getter=isInspectable) BOOL inspectable
    __attribute__((availability(macos, introduced=13.3)));
#endif
- (nullable WKNavigation*)loadRequest:(NSURLRequest*)request;
@end

NS_ASSUME_NONNULL_END
