// Cocoa for the compile check of host/macos/shell.mm: Foundation and AppKit,
// as the framework's umbrella header brings them in.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
