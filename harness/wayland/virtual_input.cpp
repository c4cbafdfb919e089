// A pointer and a keyboard for a headless Wayland seat, which has neither of
// its own: virtual devices (the wlroots protocols, which sway implements, or
// KWin's fake input, which KWin opens to any client when started with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1) driven by lines on standard input, so that a test can use them like a
// mouse and a keyboard. Both live as long as this program: a seat whose
// keyboard comes and goes (as wtype's does, one device per call) loses the
// first key after it appears, and XWayland must take a new keymap each time.
//
//   wayland-input WIDTH HEIGHT        (WAYLAND_DISPLAY as for any client)
//   move X Y | press BUTTON | release BUTTON      BUTTON: 1 left, 2 middle, 3 right
//   key NAME            NAME as xdotool writes it: "2", "k", "ctrl+q", "alt+F4", "F11"
//
// The keyboard has the US layout. Each line is sent, its round trip waited
// for, and answered on standard output with "ok TIME": the time stamp of the
// event (of a key's press), CLOCK_MONOTONIC in ms, which the compositor
// passes on to the client that gets it unchanged.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef ORVANE_FAKE_INPUT
#include "fake-input-client-protocol.h"
#endif
#include "owned.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

using orvane::wayland::Display;
using orvane::wayland::Owned;
using orvane::wayland::Registry;
using Seat = Owned<wl_seat, wl_seat_destroy>;
using PointerManager =
    Owned<zwlr_virtual_pointer_manager_v1, zwlr_virtual_pointer_manager_v1_destroy>;
using Pointer = Owned<zwlr_virtual_pointer_v1, zwlr_virtual_pointer_v1_destroy>;
using KeyboardManager =
    Owned<zwp_virtual_keyboard_manager_v1, zwp_virtual_keyboard_manager_v1_destroy>;
using Keyboard = Owned<zwp_virtual_keyboard_v1, zwp_virtual_keyboard_v1_destroy>;
using Context = Owned<xkb_context, xkb_context_unref>;
using Keymap = Owned<xkb_keymap, xkb_keymap_unref>;
using State = Owned<xkb_state, xkb_state_unref>;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

#ifdef ORVANE_FAKE_INPUT
using FakeInput = Owned<org_kde_kwin_fake_input, org_kde_kwin_fake_input_destroy>;
#endif

struct Globals {
  Seat seat;
  PointerManager pointers;
  KeyboardManager keyboards;
#ifdef ORVANE_FAKE_INPUT
  FakeInput fake;
#endif
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               [[maybe_unused]] uint32_t version) {
  auto& globals = *static_cast<Globals*>(data);
  auto bind = [&](const wl_interface& which) {
    return wl_registry_bind(registry, name, &which, 1);
  };
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat)
    globals.seat.reset(static_cast<wl_seat*>(bind(wl_seat_interface)));
  else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    globals.pointers.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
        bind(zwlr_virtual_pointer_manager_v1_interface)));
  else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    globals.keyboards.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
        bind(zwp_virtual_keyboard_manager_v1_interface)));
#ifdef ORVANE_FAKE_INPUT
  // Version 4 has absolute motion and keys.
  else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    globals.fake.reset(static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4)));
#endif
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

uint32_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// evdev's codes: BTN_LEFT, BTN_MIDDLE, BTN_RIGHT.
uint32_t evdev_button(int button) {
  switch (button) {
    case 2:
      return 0x112;
    case 3:
      return 0x111;
    default:
      return 0x110;
  }
}

// The keys that make up one named key: the modifiers' keys first, then the
// key itself; XKB key codes, which are evdev's plus 8.
class KeyNames {
 public:
  explicit KeyNames(xkb_keymap* keymap) : keymap_(keymap) {}

  std::optional<std::vector<xkb_keycode_t>> keys(const std::string& name) const {
    std::vector<xkb_keycode_t> keys;
    std::string rest = name;
    for (std::size_t plus;
         (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
      const auto modifier = code_of(modifier_key(rest.substr(0, plus)));
      if (!modifier) return std::nullopt;
      keys.push_back(modifier->code);
      rest = rest.substr(plus + 1);
    }
    const auto key = code_of(rest);
    if (!key) return std::nullopt;
    // A symbol on the second level ("plus" on the US layout) needs Shift.
    if (key->level == 1) keys.push_back(code_of("Shift_L")->code);
    keys.push_back(key->code);
    return keys;
  }

 private:
  struct Found {
    xkb_keycode_t code;
    xkb_level_index_t level;
  };

  static std::string modifier_key(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "ctrl" || lower == "control") return "Control_L";
    if (lower == "alt") return "Alt_L";
    if (lower == "shift") return "Shift_L";
    if (lower == "super") return "Super_L";
    return name;
  }

