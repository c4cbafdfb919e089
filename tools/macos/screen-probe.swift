// What the macOS workflow's launch check does to the screen and reads from
// it, in points of the main display (global display coordinates: the origin
// at its top left corner).
//
//   screen-probe pointer X Y
//     Moves the pointer to (X, Y) as a hand would: warps it 40 points away,
//     then posts mouse moves that come up to it. A warp alone generates no
//     event (CGWarpMouseCursorPosition), so neither the menu bar nor the Dock
//     would try to appear: without permission to post events this fails
//     (exit 1) instead of moving the pointer silently. Prints where the
//     pointer then is.
//   screen-probe can-post
//     Prints whether this process may post keyboard and mouse events
//     (CGPreflightPostEventAccess: the permission TCC grants the process
//     responsible for this one) and exits 0 if it may, 1 if not.
//   screen-probe press escape|control-command-f
//     Posts Escape, or Control-Command-F (the View menu's full-screen
//     shortcut), to the frontmost application; exit 1 without permission.
//   screen-probe strip PNG top|bottom POINTS MIN_PERCENT COLOUR...
//     Reads the screenshot PNG of the main display and counts the pixels of
//     its top or bottom POINTS points that lie within 6 of one of the colours
//     (#rrggbb, sRGB: the screenshot is converted from the display's colour
//     profile). Prints the share and the commonest other colours; exits 1
//     when the share is below MIN_PERCENT.
import CoreGraphics
import Foundation
import ImageIO

func fail(_ message: String, status: Int32 = 2) -> Never {
  FileHandle.standardError.write("screen-probe: \(message)\n".data(using: .utf8)!)
  exit(status)
}

let usage = """
  usage: screen-probe pointer X Y | can-post | press escape|control-command-f |
         screen-probe strip PNG top|bottom POINTS MIN_PERCENT COLOUR...
  """

let noPermission = """
  this process may not post events (CGPreflightPostEventAccess is false for \
  the process responsible for it)
  """

func pointerLocation() -> CGPoint {
  CGEvent(source: nil)?.location ?? CGPoint(x: -1, y: -1)
}

// `distance` points short of `target`: below it at the top edge, above it elsewhere.
func approach(_ target: CGPoint, from distance: Double) -> CGPoint {
  CGPoint(x: target.x, y: target.y == 0 ? distance : target.y - distance)
}

func movePointer(to target: CGPoint) {
  guard CGPreflightPostEventAccess() else { fail(noPermission, status: 1) }
  guard CGWarpMouseCursorPosition(approach(target, from: 40)) == .success else {
    fail("the pointer could not be moved")
  }
  for step in stride(from: 35.0, through: 0.0, by: -5.0) {
    CGEvent(mouseEventSource: nil, mouseType: .mouseMoved,
            mouseCursorPosition: approach(target, from: step),
            mouseButton: .left)?.post(tap: .cghidEventTap)
    usleep(20_000)
  }
  usleep(100_000)
  let now = pointerLocation()
  print("pointer at \(Int(now.x.rounded())),\(Int(now.y.rounded())) (mouse moves posted)")
}

struct Key {
  let code: CGKeyCode  // a virtual key code of HIToolbox's Events.h
  let flags: CGEventFlags
  let name: String
}

let keys: [String: Key] = [
  "escape": Key(code: 0x35, flags: [], name: "Escape"),  // kVK_Escape
  "control-command-f": Key(code: 0x03, flags: [.maskCommand, .maskControl],  // kVK_ANSI_F
                           name: "Control-Command-F"),
]

func press(_ key: Key) {
  guard CGPreflightPostEventAccess() else { fail(noPermission, status: 1) }
  for down in [true, false] {
    guard let event = CGEvent(keyboardEventSource: nil, virtualKey: key.code, keyDown: down) else {
      fail("no key event")
    }
    event.flags = key.flags
    event.post(tap: .cghidEventTap)
    usleep(50_000)
  }
  print("posted \(key.name)")
}

