// Text from outside (file names, arguments) made safe to print on a terminal: bytes
// 0x00-0x1F, 0x7F and the backslash itself are written as \xNN, so a name cannot send
// escape sequences; every other byte is kept as it is.
#pragma once

#include <string>
#include <string_view>

std::string EscapeControlBytes(std::string_view text);
