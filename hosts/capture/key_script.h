// The recorder's key script: space-separated steps COUNT:KEYS, KEYS one key name or several
// joined by "+" (esc up down left right kp5 space none). A step holds exactly its keys down
// during COUNT passes of the main loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Pc;

// The keys a step can hold, one bit each.
enum ScriptKey : unsigned {
  ScriptEscape = 1u << 0,
  ScriptUp = 1u << 1,
  ScriptDown = 1u << 2,
  ScriptLeft = 1u << 3,
  ScriptRight = 1u << 4,
  ScriptKeypad5 = 1u << 5,
  ScriptSpace = 1u << 6,
};

struct ScriptStep {
  int count;      // passes, 1 or more
  unsigned keys;  // ScriptKey bits held during them
};

// Frame numbers have four digits, so a script runs at most this many passes.
constexpr long MaxScriptPasses = 9999;

// Reads SCRIPT into steps. On a fault returns false with a one-line reason.
bool ParseKeyScript(const std::string& script, std::vector<ScriptStep>& steps, std::string& fault);

// The passes the whole script runs.
long ScriptPasses(const std::vector<ScriptStep>& steps);

// The keys held during pass (1, 2, ...) of the script, 0 past its end.
unsigned KeysOfPass(const std::vector<ScriptStep>& steps, long pass);

// Feeds the set-1 codes that take the keyboard from the keys held before to those held now:
// the break codes of the keys released, then the make codes of the keys newly held, the
// cursor keys each preceded by 0xE0.
void FeedKeyChange(Pc& pc, unsigned before, unsigned now);

// Feeds what a scripted flight's keyboard does at the page flip of pass (1, 2, ...), the
// moment the display shows that pass's frame: the change to the keys of the pass, and,
// at the script's last pass, a tap of Escape, so the loop ends at the start of the next.
void FeedScriptPass(Pc& pc, const std::vector<ScriptStep>& steps, long pass);
