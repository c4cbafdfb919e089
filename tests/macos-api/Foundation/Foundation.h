// The Foundation declarations that host/macos/shell.mm uses, for its compile
// check on Linux (clang -fsyntax-only). Written from Apple's documentation,
// developer.apple.com/documentation/foundation; nothing is copied from an
// SDK. Only what the shell uses is declared, so a misspelled or unknown
// selector, class or constant, or an argument of the wrong type, fails the
// check. Sizes and values are those of 64-bit macOS.
#pragma once

#include <Availability.h>
#include <stddef.h>

// ---- basic types -----------------------------------------------------------------

// The Objective-C runtime's own (objc/objc.h). BOOL is C's bool on arm64
// and signed char on x86-64, as the compiler says for the target; YES and
// NO are the compiler's own literals, which @YES boxes.
#define nil nullptr
#if __OBJC_BOOL_IS_BOOL
typedef bool BOOL;
#else
typedef signed char BOOL;
#endif
#define YES __objc_yes
#define NO __objc_no
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double CGFloat;

#define NS_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NS_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")

// An Objective-C enumeration with a fixed underlying type (NS_ENUM); a set of
// flags (NS_OPTIONS) is the integer type itself, so that flags combine.
#define ORVANE_ENUM(type, name) \
  enum name : type;             \
  typedef enum name name;       \
  enum name : type
#define ORVANE_OPTIONS(type, name) \
  typedef type name;               \
  enum : type

// Geometry: CGPoint, CGSize, CGRect and their AppKit names; NSMakeRect,
// NSMakePoint, NSMakeSize, NSMinX and NSMaxY (NSGeometry).
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
  CGFloat width;
  CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef struct CGRect CGRect;
typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;

static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  return NSRect{{x, y}, {w, h}};
}
static inline NSPoint NSMakePoint(CGFloat x, CGFloat y) {
  return NSPoint{x, y};
}
static inline NSSize NSMakeSize(CGFloat w, CGFloat h) {
  return NSSize{w, h};
}
static inline CGFloat NSMinX(NSRect rect) {
  return rect.origin.x;
}
static inline CGFloat NSMaxY(NSRect rect) {
  return rect.origin.y + rect.size.height;
}

NS_ASSUME_NONNULL_BEGIN

@class NSString;

// ---- NSObject --------------------------------------------------------------------

@protocol NSObject
- (BOOL)isEqual:(nullable id)object;
@property(readonly) NSUInteger hash;
@end

typedef double NSTimeInterval;

__attribute__((objc_root_class))
@interface NSObject<NSObject>
+ (instancetype)alloc;
- (instancetype)init;
+ (BOOL)instancesRespondToSelector:(SEL)aSelector;
// NSRunLoop's NSDelayedPerforming: on the current thread, in the default mode.
- (void)performSelector:(SEL)aSelector
             withObject:(nullable id)anArgument
             afterDelay:(NSTimeInterval)delay;
@end

@protocol NSCopying
@end

// Fast enumeration (for ... in).
typedef struct {
  unsigned long state;
  id __unsafe_unretained _Nullable* _Nullable itemsPtr;
  unsigned long* _Nullable mutationsPtr;
  unsigned long extra[5];
} NSFastEnumerationState;

@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id __unsafe_unretained _Nullable[_Nonnull])buffer
                                    count:(NSUInteger)len;
@end

// ---- strings, data, collections ----------------------------------------------------

typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };

@interface NSString : NSObject <NSCopying>
@property(readonly) NSUInteger length;
@property(nullable, readonly) const char* UTF8String __attribute__((objc_returns_inner_pointer));
- (nullable instancetype)initWithBytes:(const void*)bytes
                                length:(NSUInteger)len
                              encoding:(NSStringEncoding)encoding;
- (NSString*)stringByAppendingString:(NSString*)aString;
@end

@interface NSData : NSObject
+ (instancetype)dataWithBytes:(nullable const void*)bytes length:(NSUInteger)length;
@end

@interface NSArray<__covariant ObjectType> : NSObject <NSFastEnumeration>
+ (instancetype)arrayWithObjects:(const ObjectType _Nonnull[_Nonnull])objects count:(NSUInteger)cnt;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject
+ (instancetype)dictionary;
// What a dictionary literal @{...} is made with.
+ (instancetype)dictionaryWithObjects:(const ObjectType _Nonnull[_Nonnull])objects
                              forKeys:(const KeyType<NSCopying> _Nonnull[_Nonnull])keys
                                count:(NSUInteger)cnt;
@end

// What @YES and @NO are made with.
@interface NSNumber : NSObject <NSCopying>
+ (NSNumber*)numberWithBool:(BOOL)value;
@end

@interface NSMutableDictionary<KeyType, ObjectType> : NSDictionary <KeyType, ObjectType>
- (void)setObject:(ObjectType)anObject forKey:(KeyType<NSCopying>)aKey;
@end

@interface NSSet<__covariant ObjectType> : NSObject <NSFastEnumeration>
+ (instancetype)set;
- (BOOL)containsObject:(ObjectType)anObject;
@end

@interface NSMutableSet<ObjectType> : NSSet <ObjectType>
- (void)addObject:(ObjectType)object;
- (void)removeObject:(ObjectType)object;
@end

// Writes to standard error and the system log.
void NSLog(NSString* format, ...) __attribute__((format(__NSString__, 1, 2)));

// ---- user defaults -----------------------------------------------------------------

@interface NSUserDefaults : NSObject
@property(class, readonly, strong) NSUserDefaults* standardUserDefaults;
// Into the registration domain, which is volatile: nothing is written.
- (void)registerDefaults:(NSDictionary<NSString*, id>*)registrationDictionary;
@end

// ---- notifications, errors -------------------------------------------------------

@interface NSNotification : NSObject
@end

typedef NSString* NSErrorDomain;
typedef NSString* NSErrorUserInfoKey;

@interface NSError : NSObject
+ (instancetype)errorWithDomain:(NSErrorDomain)domain
                           code:(NSInteger)code
                       userInfo:(nullable NSDictionary<NSErrorUserInfoKey, id>*)dict;
@end

extern NSErrorDomain const NSURLErrorDomain;
enum : NSInteger { NSURLErrorResourceUnavailable = -1008 };

// ---- URL loading -----------------------------------------------------------------

@interface NSURL : NSObject <NSCopying>
+ (nullable instancetype)URLWithString:(NSString*)URLString;
@property(nullable, readonly, copy) NSString* absoluteString;
@end

@interface NSURLRequest : NSObject <NSCopying>
+ (instancetype)requestWithURL:(NSURL*)URL;
@property(nullable, readonly, copy) NSURL* URL;
- (nullable NSString*)valueForHTTPHeaderField:(NSString*)field;
@end

@interface NSURLResponse : NSObject <NSCopying>
@end

@interface NSHTTPURLResponse : NSURLResponse
- (nullable instancetype)initWithURL:(NSURL*)url
                          statusCode:(NSInteger)statusCode
                         HTTPVersion:(nullable NSString*)HTTPVersion
                        headerFields:(nullable NSDictionary<NSString*, NSString*>*)headerFields;
@end

NS_ASSUME_NONNULL_END
