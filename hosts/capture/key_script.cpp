/*
 * Turns a key script into steps, and the steps into keyboard scan codes for the emulated PC.
 * Parsing gives each step a pass count and a bit mask of held keys. For each pass, the masks of
 * that pass and the one before are compared, and only the differences are sent. One table serves
 * both the parser and the sender.
 */
#include "key_script.h"

#include <sstream>

#include "pc_host.h"
#include "pc_scan_codes.h"

namespace {

struct KeyName {
  const char* name;
  unsigned key;
  const PcScanKey* scan;  // the key it presses
};

constexpr KeyName KeyNames[] = {
    {"esc", ScriptEscape, PcFindScanKey("Escape")},  {"up", ScriptUp, PcFindScanKey("ArrowUp")},
    {"down", ScriptDown, PcFindScanKey("ArrowDown")}, {"left", ScriptLeft, PcFindScanKey("ArrowLeft")},
    {"right", ScriptRight, PcFindScanKey("ArrowRight")}, {"kp5", ScriptKeypad5, PcFindScanKey("Numpad5")},
    {"space", ScriptSpace, PcFindScanKey("Space")},
};

// Ors the bits of the names between plus signs: "up+space" gives 2 | 64 = 66. A repeated name
// changes nothing, but an empty one, as in "up+", is refused, and "none" works only alone.
bool ParseKeys(const std::string& text, unsigned& keys) {
  keys = 0;
  if (text == "none") return true;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type plus = text.find('+', start);
    std::string name = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    bool found = false;
    for (const KeyName& k : KeyNames)
      if (name == k.name) {
        keys |= k.key;
        found = true;
      }
    if (!found) return false;
    if (plus == std::string::npos) return true;
    start = plus + 1;
  }
}

void Send(Pc& pc, const KeyName& k, bool make) {
  if (k.scan->extended) PcFeedScanCode(pc, ScanExtendedPrefix);
  PcFeedScanCode(pc, make ? k.scan->make : PcBreakCode(k.scan->make));
}

}  // namespace

bool ParseKeyScript(const std::string& script, std::vector<ScriptStep>& steps, std::string& fault) {
  steps.clear();
  std::istringstream words(script);
  std::string step;
  long total = 0;
  while (words >> step) {
    std::string::size_type colon = step.find(':');
    if (colon == std::string::npos) {
      fault = "step '" + step + "' is not COUNT:KEYS";
      return false;
    }
    std::string count_text = step.substr(0, colon);
    // Four digits at most keep std::stol in range; signs, blanks and an empty count are refused
    // too.
    bool digits = !count_text.empty() && count_text.size() <= 4 &&
                  count_text.find_first_not_of("0123456789") == std::string::npos;
    long count = digits ? std::stol(count_text) : 0;
    if (count < 1) {
      fault = "step '" + step + "': the count must be a number from 1 to " +
              std::to_string(MaxScriptPasses);
      return false;
    }
    unsigned keys;
    if (!ParseKeys(step.substr(colon + 1), keys)) {
      fault = "step '" + step +
              "': keys are esc, up, down, left, right, kp5, space joined by '+', or none";
      return false;
    }
    total += count;
    if (total > MaxScriptPasses) {
      fault = "the script runs more than " + std::to_string(MaxScriptPasses) + " passes";
      return false;
    }
    steps.push_back({int(count), keys});
  }
  if (steps.empty()) {
    fault = "the key script has no steps";
    return false;
  }
  return true;
}

long ScriptPasses(const std::vector<ScriptStep>& steps) {
  long total = 0;
  for (const ScriptStep& s : steps) total += s.count;
  return total;
}

// Subtracts whole steps until pass falls inside one. With counts 3 and 2, pass 4 becomes 1 in the
// second step, while pass 6 runs off the end and gives 0.
unsigned KeysOfPass(const std::vector<ScriptStep>& steps, long pass) {
  for (const ScriptStep& s : steps) {
    if (pass <= s.count) return s.keys;
    pass -= s.count;
  }
  return 0;
}

void FeedKeyChange(Pc& pc, unsigned before, unsigned now) {
  for (const KeyName& k : KeyNames)
    if ((before & k.key) && !(now & k.key)) Send(pc, k, false);
  for (const KeyName& k : KeyNames)
    if (!(before & k.key) && (now & k.key)) Send(pc, k, true);
}

void FeedScriptPass(Pc& pc, const std::vector<ScriptStep>& steps, long pass) {
  // Pass 1 needs its own 0: KeysOfPass would answer pass 0 with the first step's keys, and their
  // make codes would never be sent.
  FeedKeyChange(pc, pass == 1 ? 0 : KeysOfPass(steps, pass - 1), KeysOfPass(steps, pass));
  if (pass == ScriptPasses(steps)) PcTapKey(pc, ScanEscape);
}
