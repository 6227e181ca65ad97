// The three help pages of landgen and the key read between them.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "help_page_settings.h"
#include "options.h"

namespace {

const char* const PageOneHead = "3D Orogena v1.5                   [12-08-92]\n";

const char* const PageOneBody =
    "Valid Command Line Options:\n"
    " -nFileame.ext   [default: FRACTAL.???   ]\n"
    " -iIterations    [default: 4             ]\n"
    " -mMaterials     [default: 1 (ON)        ]\n"
    " -wWaterLevel    [default: 0.40          ]\n"
    " -sSnowLevel     [default: 1.00          ]\n"
    " -vVariable      [default: 2.00          ]\n"
    " -xSize          [default: 200           ]\n"
    " -ySize          [default: 200           ]\n"
    " -zSize          [default: 200           ]\n"
    " -tFileType      [default: 3D Studio .ASC]\n\n"
    "Filename.ext consits of any valid DOS filename.  Up to 80 characters\n"
    "             may be used to include path etc.  The file written is a\n"
    "             3D Studio ASCII Text file and can get quite large.\n\n"
    "Iterations   is an integer that can range from 1 to 15.  This is\n"
    "             used to determine the number of splits performed.\n\n"
    "Materials    is used to determine whether or not materials will\n"
    "             assigned to faces or not.  1=ON 0=OFF.\n\n";

const char* const PageTwo =
    "WaterLevel   is the percentage of the landform to make below the SEA\n"
    "             LEVEL.  All land below this will be leveled to SEA.  It\n"
    "             is entered as a decimal.  (1.00=All .. 0.25=1/4 etc.)\n\n"
    "SnowLevel    is the percentage of the landform to make below the SNOW\n"
    "             LEVEL.  All land above this will be WHITE.  This makes no\n"
    "             plateau adjustments.  (1.00=All .. 0.25=1/4 etc.)\n\n"
    "Variable     is the variable degredation of variance.  Basically, what\n"
    "             this does is determine how much the variance will decrease\n"
    "             with every land split.  Variable>1 will model \"life\".\n"
    "             0<Variable<=1 will resemble \"chaos\".  Decent values can\n"
    "             be found between 2.00 and 5.00.\n\n"
    "Size         is the length of the box containing the landscape along\n"
    "             perspective axis (X, Y, or Z).  It is better to keep the\n"
    "             values semi-large (in the hundreds) to keep from having\n"
    "             distortions due to round-off errors.\n\n";

const char* const PageThreeHead =
    "Type         is the filetype to create.  Types are:\n"
    "             0 - 3D Studio .ASC [default]\n"
    "             1 - Varnholt Landscape Data Mesh File .INC\n"
    "                 Note: Iterations = 8, ZSize = 256\n"
    "                       XSize = 256, and YSize = 256\n"
    "                       Materials are OFF,\n"
    "                       Snow is OFF Water is at 0.35\n\n"
    "Any questions, comments, suggestions, donations, or information is welcome.\n";

const char* const PageThreeTail =
    "If you would like to see the data output to a different file format\n"
    "besides the 3D Studio ASCII file, then please send me a note saying\n"
    "so along with a description of the file format and how it is made up.\n"
    "Primarily I need to know how to define vertices and triangle faces.\n";

const char* const Prompt = "<< Press any key to continue >>";
const char* const PromptErase = "\r                               \r";

// ---------------------------------------------------------------------------------------
// One key from the console. On a terminal the key is read in raw mode without echo; the
// terminal's mode is put back after the key and also when a signal ends the program.

struct termios saved_terminal_mode;
volatile sig_atomic_t terminal_is_raw = 0;
const int EndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction previous_actions[sizeof EndingSignals / sizeof EndingSignals[0]];

void RestoreTerminalAndEnd(int signal_number) {
  if (terminal_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal_mode);
  terminal_is_raw = 0;
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered with its default action once this handler returns
}

bool EnterRawMode() {
  if (tcgetattr(STDIN_FILENO, &saved_terminal_mode) != 0) return false;
  struct sigaction action {};
  action.sa_handler = RestoreTerminalAndEnd;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; ++i)
    sigaction(EndingSignals[i], &action, &previous_actions[i]);
  struct termios raw = saved_terminal_mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_is_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  return true;
}

void LeaveRawMode() {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal_mode);
  terminal_is_raw = 0;
  for (std::size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; ++i)
    sigaction(EndingSignals[i], &previous_actions[i], nullptr);
}

bool MoreInputWithin(int milliseconds) {
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  int r;
  do r = poll(&p, 1, milliseconds);
  while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLIN);
}

ssize_t ReadSome(unsigned char* buffer, std::size_t size) {
  ssize_t n;
  do n = read(STDIN_FILENO, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

// Reads one key; true when it is ESC. A key sent as several bytes (arrows, function keys,
// a multi-byte character) is one key other than ESC; a lone ESC byte is ESC.
bool ReadTerminalKeyIsEscape() {
  unsigned char buffer[64];
  const ssize_t n = ReadSome(buffer, sizeof buffer);
  bool escape = false;
  bool sequence = n > 1 || (n == 1 && buffer[0] >= 0xC0);
  if (n == 1 && buffer[0] == 27) {
    // The rest of an escape sequence follows at once; a lone ESC has nothing behind it.
    sequence = MoreInputWithin(40);
    escape = !sequence;
  }
  if (sequence)
    while (MoreInputWithin(15) && ReadSome(buffer, sizeof buffer) > 0) {
    }
  return escape;
}

// Not a terminal: each byte is a key, and the end of input a key other than ESC.
bool ReadByteKeyIsEscape() {
  unsigned char byte = 0;
  return ReadSome(&byte, 1) == 1 && byte == 27;
}

// Shows the prompt and waits for a key; ends the program after ESC. On a terminal the raw
// mode is set before the prompt shows, so no key pressed at the prompt is echoed.
void WaitForKey() {
  const bool raw = isatty(STDIN_FILENO) && EnterRawMode();
  PutConsole(Prompt);
  std::fflush(stdout);
  const bool escape = raw ? ReadTerminalKeyIsEscape() : ReadByteKeyIsEscape();
  if (raw) LeaveRawMode();
  PutConsole(PromptErase);
  if (escape) std::exit(0);
}

}  // namespace

void ShowHelpPages() {
  PutConsole(PageOneHead);
  PrintConsole("%s\n\n", HelpAuthorNotice);
  PutConsole(PageOneBody);
  WaitForKey();
  PutConsole(PageTwo);
  WaitForKey();
  PutConsole(PageThreeHead);
  for (const char* line : HelpContactLines) PrintConsole("%s\n", line);
  PutConsole(PageThreeTail);
  std::exit(0);
}
