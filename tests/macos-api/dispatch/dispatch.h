// The Dispatch declarations that host/macos/shell.mm uses, for its compile
// check on Linux. Written from Apple's documentation,
// developer.apple.com/documentation/dispatch; see Foundation/Foundation.h.
// In Objective-C with ARC, dispatch objects are Objective-C objects that ARC
// retains and releases (OS_OBJECT_USE_OBJC), so they are declared as such.
#pragma once

#import <Foundation/Foundation.h>
#include <stdint.h>

NS_ASSUME_NONNULL_BEGIN

@protocol OS_dispatch_object <NSObject>
@end
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
@protocol OS_dispatch_queue_serial <OS_dispatch_queue>
@end
@protocol OS_dispatch_queue_main <OS_dispatch_queue_serial>
@end
@protocol OS_dispatch_source <OS_dispatch_object>
@end

typedef NSObject<OS_dispatch_object>* dispatch_object_t;
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
typedef NSObject<OS_dispatch_queue_main>* dispatch_queue_main_t;
typedef NSObject<OS_dispatch_source>* dispatch_source_t;
typedef void (^dispatch_block_t)(void);

// The main thread's queue, which the main run loop serves.
dispatch_queue_main_t dispatch_get_main_queue(void);

typedef const struct dispatch_source_type_s* dispatch_source_type_t;
extern const struct dispatch_source_type_s _dispatch_source_type_signal;
// Watches a Unix signal: the handle is the signal number, the mask 0.
#define DISPATCH_SOURCE_TYPE_SIGNAL (&_dispatch_source_type_signal)

// A new source, inactive until activated; NULL when it cannot be made.
dispatch_source_t _Nullable dispatch_source_create(dispatch_source_type_t type, uintptr_t handle,
                                                   uintptr_t mask,
                                                   dispatch_queue_t _Nullable queue);
void dispatch_source_set_event_handler(dispatch_source_t source,
                                       dispatch_block_t _Nullable handler);
void dispatch_activate(dispatch_object_t object)
    __attribute__((availability(macos, introduced = 10.12)));

NS_ASSUME_NONNULL_END
