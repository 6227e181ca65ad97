// Fuzzes the recorder's key-script reader (ParseKeyScript) with any text, then plays a script
// it takes as the recorder does: KeysOfPass for each pass, FeedKeyChange between passes, and
// every key let go after the last. The PC is a stand-in that keeps the scan codes fed.
// Holds: a script read has one step a word, each of 1 to MaxScriptPasses passes with known
// keys, MaxScriptPasses passes at most in all, and reads back the same when written out again;
// its keys are those of the step a pass falls in, and none past its end. The codes fed are a
// well-formed set-1 stream: a key made only when up, broken only when down, the cursor keys
// (and only they) after the 0xE0 prefix, the keys down after each pass exactly those of the
// pass, and none at the end. A refused text gets a one-line reason.
#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "key_script.h"
#include "pc_scan_codes.h"

// The stand-in PC: what it is fed.
struct Pc {
  std::vector<uint8_t> fed;
};
void PcFeedScanCode(Pc& pc, uint8_t code) { pc.fed.push_back(code); }
void PcTapKey(Pc& pc, uint8_t make) {
  PcFeedScanCode(pc, make);
  PcFeedScanCode(pc, PcBreakCode(make));
}

namespace {

struct ScriptKeyCode {
  unsigned key;
  const char* name;
  uint8_t make;
  bool extended;
};
constexpr ScriptKeyCode KeyCodes[] = {
    {ScriptEscape, "esc", ScanEscape, false}, {ScriptUp, "up", ScanUp, true},
    {ScriptDown, "down", ScanDown, true},     {ScriptLeft, "left", ScanLeft, true},
    {ScriptRight, "right", ScanRight, true},  {ScriptKeypad5, "kp5", ScanKeypad5, false},
    {ScriptSpace, "space", ScanSpace, false},
};
constexpr unsigned AllScriptKeys = (1u << 7) - 1;

size_t CountWords(const std::string& text) {
  size_t words = 0;
  bool in_word = false;
  for (char c : text) {
    const bool blank = std::isspace(static_cast<unsigned char>(c));
    words += !blank && !in_word;
    in_word = !blank;
  }
  return words;
}

std::string WriteScript(const std::vector<ScriptStep>& steps) {
  std::string script;
  for (const ScriptStep& s : steps) {
    script += (script.empty() ? "" : " ") + std::to_string(s.count) + ":";
    std::string keys;
    for (const ScriptKeyCode& k : KeyCodes)
      if (s.keys & k.key) keys += (keys.empty() ? "" : "+") + std::string(k.name);
    script += keys.empty() ? "none" : keys;
  }
  return script;
}

// Reads the fed codes from `from` on, following which keys are down (as ScriptKey bits).
void FollowFedCodes(const std::vector<uint8_t>& fed, size_t& from, unsigned& down) {
  while (from < fed.size()) {
    const bool extended = fed[from] == ScanExtendedPrefix;
    if (extended) ++from;
    FUZZ_CHECK(from < fed.size());
    const uint8_t code = fed[from++];
    const bool make = (code & ScanBreakBit) == 0;
    unsigned key = 0;
    for (const ScriptKeyCode& k : KeyCodes)
      if (k.make == (code & ~ScanBreakBit) && k.extended == extended) key = k.key;
    FUZZ_CHECK(key != 0);
    FUZZ_CHECK(make ? (down & key) == 0 : (down & key) != 0);
    down ^= key;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptStep> steps;
  std::string fault;
  if (!ParseKeyScript(script, steps, fault)) {
    FUZZ_CHECK(!fault.empty() && fault.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(!steps.empty() && steps.size() == CountWords(script));
  long total = 0;
  for (const ScriptStep& s : steps) {
    FUZZ_CHECK(s.count >= 1 && s.count <= MaxScriptPasses);
    FUZZ_CHECK((s.keys & ~AllScriptKeys) == 0);
    total += s.count;
  }
  FUZZ_CHECK(total <= MaxScriptPasses);

  std::vector<ScriptStep> again;
  FUZZ_CHECK(ParseKeyScript(WriteScript(steps), again, fault));
  FUZZ_CHECK(again.size() == steps.size());
  for (size_t i = 0; i < steps.size(); ++i)
    FUZZ_CHECK(again[i].count == steps[i].count && again[i].keys == steps[i].keys);

  // Played pass by pass, as the recorder plays it.
  Pc pc;
  size_t read = 0;
  unsigned down = 0;
  long pass = 1;
  for (const ScriptStep& s : steps)
    for (int i = 0; i < s.count; ++i, ++pass) {
      FUZZ_CHECK(KeysOfPass(steps, pass) == s.keys);
      FeedKeyChange(pc, pass == 1 ? 0 : KeysOfPass(steps, pass - 1), KeysOfPass(steps, pass));
      FollowFedCodes(pc.fed, read, down);
      FUZZ_CHECK(down == s.keys);
    }
  for (long past : {total + 1, total + 2, long{MaxScriptPasses} + 1, LONG_MAX})
    FUZZ_CHECK(KeysOfPass(steps, past) == 0);
  FeedKeyChange(pc, KeysOfPass(steps, total), KeysOfPass(steps, total + 1));
  FollowFedCodes(pc.fed, read, down);
  FUZZ_CHECK(down == 0);
  return 0;
}
