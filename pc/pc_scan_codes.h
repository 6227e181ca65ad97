// The keyboard's set-1 scan codes: the one table of them, shared by the guest (the viewer),
// every host and the tests. Each key is named by its position, as the UI Events
// KeyboardEvent.code names it ("Escape", "ArrowUp", "Numpad8", "KeyA", ...), so that a
// browser host takes event.code as it comes and other hosts map their own key positions to
// these names.
//
// A key sends its make code when pressed (again for every typematic repeat) and its break
// code, make | ScanBreakBit, when let go; the extended ("grey") keys send
// ScanExtendedPrefix before each. The keypad keys come without the prefix whatever Num
// Lock says (keypad 8 is 0x48, keypad 5 is 0x4C); the grey keys beside them give the same
// codes after the prefix. Pause and Print Screen have no single code and are not listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

constexpr uint8_t ScanBreakBit = 0x80;
constexpr uint8_t ScanExtendedPrefix = 0xE0;

// The make codes the viewer and the tests name.
constexpr uint8_t ScanEscape = 0x01;
constexpr uint8_t ScanSpace = 0x39;
constexpr uint8_t ScanUp = 0x48;       // ArrowUp (extended) and Numpad8
constexpr uint8_t ScanLeft = 0x4B;     // ArrowLeft (extended) and Numpad4
constexpr uint8_t ScanKeypad5 = 0x4C;  // Numpad5
constexpr uint8_t ScanRight = 0x4D;    // ArrowRight (extended) and Numpad6
constexpr uint8_t ScanDown = 0x50;     // ArrowDown (extended) and Numpad2

struct PcScanKey {
  const char* code;  // KeyboardEvent.code
  uint8_t make;      // set-1 make code
  bool extended;     // sent after ScanExtendedPrefix
};

// The keys of the 101/102/104-key PC keyboard.
inline constexpr PcScanKey PcScanKeys[] = {
    {"Escape", ScanEscape, false},
    {"Digit1", 0x02, false},
    {"Digit2", 0x03, false},
    {"Digit3", 0x04, false},
    {"Digit4", 0x05, false},
    {"Digit5", 0x06, false},
    {"Digit6", 0x07, false},
    {"Digit7", 0x08, false},
    {"Digit8", 0x09, false},
    {"Digit9", 0x0A, false},
    {"Digit0", 0x0B, false},
    {"Minus", 0x0C, false},
    {"Equal", 0x0D, false},
    {"Backspace", 0x0E, false},
    {"Tab", 0x0F, false},
    {"KeyQ", 0x10, false},
    {"KeyW", 0x11, false},
    {"KeyE", 0x12, false},
    {"KeyR", 0x13, false},
    {"KeyT", 0x14, false},
    {"KeyY", 0x15, false},
    {"KeyU", 0x16, false},
    {"KeyI", 0x17, false},
    {"KeyO", 0x18, false},
    {"KeyP", 0x19, false},
    {"BracketLeft", 0x1A, false},
    {"BracketRight", 0x1B, false},
    {"Enter", 0x1C, false},
    {"ControlLeft", 0x1D, false},
    {"KeyA", 0x1E, false},
    {"KeyS", 0x1F, false},
    {"KeyD", 0x20, false},
    {"KeyF", 0x21, false},
    {"KeyG", 0x22, false},
    {"KeyH", 0x23, false},
    {"KeyJ", 0x24, false},
    {"KeyK", 0x25, false},
    {"KeyL", 0x26, false},
    {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},
    {"Backquote", 0x29, false},
    {"ShiftLeft", 0x2A, false},
    {"Backslash", 0x2B, false},  // also the key beside Enter on ISO keyboards
    {"KeyZ", 0x2C, false},
    {"KeyX", 0x2D, false},
    {"KeyC", 0x2E, false},
    {"KeyV", 0x2F, false},
    {"KeyB", 0x30, false},
    {"KeyN", 0x31, false},
    {"KeyM", 0x32, false},
    {"Comma", 0x33, false},
    {"Period", 0x34, false},
    {"Slash", 0x35, false},
    {"ShiftRight", 0x36, false},
    {"NumpadMultiply", 0x37, false},
    {"AltLeft", 0x38, false},
    {"Space", ScanSpace, false},
    {"CapsLock", 0x3A, false},
    {"F1", 0x3B, false},
    {"F2", 0x3C, false},
    {"F3", 0x3D, false},
    {"F4", 0x3E, false},
    {"F5", 0x3F, false},
    {"F6", 0x40, false},
    {"F7", 0x41, false},
    {"F8", 0x42, false},
    {"F9", 0x43, false},
    {"F10", 0x44, false},
    {"NumLock", 0x45, false},
    {"ScrollLock", 0x46, false},
    {"Numpad7", 0x47, false},
    {"Numpad8", ScanUp, false},
    {"Numpad9", 0x49, false},
    {"NumpadSubtract", 0x4A, false},
    {"Numpad4", ScanLeft, false},
    {"Numpad5", ScanKeypad5, false},
    {"Numpad6", ScanRight, false},
    {"NumpadAdd", 0x4E, false},
    {"Numpad1", 0x4F, false},
    {"Numpad2", ScanDown, false},
    {"Numpad3", 0x51, false},
    {"Numpad0", 0x52, false},
    {"NumpadDecimal", 0x53, false},
    {"IntlBackslash", 0x56, false},
    {"F11", 0x57, false},
    {"F12", 0x58, false},
    // The grey keys.
    {"NumpadEnter", 0x1C, true},
    {"ControlRight", 0x1D, true},
    {"NumpadDivide", 0x35, true},
    {"AltRight", 0x38, true},
    {"Home", 0x47, true},
    {"ArrowUp", ScanUp, true},
    {"PageUp", 0x49, true},
    {"ArrowLeft", ScanLeft, true},
    {"ArrowRight", ScanRight, true},
    {"End", 0x4F, true},
    {"ArrowDown", ScanDown, true},
    {"PageDown", 0x51, true},
    {"Insert", 0x52, true},
    {"Delete", 0x53, true},
    {"MetaLeft", 0x5B, true},
    {"MetaRight", 0x5C, true},
    {"ContextMenu", 0x5D, true},
};

// The index in PcScanKeys of the key with that KeyboardEvent.code name; -1 for a name not
// in the table.
constexpr int PcFindScanKeyIndex(std::string_view code) {
  for (size_t i = 0; i < std::size(PcScanKeys); ++i)
    if (code == PcScanKeys[i].code) return int(i);
  return -1;
}

// The entry of the key with that KeyboardEvent.code name; null for a name not in the table.
constexpr const PcScanKey* PcFindScanKey(std::string_view code) {
  int index = PcFindScanKeyIndex(code);
  return index < 0 ? nullptr : PcScanKeys + index;
}

// The break code of a make code.
constexpr uint8_t PcBreakCode(uint8_t make) { return uint8_t(make | ScanBreakBit); }
