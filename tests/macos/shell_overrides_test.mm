// The macOS shell's classes, looked at through the Objective-C runtime. An
// override or a delegate method with a misspelled name (acceptFirstMouse:
// for acceptsFirstMouse:) compiles, and AppKit or WebKit then never call it;
// only the runtime on a Mac can tell.
#import <Cocoa/Cocoa.h>
#import <WebKit/WebKit.h>
#include <objc/runtime.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

Class shell_class(const char* name) {
  return NSClassFromString([NSString stringWithUTF8String:name]);
}

// The names of the instance methods `cls` itself implements, without the
// ones the compiler adds (.cxx_construct, .cxx_destruct).
std::vector<std::string> own_methods(Class cls) {
  unsigned int count = 0;
  std::unique_ptr<Method, decltype(&std::free)> methods(class_copyMethodList(cls, &count),
                                                        &std::free);
  std::vector<std::string> names;
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = sel_getName(method_getName(methods.get()[i]));
    if (name[0] != '.') names.emplace_back(name);
  }
  return names;
}

// Whether `protocol` or a protocol it incorporates names `selector`, required or optional.
bool protocol_names(Protocol* protocol, SEL selector) {
  for (const BOOL required : {YES, NO}) {
    if (protocol_getMethodDescription(protocol, selector, required, YES).name != nullptr)
      return true;
  }
  unsigned int count = 0;
  std::unique_ptr<Protocol * __unsafe_unretained, decltype(&std::free)> incorporated(
      protocol_copyProtocolList(protocol, &count), &std::free);
  for (unsigned int i = 0; i < count; ++i) {
    if (protocol_names(incorporated.get()[i], selector)) return true;
  }
  return false;
}

bool adopted_protocols_name(Class cls, SEL selector) {
  unsigned int count = 0;
  std::unique_ptr<Protocol * __unsafe_unretained, decltype(&std::free)> protocols(
      class_copyProtocolList(cls, &count), &std::free);
  for (unsigned int i = 0; i < count; ++i) {
    if (protocol_names(protocols.get()[i], selector)) return true;
  }
  return false;
}

// The overrides the shell means to make. Each must replace a method its
// superclass has: a misspelled one here or in the shell fails either way.
struct Override {
  const char* cls;
  const char* selector;
};
constexpr Override kOverrides[] = {
    {"OrvaneWebView", "acceptsFirstMouse:"},
    {"OrvaneWebView", "willOpenMenu:withEvent:"},
    {"OrvaneWindow", "toggleFullScreen:"},
    {"OrvaneWindow", "noResponderFor:"},
    {"OrvaneWindow", "doCommandBySelector:"},
};

// The key bindings' commands the shell's subclasses answer. AppKit sends one
// to the first responder in the chain that implements it, whether or not
// the superclass does, so each must be a command of the standard key
// bindings (NSStandardKeyBindingResponding) under its exact name.
constexpr Override kKeyBindingCommands[] = {
    {"OrvaneWindow", "cancelOperation:"},
};

bool is_key_binding_command(const char* selector) {
  return protocol_names(@protocol(NSStandardKeyBindingResponding), sel_registerName(selector));
}

TEST(ShellOverrides, EachReplacesItsSuperclassMethod) {
  for (const Override& expected : kOverrides) {
    SCOPED_TRACE(std::string(expected.cls) + " " + expected.selector);
    Class cls = shell_class(expected.cls);
    ASSERT_NE(cls, nil);
    Class superclass = class_getSuperclass(cls);
    const SEL selector = sel_registerName(expected.selector);
    EXPECT_TRUE([superclass instancesRespondToSelector:selector]);
    EXPECT_NE(method_getImplementation(class_getInstanceMethod(cls, selector)),
              method_getImplementation(class_getInstanceMethod(superclass, selector)));
  }
}

TEST(ShellOverrides, EachKeyBindingCommandIsAStandardOne) {
  for (const Override& expected : kKeyBindingCommands) {
    SCOPED_TRACE(std::string(expected.cls) + " " + expected.selector);
    Class cls = shell_class(expected.cls);
    ASSERT_NE(cls, nil);
    EXPECT_TRUE(is_key_binding_command(expected.selector));
    EXPECT_TRUE([cls instancesRespondToSelector:sel_registerName(expected.selector)]);
  }
}

// Every method of the shell's subclasses of AppKit and WebKit classes is an
// override or a standard key binding's command, whether the tables above
// list it or not.
TEST(ShellOverrides, SubclassesDefineNothingTheirSuperclassLacks) {
  for (const char* name : {"OrvaneWebView", "OrvaneWindow"}) {
    Class cls = shell_class(name);
    ASSERT_NE(cls, nil) << name;
    for (const std::string& method : own_methods(cls)) {
      EXPECT_TRUE(
          [class_getSuperclass(cls) instancesRespondToSelector:sel_registerName(method.c_str())] ||
          is_key_binding_command(method.c_str()))
          << name << " defines " << method << ", which " << class_getName(class_getSuperclass(cls))
          << " does not have and no standard key binding names";
    }
  }
}

// Every method of the delegates and the scheme handler is one their
// protocols name, or one of their own that the shell calls itself.
TEST(ShellOverrides, DelegateMethodsAreTheirProtocolsMethods) {
  const std::set<std::string> shells_own = {
      "initWithContext:",
      "exitStatus",
      "enterFullScreenAgain",
      "placeWindow",
      "initWithHandler:",
      "isRunning:",
      "orderFrontStandardAboutPanel:",  // the About item's action, sent to the delegate
  };
  for (const char* name : {"OrvaneAppDelegate", "OrvaneSchemeHandler"}) {
    Class cls = shell_class(name);
    ASSERT_NE(cls, nil) << name;
    for (const std::string& method : own_methods(cls)) {
      if (shells_own.count(method) != 0) continue;
      EXPECT_TRUE(adopted_protocols_name(cls, sel_registerName(method.c_str())))
          << name << " defines " << method << ", which none of its protocols names";
    }
  }
}

}  // namespace