struct RGB: Hashable {
  let r: Int, g: Int, b: Int
  var hex: String { String(format: "#%02x%02x%02x", r, g, b) }
  func near(_ other: RGB, within: Int) -> Bool {
    abs(r - other.r) <= within && abs(g - other.g) <= within && abs(b - other.b) <= within
  }
}

func parseColour(_ text: String) -> RGB {
  guard text.count == 7, text.hasPrefix("#"), let value = Int(text.dropFirst(), radix: 16) else {
    fail("not a colour: \(text)")
  }
  return RGB(r: (value >> 16) & 0xff, g: (value >> 8) & 0xff, b: value & 0xff)
}

func checkStrip(_ arguments: [String]) {
  guard arguments.count >= 5, ["top", "bottom"].contains(arguments[1]),
        let points = Double(arguments[2]), points > 0, let minimum = Double(arguments[3])
  else { fail(usage) }
  let colours = arguments[4...].map(parseColour)
  let url = URL(fileURLWithPath: arguments[0])
  guard let source = CGImageSourceCreateWithURL(url as CFURL, nil),
        let image = CGImageSourceCreateImageAtIndex(source, 0, nil)
  else { fail("cannot read \(arguments[0])") }
  let width = image.width, height = image.height
  guard let srgb = CGColorSpace(name: CGColorSpace.sRGB),
        let context = CGContext(data: nil, width: width, height: height, bitsPerComponent: 8,
                                bytesPerRow: width * 4, space: srgb,
                                bitmapInfo: CGImageAlphaInfo.premultipliedLast.rawValue)
  else { fail("no sRGB bitmap for \(width)x\(height)") }
  context.draw(image, in: CGRect(x: 0, y: 0, width: width, height: height))
  guard let data = context.data else { fail("no bitmap data") }
  let pixels = data.assumingMemoryBound(to: UInt8.self)

  // The screenshot has the display's pixels; the display's size is in points.
  let scale = Double(height) / Double(CGDisplayBounds(CGMainDisplayID()).height)
  let rows = min(height, max(1, Int((points * scale).rounded())))
  // The bitmap's first row is the image's top.
  let first = arguments[1] == "top" ? 0 : height - rows
  var matching = 0
  var others: [RGB: Int] = [:]
  for y in first..<(first + rows) {
    for x in 0..<width {
      let at = (y * width + x) * 4
      let pixel = RGB(r: Int(pixels[at]), g: Int(pixels[at + 1]), b: Int(pixels[at + 2]))
      if colours.contains(where: { pixel.near($0, within: 6) }) {
        matching += 1
      } else {
        others[pixel, default: 0] += 1
      }
    }
  }
  let total = rows * width
  let share = 100.0 * Double(matching) / Double(total)
  let commonest = others.sorted { $0.value > $1.value }.prefix(5)
    .map { "\($0.key.hex) x\($0.value)" }
  print(String(format: "%@ %.0f pt (rows %ld to %ld of %ldx%ld): %.2f%% of %ld pixels within 6 of %@",
               arguments[1] as NSString, points, first, first + rows - 1, width, height, share,
               total, colours.map(\.hex).joined(separator: " or ") as NSString) +
        (commonest.isEmpty ? "" : "; others: \(commonest.joined(separator: ", "))"))
  exit(share >= minimum ? 0 : 1)
}

let arguments = Array(CommandLine.arguments.dropFirst())
switch arguments.first ?? "" {
case "pointer":
  guard arguments.count == 3, let x = Double(arguments[1]), let y = Double(arguments[2]) else {
    fail(usage)
  }
  movePointer(to: CGPoint(x: x, y: y))
case "can-post":
  let may = CGPreflightPostEventAccess()
  print(may ? "this process may post events" : noPermission)
  exit(may ? 0 : 1)
case "press":
  guard arguments.count == 2, let key = keys[arguments[1]] else { fail(usage) }
  press(key)
case "strip":
  checkStrip(Array(arguments.dropFirst()))
default:
  fail(usage)
}
