// The command line of landgen: options, value conversions and the settling step.
#include "options.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsOptionCharacter(char c) { return c == '-' || c == '/' || c == '\\'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t ReadIntegerValue(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;  // accumulated in 32 bits, wrapping on overflow
  for (; IsDigit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

float ReadDecimalValue(const char* text) {
  // Accept only: optional sign, digits with an optional point, an optional exponent.
  // Hexadecimal, "inf" and "nan" forms read only as far as they fit this.
  const char* start = text;
  while (std::isspace(static_cast<unsigned char>(*start))) ++start;
  const char* p = start;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return 0.0f;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  const std::string accepted(start, p);
  return static_cast<float>(std::strtod(accepted.c_str(), nullptr));
}

RunParameters ReadRunParameters(int count, const char* const* args) {
  RunParameters params;
  for (int i = 0; i < count; ++i) {
    const char* arg = args[i];
    if (!IsOptionCharacter(arg[0]) || arg[1] == '\0') ShowHelpPages();
    char letter = arg[1];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    const char* value = arg + 2;
    switch (letter) {
      case 'n': params.Filename = value; break;
      case 'i': params.Iterations = static_cast<int16_t>(ReadIntegerValue(value)); break;
      case 'm': params.Materials = static_cast<int16_t>(ReadIntegerValue(value)); break;
      case 'w': params.WaterLevel = ReadDecimalValue(value); break;
      case 's': params.SnowLevel = ReadDecimalValue(value); break;
      case 'v': params.Variable = ReadDecimalValue(value); break;
      case 'x': params.XSize = static_cast<int16_t>(ReadIntegerValue(value)); break;
      case 'y': params.YSize = static_cast<int16_t>(ReadIntegerValue(value)); break;
      case 'z': params.ZSize = static_cast<int16_t>(ReadIntegerValue(value)); break;
      case 't': params.FileType = static_cast<int8_t>(ReadIntegerValue(value)); break;
      default: ShowHelpPages();
    }
  }

  // Settle: the default name of the file type, then the presets of the include file.
  if (params.Filename.empty()) {
    if (params.FileType == 0) params.Filename = "FRACTAL.ASC";
    if (params.FileType == 1) params.Filename = "FRACTAL.INC";
  }
  if (params.FileType == 1) {
    params.Iterations = 8;
    params.XSize = 256;
    params.YSize = 256;
    params.ZSize = 256;
    params.WaterLevel = 0.35f;
    params.SnowLevel = 1.00f;
    params.Materials = 0;
  }
  return params;
}
