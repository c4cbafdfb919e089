// Prints one line for each normal window (layer 0) of the process PID that
// is on screen, in points of global display coordinates (the origin at the
// main display's top left corner, y downwards):
//   WIDTHxHEIGHT at X,Y on DISPLAY_WIDTHxDISPLAY_HEIGHT visible VX,VY VWIDTHxVHEIGHT
// the window's frame (title bar included), the main display's size, and the
// visible frame of the screen holding most of the window (NSScreen's
// visibleFrame: without the menu bar and the Dock), turned from AppKit's
// coordinates (origin at the bottom left, y upwards) into the same ones. The
// window's frame is rounded outwards and the visible frame inwards, so that
// "inside" holds for the rounded numbers only if it holds for the real ones.
// Nothing is printed while the process has no window on screen. The window
// server's list needs no permission for owners and bounds.
// Usage: windows-on-screen PID
import AppKit
import CoreGraphics
import Foundation

guard CommandLine.arguments.count == 2, let pid = Int(CommandLine.arguments[1]) else {
  FileHandle.standardError.write("usage: windows-on-screen PID\n".data(using: .utf8)!)
  exit(2)
}
let display = CGDisplayBounds(CGMainDisplayID())
// AppKit's y runs upwards from the bottom of the screen with the menu bar,
// the first of NSScreen's screens, whose top is global y 0.
let menuBarScreenHeight = NSScreen.screens.first?.frame.height ?? display.height

func visibleFrame(around window: CGRect) -> CGRect? {
  var best: (area: CGFloat, frame: CGRect)?
  for screen in NSScreen.screens {
    let frame = screen.frame
    let global = CGRect(x: frame.minX, y: menuBarScreenHeight - frame.maxY,
                        width: frame.width, height: frame.height)
    let overlap = global.intersection(window)
    let area = overlap.isNull ? 0 : overlap.width * overlap.height
    if best == nil || area > best!.area {
      let visible = screen.visibleFrame
      best = (area, CGRect(x: visible.minX, y: menuBarScreenHeight - visible.maxY,
                           width: visible.width, height: visible.height))
    }
  }
  return best?.frame
}

let windows = CGWindowListCopyWindowInfo([.optionOnScreenOnly], kCGNullWindowID) as? [[String: Any]] ?? []
for window in windows {
  guard (window[kCGWindowOwnerPID as String] as? Int) == pid,
        (window[kCGWindowLayer as String] as? Int) == 0,
        let bounds = window[kCGWindowBounds as String] as? [String: Any],
        let x = bounds["X"] as? Double, let y = bounds["Y"] as? Double,
        let width = bounds["Width"] as? Double, let height = bounds["Height"] as? Double
  else { continue }
  let frame = CGRect(x: x, y: y, width: width, height: height)
  let left = Int(frame.minX.rounded(.down)), top = Int(frame.minY.rounded(.down))
  let right = Int(frame.maxX.rounded(.up)), bottom = Int(frame.maxY.rounded(.up))
  var line = "\(right - left)x\(bottom - top) at \(left),\(top)"
  line += " on \(Int(display.width))x\(Int(display.height))"
  if let visible = visibleFrame(around: frame) {
    let vLeft = Int(visible.minX.rounded(.up)), vTop = Int(visible.minY.rounded(.up))
    let vRight = Int(visible.maxX.rounded(.down)), vBottom = Int(visible.maxY.rounded(.down))
    line += " visible \(vLeft),\(vTop) \(vRight - vLeft)x\(vBottom - vTop)"
  }
  print(line)
}
