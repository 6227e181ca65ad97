// Fuzzes landgen's command-line reading: ReadRunParameters on any arguments (the input split
// at NUL bytes), and the two value conversions on every value.
// Holds: the help pages are shown exactly when an argument is not a known option; otherwise
// each setting is that of its last option (its value converted), or the default, and the
// include file's presets and the default names are applied. The integer conversion is the
// decimal number modulo 2^32; the decimal conversion is strtod's for every text without the
// letters of hexadecimal, "inf" and "nan", and never a NaN.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "help_pages_stand_in.h"
#include "options.h"

namespace {

bool IsOptionCharacter(char c) { return c == '-' || c == '/' || c == '\\'; }

// The option letter of a known option (lower case), or 0.
char KnownOptionLetter(const std::string& arg) {
  if (arg.size() < 2 || !IsOptionCharacter(arg[0])) return 0;
  const char* letters = "nimwsvxyzt";
  for (const char* l = letters; *l; ++l)
    if (arg[1] == *l || arg[1] == *l - 'a' + 'A') return *l;
  return 0;
}

// The integer value of text: blanks, a sign, and the digits read in groups of nine,
// reduced modulo 2^32.
int32_t ExpectedInteger(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  size_t end = i;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  uint64_t value = 0;
  while (i < end) {
    size_t group = std::min<size_t>(9, end - i);
    uint64_t scale = 1, part = 0;
    for (size_t k = 0; k < group; ++k) scale *= 10, part = part * 10 + uint64_t(text[i + k] - '0');
    value = (value * scale + part) & 0xFFFFFFFFu;
    i += group;
  }
  if (negative) value = (0x100000000u - value) & 0xFFFFFFFFu;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void CheckConversions(const std::string& text) {
  FUZZ_CHECK(ReadIntegerValue(text.c_str()) == ExpectedInteger(text));
  const float decimal = ReadDecimalValue(text.c_str());
  FUZZ_CHECK(!std::isnan(decimal));
  if (text.find_first_of("xXiInN") == std::string::npos)
    FUZZ_CHECK(decimal == static_cast<float>(std::strtod(text.c_str(), nullptr)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitFuzzArguments(data, size);
  const std::vector<const char*> pointers = FuzzArgumentPointers(args);

  bool known = true;
  const std::string* last[128] = {};  // the last value given for each option letter
  for (const std::string& a : args) {
    char letter = KnownOptionLetter(a);
    if (letter == 0) {
      known = false;
    } else {
      last[static_cast<unsigned char>(letter)] = &a;
    }
    if (a.size() >= 2) CheckConversions(a.substr(2));
  }

  RunParameters p;
  try {
    p = ReadRunParameters(static_cast<int>(pointers.size()), pointers.data());
  } catch (const HelpPagesShown&) {
    FUZZ_CHECK(!known);
    return 0;
  }
  FUZZ_CHECK(known);

  const RunParameters defaults;
  auto integer = [&](char letter, int32_t fallback) {
    return last[int(letter)] ? ReadIntegerValue(last[int(letter)]->c_str() + 2) : fallback;
  };
  auto decimal = [&](char letter, float fallback) {
    return last[int(letter)] ? ReadDecimalValue(last[int(letter)]->c_str() + 2) : fallback;
  };
  const int8_t type = static_cast<int8_t>(integer('t', defaults.FileType));
  FUZZ_CHECK(p.FileType == type);

  std::string name = last[int('n')] ? last[int('n')]->substr(2) : "";
  if (name.empty() && type == 0) name = "FRACTAL.ASC";
  if (name.empty() && type == 1) name = "FRACTAL.INC";
  FUZZ_CHECK(p.Filename == name);
  FUZZ_CHECK(p.Variable == decimal('v', defaults.Variable));

  if (type == 1) {
    FUZZ_CHECK(p.Iterations == 8 && p.Materials == 0);
    FUZZ_CHECK(p.XSize == 256 && p.YSize == 256 && p.ZSize == 256);
    FUZZ_CHECK(p.WaterLevel == 0.35f && p.SnowLevel == 1.00f);
    return 0;
  }
  FUZZ_CHECK(p.Iterations == static_cast<int16_t>(integer('i', defaults.Iterations)));
  FUZZ_CHECK(p.Materials == static_cast<int16_t>(integer('m', defaults.Materials)));
  FUZZ_CHECK(p.XSize == static_cast<int16_t>(integer('x', defaults.XSize)));
  FUZZ_CHECK(p.YSize == static_cast<int16_t>(integer('y', defaults.YSize)));
  FUZZ_CHECK(p.ZSize == static_cast<int16_t>(integer('z', defaults.ZSize)));
  FUZZ_CHECK(p.WaterLevel == decimal('w', defaults.WaterLevel));
  FUZZ_CHECK(p.SnowLevel == decimal('s', defaults.SnowLevel));
  return 0;
}
