// Cocoa for the compile check of host/shell_macos.mm: Foundation and AppKit,
// as the framework's umbrella header brings them in.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