  std::optional<Found> code_of(const std::string& name) const {
    xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
      sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    for (xkb_level_index_t level = 0; level < 2; ++level) {
      for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
           code <= xkb_keymap_max_keycode(keymap_); ++code) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &syms);
        for (int i = 0; i < count; ++i)
          if (syms[i] == sym) return Found{code, level};
      }
    }
    return std::nullopt;
  }

  xkb_keymap* keymap_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const uint32_t width = static_cast<uint32_t>(std::stoul(argv[1]));
  const uint32_t height = static_cast<uint32_t>(std::stoul(argv[2]));

  Display display(wl_display_connect(nullptr));
  if (!display) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return 1;
  }
  Globals globals;
  Registry registry(wl_display_get_registry(display.get()));
  wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
  wl_display_roundtrip(display.get());
  bool fake = false;
#ifdef ORVANE_FAKE_INPUT
  fake = (!globals.pointers || !globals.keyboards) && globals.fake;
#endif
  if (!fake && (!globals.seat || !globals.pointers || !globals.keyboards)) {
    std::fprintf(stderr, "the compositor offers no seat, virtual pointers or virtual keyboards\n");
    return 1;
  }

  Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  const xkb_rule_names us{nullptr, nullptr, "us", nullptr, nullptr};
  Keymap keymap(xkb_keymap_new_from_names(context.get(), &us, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) {
    std::fprintf(stderr, "cannot make the US keymap\n");
    return 1;
  }
  const Owned<char, std::free> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
  const std::size_t size = std::strlen(text.get()) + 1;
  Fd file{memfd_create("keymap", MFD_CLOEXEC)};
  if (file.fd < 0 || write(file.fd, text.get(), size) != static_cast<ssize_t>(size)) {
    std::fprintf(stderr, "cannot hold the keymap\n");
    return 1;
  }

  Pointer pointer;
  Keyboard keyboard;
  if (fake) {
#ifdef ORVANE_FAKE_INPUT
    org_kde_kwin_fake_input_authenticate(globals.fake.get(), "orvane window tests",
                                         "the tests' pointer and keyboard");
#endif
  } else {
    pointer.reset(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers.get(),
                                                                         globals.seat.get()));
    keyboard.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        globals.keyboards.get(), globals.seat.get()));
    zwp_virtual_keyboard_v1_keymap(keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.fd,
                                   static_cast<uint32_t>(size));
  }
  wl_display_roundtrip(display.get());
  const KeyNames names(keymap.get());
  // The compositor takes the modifiers from the device's own word, not from
  // its keys: they are worked out here, as a keyboard's driver would.
  State state(xkb_state_new(keymap.get()));
  // KWin's fake keyboard types on KWin's own keymap (US by default), which
  // works out the modifiers itself.
  auto send_key = [&](xkb_keycode_t code, bool down) {
#ifdef ORVANE_FAKE_INPUT
    if (fake) {
      org_kde_kwin_fake_input_keyboard_key(
          globals.fake.get(), code - 8,
          down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
      return;
    }
#endif
    zwp_virtual_keyboard_v1_key(
        keyboard.get(), now_ms(), code - 8,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(state.get(), code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(
        keyboard.get(), xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE));
  };
  std::printf("ready\n");
  std::fflush(stdout);

  auto sync = [&] { return wl_display_roundtrip(display.get()) >= 0; };
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    const uint32_t time = now_ms();
    bool sent = true;
    if (verb == "move") {
      uint32_t x = 0;
      uint32_t y = 0;
      words >> x >> y;
      if (fake) {
#ifdef ORVANE_FAKE_INPUT
        org_kde_kwin_fake_input_pointer_motion_absolute(
            globals.fake.get(), wl_fixed_from_int(static_cast<int>(x)),
            wl_fixed_from_int(static_cast<int>(y)));
#endif
      } else {
        zwlr_virtual_pointer_v1_motion_absolute(pointer.get(), time, x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer.get());
      }
    } else if (verb == "press" || verb == "release") {
      int button = 1;
      words >> button;
      const auto state =
          verb == "press" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
      if (fake) {
#ifdef ORVANE_FAKE_INPUT
        org_kde_kwin_fake_input_button(globals.fake.get(), evdev_button(button), state);
#endif
      } else {
        zwlr_virtual_pointer_v1_button(pointer.get(), time, evdev_button(button), state);
        zwlr_virtual_pointer_v1_frame(pointer.get());
      }
    } else if (verb == "key") {
      std::string name;
      words >> name;
      const auto keys = names.keys(name);
      if (!keys) {
        std::printf("unknown key %s\n", name.c_str());
        sent = false;
      } else {
        // Each press and release in a round trip of its own, as a person's
        // come one after the other.
        for (const xkb_keycode_t code : *keys) {
          send_key(code, true);
          if (!sync()) break;
        }
        for (auto code = keys->rbegin(); code != keys->rend(); ++code) {
          send_key(*code, false);
          if (!sync()) break;
        }
      }
    } else {
      std::printf("unknown %s\n", verb.c_str());
      sent = false;
    }
    if (sent) {
      if (!sync()) {
        std::fprintf(stderr, "the Wayland connection failed\n");
        return 1;
      }
      std::printf("ok %u\n", time);
    }
    std::fflush(stdout);
  }
  return 0;
}
