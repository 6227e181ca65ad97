// The height-map include file (.INC): assembler source of one far data segment VH_MESH with
// the byte array VH_DATA, one height above the sea per grid point, row by row.
#pragma once

#include "ordered_output.h"
#include "run_state.h"

// Queues the four header lines.
void QueueIncludeHeader(OrderedOutput* out);

// The label and the data lines, N / 8 values a line; 0, or 1 when a write failed or N is
// not a multiple of 8.
int WriteIncludeData(OrderedOutput* out, const LandscapeRun& run);
