// The page's keyboard as the PC's keyboard: KeyboardEvent.code names become the set-1 byte
// stream through the shared table (pc_scan_codes.h): the make code on a press and again for
// every auto-repeat, the break code on release, ScanExtendedPrefix before the grey keys.
// The keys held are remembered so that all of them can be let go when the page loses focus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc_scan_codes.h"

// One key event's bytes, in order (a prefix and a code per key; all keys at most).
struct WebScanBytes {
  uint8_t bytes[2 * std::size(PcScanKeys)];
  int count;
};

// Which keys of PcScanKeys are held, by their place in the table.
struct WebHeldKeys {
  bool held[std::size(PcScanKeys)];
};

// A key went down (also an auto-repeat): its make code. Nothing for a code the PC keyboard
// has no key for.
void TranslateWebKeyDown(WebHeldKeys& keys, std::string_view code, WebScanBytes& out);

// A key came up: its break code, if it was held.
void TranslateWebKeyUp(WebHeldKeys& keys, std::string_view code, WebScanBytes& out);

// Focus lost: the break codes of every key held, so none stays down.
void ReleaseWebHeldKeys(WebHeldKeys& keys, WebScanBytes& out);
