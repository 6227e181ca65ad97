/*
 * Turns SDL key presses and releases into the bytes a PC keyboard would send. A table built at
 * compile time pairs SDL positions with PC keys; presses and releases look their key up there and
 * append its code to the caller's buffer. The caller's HeldKeys ties the calls together: a press
 * sets the key's flag, and a release sends a code only if it finds that flag set. Letting go of
 * everything at once runs the same release path for each flag still set.
 */
#include "sdl_keyboard.h"

#include "pc_scan_codes.h"

namespace {

// A key position of SDL and the key of the PC keyboard at that position.
struct KeyPosition {
  SDL_Scancode key;
  // Points into the shared PcScanKeys table, so the codes themselves are kept in one place.
  const PcScanKey* scan;
};

// The key of pc_scan_codes.h by its KeyboardEvent.code name; a name not there stops the build.
consteval const PcScanKey* Key(const char* code) {
  int index = PcFindScanKeyIndex(code);
  // Reaching a throw while a constant is being evaluated is a compile error, so this can never be
  // thrown at run time.
  if (index < 0) throw "no such key in pc_scan_codes.h";
  return PcScanKeys + index;
}

// The positions of the 101/102/104-key PC keyboard. SDL's key beside Enter on ISO
// keyboards (NONUSHASH) is the PC's Backslash key.
constexpr KeyPosition KeyPositions[] = {
    {SDL_SCANCODE_ESCAPE, Key("Escape")},
    {SDL_SCANCODE_1, Key("Digit1")},
    {SDL_SCANCODE_2, Key("Digit2")},
    {SDL_SCANCODE_3, Key("Digit3")},
    {SDL_SCANCODE_4, Key("Digit4")},
    {SDL_SCANCODE_5, Key("Digit5")},
    {SDL_SCANCODE_6, Key("Digit6")},
    {SDL_SCANCODE_7, Key("Digit7")},
    {SDL_SCANCODE_8, Key("Digit8")},
    {SDL_SCANCODE_9, Key("Digit9")},
    {SDL_SCANCODE_0, Key("Digit0")},
    {SDL_SCANCODE_MINUS, Key("Minus")},
    {SDL_SCANCODE_EQUALS, Key("Equal")},
    {SDL_SCANCODE_BACKSPACE, Key("Backspace")},
    {SDL_SCANCODE_TAB, Key("Tab")},
    {SDL_SCANCODE_Q, Key("KeyQ")},
    {SDL_SCANCODE_W, Key("KeyW")},
    {SDL_SCANCODE_E, Key("KeyE")},
    {SDL_SCANCODE_R, Key("KeyR")},
    {SDL_SCANCODE_T, Key("KeyT")},
    {SDL_SCANCODE_Y, Key("KeyY")},
    {SDL_SCANCODE_U, Key("KeyU")},
    {SDL_SCANCODE_I, Key("KeyI")},
    {SDL_SCANCODE_O, Key("KeyO")},
    {SDL_SCANCODE_P, Key("KeyP")},
    {SDL_SCANCODE_LEFTBRACKET, Key("BracketLeft")},
    {SDL_SCANCODE_RIGHTBRACKET, Key("BracketRight")},
    {SDL_SCANCODE_RETURN, Key("Enter")},
    {SDL_SCANCODE_LCTRL, Key("ControlLeft")},
    {SDL_SCANCODE_A, Key("KeyA")},
    {SDL_SCANCODE_S, Key("KeyS")},
    {SDL_SCANCODE_D, Key("KeyD")},
    {SDL_SCANCODE_F, Key("KeyF")},
    {SDL_SCANCODE_G, Key("KeyG")},
    {SDL_SCANCODE_H, Key("KeyH")},
    {SDL_SCANCODE_J, Key("KeyJ")},
    {SDL_SCANCODE_K, Key("KeyK")},
    {SDL_SCANCODE_L, Key("KeyL")},
    {SDL_SCANCODE_SEMICOLON, Key("Semicolon")},
    {SDL_SCANCODE_APOSTROPHE, Key("Quote")},
    {SDL_SCANCODE_GRAVE, Key("Backquote")},
    {SDL_SCANCODE_LSHIFT, Key("ShiftLeft")},
    {SDL_SCANCODE_BACKSLASH, Key("Backslash")},
    {SDL_SCANCODE_NONUSHASH, Key("Backslash")},
    {SDL_SCANCODE_Z, Key("KeyZ")},
    {SDL_SCANCODE_X, Key("KeyX")},
    {SDL_SCANCODE_C, Key("KeyC")},
    {SDL_SCANCODE_V, Key("KeyV")},
    {SDL_SCANCODE_B, Key("KeyB")},
    {SDL_SCANCODE_N, Key("KeyN")},
    {SDL_SCANCODE_M, Key("KeyM")},
    {SDL_SCANCODE_COMMA, Key("Comma")},
    {SDL_SCANCODE_PERIOD, Key("Period")},
    {SDL_SCANCODE_SLASH, Key("Slash")},
    {SDL_SCANCODE_RSHIFT, Key("ShiftRight")},
    {SDL_SCANCODE_KP_MULTIPLY, Key("NumpadMultiply")},
    {SDL_SCANCODE_LALT, Key("AltLeft")},
    {SDL_SCANCODE_SPACE, Key("Space")},
    {SDL_SCANCODE_CAPSLOCK, Key("CapsLock")},
    {SDL_SCANCODE_F1, Key("F1")},
    {SDL_SCANCODE_F2, Key("F2")},
    {SDL_SCANCODE_F3, Key("F3")},
    {SDL_SCANCODE_F4, Key("F4")},
    {SDL_SCANCODE_F5, Key("F5")},
    {SDL_SCANCODE_F6, Key("F6")},
    {SDL_SCANCODE_F7, Key("F7")},
    {SDL_SCANCODE_F8, Key("F8")},
    {SDL_SCANCODE_F9, Key("F9")},
    {SDL_SCANCODE_F10, Key("F10")},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key("NumLock")},
    {SDL_SCANCODE_SCROLLLOCK, Key("ScrollLock")},
    {SDL_SCANCODE_KP_7, Key("Numpad7")},
    {SDL_SCANCODE_KP_8, Key("Numpad8")},
    {SDL_SCANCODE_KP_9, Key("Numpad9")},
    {SDL_SCANCODE_KP_MINUS, Key("NumpadSubtract")},
    {SDL_SCANCODE_KP_4, Key("Numpad4")},
    {SDL_SCANCODE_KP_5, Key("Numpad5")},
    {SDL_SCANCODE_KP_6, Key("Numpad6")},
    {SDL_SCANCODE_KP_PLUS, Key("NumpadAdd")},
    {SDL_SCANCODE_KP_1, Key("Numpad1")},
    {SDL_SCANCODE_KP_2, Key("Numpad2")},
    {SDL_SCANCODE_KP_3, Key("Numpad3")},
    {SDL_SCANCODE_KP_0, Key("Numpad0")},
    {SDL_SCANCODE_KP_PERIOD, Key("NumpadDecimal")},
    {SDL_SCANCODE_NONUSBACKSLASH, Key("IntlBackslash")},
    {SDL_SCANCODE_F11, Key("F11")},
    {SDL_SCANCODE_F12, Key("F12")},
    // The grey keys.
    {SDL_SCANCODE_KP_ENTER, Key("NumpadEnter")},
    {SDL_SCANCODE_RCTRL, Key("ControlRight")},
    {SDL_SCANCODE_KP_DIVIDE, Key("NumpadDivide")},
    {SDL_SCANCODE_RALT, Key("AltRight")},
    {SDL_SCANCODE_HOME, Key("Home")},
    {SDL_SCANCODE_UP, Key("ArrowUp")},
    {SDL_SCANCODE_PAGEUP, Key("PageUp")},
    {SDL_SCANCODE_LEFT, Key("ArrowLeft")},
    {SDL_SCANCODE_RIGHT, Key("ArrowRight")},
    {SDL_SCANCODE_END, Key("End")},
    {SDL_SCANCODE_DOWN, Key("ArrowDown")},
    {SDL_SCANCODE_PAGEDOWN, Key("PageDown")},
    {SDL_SCANCODE_INSERT, Key("Insert")},
    {SDL_SCANCODE_DELETE, Key("Delete")},
    {SDL_SCANCODE_LGUI, Key("MetaLeft")},
    {SDL_SCANCODE_RGUI, Key("MetaRight")},
    {SDL_SCANCODE_APPLICATION, Key("ContextMenu")},
};

