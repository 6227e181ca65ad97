#include "web_keyboard.h"

namespace {

void AppendKey(WebScanBytes& out, int key, bool release) {
  const PcScanKey& k = PcScanKeys[key];
  if (k.extended) out.bytes[out.count++] = ScanExtendedPrefix;
  out.bytes[out.count++] = release ? PcBreakCode(k.make) : k.make;
}

}  // namespace

void TranslateWebKeyDown(WebHeldKeys& keys, std::string_view code, WebScanBytes& out) {
  out.count = 0;
  int key = PcFindScanKeyIndex(code);
  if (key < 0) return;
  keys.held[key] = true;
  AppendKey(out, key, false);
}

void TranslateWebKeyUp(WebHeldKeys& keys, std::string_view code, WebScanBytes& out) {
  out.count = 0;
  int key = PcFindScanKeyIndex(code);
  if (key < 0 || !keys.held[key]) return;
  keys.held[key] = false;
  AppendKey(out, key, true);
}

void ReleaseWebHeldKeys(WebHeldKeys& keys, WebScanBytes& out) {
  out.count = 0;
  for (size_t key = 0; key < std::size(PcScanKeys); ++key)
    if (keys.held[key]) {
      keys.held[key] = false;
      AppendKey(out, int(key), true);
    }
}
