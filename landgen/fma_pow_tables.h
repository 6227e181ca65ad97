// The tables of FmaPow (fma_pow.cpp).
#pragma once

#include <cstdint>

struct PowLogEntry {
  double invc, logc, logctail;
};

extern const PowLogEntry PowLogTable[128];
extern const uint64_t ExpTable[256];
