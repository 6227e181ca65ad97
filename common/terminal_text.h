// Text from outside (file names, arguments, names read from a scene) made safe to print on
// a terminal or to copy into another file's header line.
//
// A byte is unsafe when it is a control: 0x00-0x1F and 0x7F, and the C1 controls
// U+0080-U+009F whether written as UTF-8 (C2 80 to C2 9F) or as a bare byte; and when it
// is not part of a well-formed UTF-8 character (a stray continuation byte, a cut or
// overlong sequence, a surrogate, anything above U+10FFFF). Every other byte, including
// well-formed UTF-8 text such as "é" or "ś", is safe and kept as it is.
#pragma once

#include <string>
#include <string_view>

// Each unsafe byte, and the backslash itself (so the result reads back one way), written as
// \xNN (two lowercase hex digits). Never fails.
std::string EscapeControlBytes(std::string_view text);

// Each unsafe byte replaced by one '?', so the result has as many bytes as text (a field of
// fixed width keeps its width). Never fails.
std::string MaskControlBytes(std::string_view text);

// As EscapeControlBytes, but the backslash is kept as it is: for a file's name written where
// another program opens the file by it (an OBJ's mtllib line), so that a name without
// unsafe bytes still names its file. Never fails.
std::string EscapeControlBytesKeepingBackslash(std::string_view text);
