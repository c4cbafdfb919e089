// Prints one line for each normal window (layer 0) of the process PID that
// is on screen: "WIDTHxHEIGHT on DISPLAY_WIDTHxDISPLAY_HEIGHT", in points,
// beside the main display's size. Nothing is printed while it has none.
// The window server's list needs no permission for owners and bounds.
// Usage: swift tools/macos/windows-on-screen.swift PID
import CoreGraphics
import Foundation

guard CommandLine.arguments.count == 2, let pid = Int(CommandLine.arguments[1]) else {
  FileHandle.standardError.write("usage: windows-on-screen.swift PID\n".data(using: .utf8)!)
  exit(2)
}
let display = CGDisplayBounds(CGMainDisplayID())
let windows = CGWindowListCopyWindowInfo([.optionOnScreenOnly], kCGNullWindowID) as? [[String: Any]] ?? []
for window in windows {
  guard (window[kCGWindowOwnerPID as String] as? Int) == pid,
        (window[kCGWindowLayer as String] as? Int) == 0,
        let bounds = window[kCGWindowBounds as String] as? [String: Any],
        let width = bounds["Width"] as? Double, let height = bounds["Height"] as? Double
  else { continue }
  print("\(Int(width))x\(Int(height)) on \(Int(display.width))x\(Int(display.height))")
}
