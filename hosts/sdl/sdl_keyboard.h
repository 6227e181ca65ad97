// The window's keyboard as the PC's keyboard: SDL key events become the set-1 byte stream
// of pc_scan_codes.h (make code, break code, the prefix before the grey keys), each SDL key
// position mapped to the PC key at that position; the keys held are remembered so that all
// of them can be let go at once when the window loses focus.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>

// Bytes to feed to the keyboard controller, in order.
struct ScanBytes {
  uint8_t bytes[512];
  int count;
};

struct HeldKeys {
  bool held[SDL_NUM_SCANCODES];
};

// The set-1 make code of a key by its position, with the 0xE0 prefix flag of the grey
// keys. False for keys the PC keyboard has no single code for (Pause, Print Screen,
// keys a PC keyboard does not have).
bool FindScanCode(SDL_Scancode key, uint8_t& make, bool& extended);

// A key went down (repeated = the window system's auto-repeat): its make code, again for
// every repeat, as the keyboard's typematic repeat sends it.
void TranslateKeyDown(HeldKeys& keys, SDL_Scancode key, ScanBytes& out);

// A key came up: its break code, if it was held.
void TranslateKeyUp(HeldKeys& keys, SDL_Scancode key, ScanBytes& out);

// Focus lost: the break codes of every key held, so no key stays down.
void ReleaseHeldKeys(HeldKeys& keys, ScanBytes& out);
