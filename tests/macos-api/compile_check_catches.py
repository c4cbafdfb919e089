"""The macOS shell's compile check fails when it should: each case copies
host/macos/shell.mm with one fault put in (an unguarded use of an API newer
than macOS 11, an API used where the SDK may not declare it, a full-screen
presentation AppKit refuses, a delegate method of the wrong type, a
misspelled message send) and compiles the copy with the check's own
command, which must then fail with the fault's diagnostic. The unchanged
shell must compile first, or a failing copy would prove nothing.

Usage: compile_check_catches.py TARGET SDK SOURCE -- COMPILER ARGS...
TARGET names the check's target ("linux", "x86_64" or "arm64"), SDK the
macOS SDK its declarations stand in for ("15.2"); the source file is
appended to the compiler's arguments."""
import os
import re
import subprocess
import sys
import tempfile

target, sdk_name, source = sys.argv[1], sys.argv[2], sys.argv[3]
assert sys.argv[4] == "--", "usage: compile_check_catches.py TARGET SDK SOURCE -- COMPILER ARGS..."
command = sys.argv[5:]
sdk = tuple(int(part) for part in sdk_name.split("."))

APPLE = {"x86_64", "arm64"}
EVERY = APPLE | {"linux"}


def any_sdk(_):
    return True


def sdk_before_15_2(version):
    return version < (15, 2)


def sdk_from_15_2(version):
    return version >= (15, 2)


# (what, text of the shell, its replacement, the diagnostic expected,
#  the targets whose check must catch it, the SDKs with which it must).
# Availability attributes mean something only for an Apple target: the
# Linux-target check lets the first three through, which is why the shell is
# compiled for both Apple targets too. An SDK that lacks an interface does
# not declare it: only a check with such an SDK sees a use the preprocessor
# should have left out.
WRITING_TOOLS_GUARD = "defined(__MAC_15_2) && __MAC_OS_X_VERSION_MAX_ALLOWED >= __MAC_15_2"
WRITING_TOOLS_NOT_DECLARED = r"property 'automaticallyInsertsWritingToolsItems' not found"
CASES = [
    ("an API of macOS 13.3 used without @available",
     "if (@available(macOS 13.3, *)) _webView.inspectable = NO;",
     "_webView.inspectable = NO;",
     r"'setInspectable:' is only available on macOS 13\.3 or newer", APPLE, any_sdk),
    ("an API of macOS 14 used without @available",
     "if (@available(macOS 14.0, *)) {",
     "if (true) {",
     r"'activate' is only available on macOS 14\.0 or newer", APPLE, any_sdk),
    ("an API of macOS 15.2 used without @available",
     "if (@available(macOS 15.2, *)) menu.automaticallyInsertsWritingToolsItems = NO;",
     "menu.automaticallyInsertsWritingToolsItems = NO;",
     r"'setAutomaticallyInsertsWritingToolsItems:' is only available on macOS 15\.2 or newer",
     APPLE, sdk_from_15_2),
    # The macos-14 image's default Xcode 15.4 has the macOS 14.5 SDK, which
    # does not declare the Writing Tools switch: "property not found".
    ("an API of the macOS 15.2 SDK used without the SDK guard",
     f"#if {WRITING_TOOLS_GUARD}\n",
     "#if 1\n",
     WRITING_TOOLS_NOT_DECLARED, EVERY, sdk_before_15_2),
    ("an SDK guard that an older SDK passes (its undefined __MAC_15_2 reads as 0)",
     WRITING_TOOLS_GUARD,
     "__MAC_OS_X_VERSION_MAX_ALLOWED >= __MAC_15_2",
     WRITING_TOOLS_NOT_DECLARED, EVERY, sdk_before_15_2),
    # AppKit raises an exception at run time for presentation options that
    # break its rules; the shell's own check of them must stop the build.
    ("a full-screen presentation AppKit refuses (the menu bar hidden, the Dock not)",
     "NSApplicationPresentationFullScreen | NSApplicationPresentationHideDock |",
     "NSApplicationPresentationFullScreen | NSApplicationPresentationAutoHideDock |",
     r"a full screen AppKit would refuse", EVERY, any_sdk),
    # A delegate method of the wrong type is still called by AppKit, which
    # reads its answer as the protocol's type.
    ("a delegate method whose return type is not its protocol's",
     "- (NSApplicationPresentationOptions)window:(NSWindow*)window",
     "- (BOOL)window:(NSWindow*)window",
     r"conflicting return type in implementation of 'window:willUseFullScreenPresentationOptions:'",
     EVERY, any_sdk),
    ("a misspelled message send",
     "[_window makeKeyAndOrderFront:nil];",
     "[_window makeKeyAndOrderFrnt:nil];",
     r"selector 'makeKeyAndOrderFrnt:'|'-makeKeyAndOrderFrnt:' not found", EVERY, any_sdk),
    ("an unknown class",
     "[[OrvaneWindow alloc]",
     "[[OrvaneWindw alloc]",
     r"OrvaneWindw", EVERY, any_sdk),
]


def compile_file(path):
    run = subprocess.run(command + [path], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


with open(source, encoding="utf-8") as f:
    shell = f.read()

status, output = compile_file(source)
checked = f"{target} with the macOS {sdk_name} SDK"
if status != 0:
    sys.exit(f"the unchanged shell does not compile for {checked}:\n{output}")

failures = []
with tempfile.TemporaryDirectory() as folder:
    # Beside the shell's own folder on the include path, a copy finds the
    # shell's quoted includes as the original does.
    copy = os.path.join(folder, "shell_macos.mm")
    for what, text, replacement, diagnostic, targets, sdks in CASES:
        count = shell.count(text)
        if count != 1:
            failures.append(f"{what}: the shell holds {count} copies of {text!r}; update this case")
            continue
        with open(copy, "w", encoding="utf-8") as f:
            f.write(shell.replace(text, replacement))
        status, output = compile_file(copy)
        caught = status != 0 and re.search(diagnostic, output) is not None
        print(f"{'caught' if caught else 'not caught'}: {what}")
        if target in targets and sdks(sdk) and not caught:
            failures.append(f"{what}: not caught for {checked}\n{output}")

if failures:
    sys.exit("\n".join(failures))