// Bytes beyond the buffer's 512 are dropped. Releasing every key at once still fits, since a key
// adds at most two bytes and the table has far fewer than 256 entries. The caller must start count
// at zero.
void AppendByte(ScanBytes& out, uint8_t byte) {
  if (out.count < int(sizeof out.bytes)) out.bytes[out.count++] = byte;
}

// The prefix goes before the break code as well as the make code: in set 1 the grey Up arrow is E0
// 48 when pressed and E0 C8 when released. A key missing from the table adds nothing.
void AppendCode(ScanBytes& out, SDL_Scancode key, bool release) {
  uint8_t make;
  bool extended;
  if (!FindScanCode(key, make, extended)) return;
  if (extended) AppendByte(out, ScanExtendedPrefix);
  AppendByte(out, release ? PcBreakCode(make) : make);
}

// Guards the index into the held flags, which have SDL_NUM_SCANCODES entries; the unknown code, 0,
// is turned away too.
bool IsKnownPosition(SDL_Scancode key) { return key > SDL_SCANCODE_UNKNOWN && key < SDL_NUM_SCANCODES; }

}  // namespace

// Searches the table from the start. Two SDL positions may lead to the same PC key, as both
// Backslash entries do, but each position is listed once. When nothing matches, make and extended
// are left unset, so callers must test the result before using them.
bool FindScanCode(SDL_Scancode key, uint8_t& make, bool& extended) {
  for (const KeyPosition& k : KeyPositions)
    if (k.key == key) {
      make = k.scan->make;
      extended = k.scan->extended;
      return true;
    }
  return false;
}

// The flag is set even for a key that has no PC code; its press and its later release then both
// add no bytes. An auto-repeat finds the flag already set and simply sends the make code again.
void TranslateKeyDown(HeldKeys& keys, SDL_Scancode key, ScanBytes& out) {
  if (!IsKnownPosition(key)) return;
  keys.held[key] = true;
  AppendCode(out, key, false);
}

void TranslateKeyUp(HeldKeys& keys, SDL_Scancode key, ScanBytes& out) {
  // A key let go after a focus loss has already had its break code sent and its flag cleared, so
  // its own release event must not send a second one.
  if (!IsKnownPosition(key) || !keys.held[key]) return;
  keys.held[key] = false;
  AppendCode(out, key, true);
}

// Goes through the keys in SDL's numeric order, not the order they were pressed. Each release
// clears its flag, so a second call straight after adds nothing.
void ReleaseHeldKeys(HeldKeys& keys, ScanBytes& out) {
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key)
    if (keys.held[key]) TranslateKeyUp(keys, SDL_Scancode(key), out);
}
