// The expected texts of landgen's help pages, for the end-to-end tests.
#pragma once

#include <string>

#include "help_page_settings.h"

// The prompt ends without a newline, which leaves the cursor on its line so that kHelpErase can
// wipe it. The terminal test counts how often this text has been shown to decide when to send the
// next key, so no page may contain it: with two keys, the second is sent once the count reaches 2.
inline const std::string kHelpPrompt = "<< Press any key to continue >>";
// A carriage return goes back to the start of the prompt, spaces overwrite it, and the second
// return lets the next page begin in column 0. It is expected after a lone ESC too, but not after
// Ctrl+C, where the output ends at the prompt itself.
inline const std::string kHelpErase = "\r                               \r";

// The tests compare these pages byte for byte, so spelling, spacing and newlines here may change
// only together with the program's own text. Newlines are plain \n because the terminal test
// switches off output processing, which could otherwise turn them into \r\n.
inline std::string HelpPageOne() {
  // Starting from a std::string makes each + below a string concatenation, which two bare literals
  // would not allow.
  return std::string("3D Orogena v1.5                   [12-08-92]\n") + HelpAuthorNotice +
         "\n\n"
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
         " -tFileType      [default: 3D Studio .ASC]\n"
         "\n"
         "Filename.ext consits of any valid DOS filename.  Up to 80 characters\n"
         "             may be used to include path etc.  The file written is a\n"
         "             3D Studio ASCII Text file and can get quite large.\n"
         "\n"
         "Iterations   is an integer that can range from 1 to 15.  This is\n"
         "             used to determine the number of splits performed.\n"
         "\n"
         "Materials    is used to determine whether or not materials will\n"
         "             assigned to faces or not.  1=ON 0=OFF.\n"
         "\n";
}

// Like page one, this ends with an empty line, so the prompt that follows starts in column 0 and
// the erase touches nothing of the page.
inline std::string HelpPageTwo() {
  return "WaterLevel   is the percentage of the landform to make below the SEA\n"
         "             LEVEL.  All land below this will be leveled to SEA.  It\n"
         "             is entered as a decimal.  (1.00=All .. 0.25=1/4 etc.)\n"
         "\n"
         "SnowLevel    is the percentage of the landform to make below the SNOW\n"
         "             LEVEL.  All land above this will be WHITE.  This makes no\n"
         "             plateau adjustments.  (1.00=All .. 0.25=1/4 etc.)\n"
         "\n"
         "Variable     is the variable degredation of variance.  Basically, what\n"
         "             this does is determine how much the variance will decrease\n"
         "             with every land split.  Variable>1 will model \"life\".\n"
         "             0<Variable<=1 will resemble \"chaos\".  Decent values can\n"
         "             be found between 2.00 and 5.00.\n"
         "\n"
         "Size         is the length of the box containing the landscape along\n"
         "             perspective axis (X, Y, or Z).  It is better to keep the\n"
         "             values semi-large (in the hundreds) to keep from having\n"
         "             distortions due to round-off errors.\n"
         "\n";
}

// The last page: no prompt follows it, so its closing newline is the end of the expected output.
inline std::string HelpPageThree() {
  std::string page =
      "Type         is the filetype to create.  Types are:\n"
      "             0 - 3D Studio .ASC [default]\n"
      "             1 - Varnholt Landscape Data Mesh File .INC\n"
      "                 Note: Iterations = 8, ZSize = 256\n"
      "                       XSize = 256, and YSize = 256\n"
      "                       Materials are OFF,\n"
      "                       Snow is OFF Water is at 0.35\n"
      "\n"
      "Any questions, comments, suggestions, donations, or information is welcome.\n";
  // The contact lines come from the settings header without line ends, so each gets its newline
  // here.
  for (const char* line : HelpContactLines) page += std::string(line) + "\n";
  page +=
      "If you would like to see the data output to a different file format\n"
      "besides the 3D Studio ASCII file, then please send me a note saying\n"
      "so along with a description of the file format and how it is made up.\n"
      "Primarily I need to know how to define vertices and triangle faces.\n";
  return page;
}

// All three pages, each key other than ESC.
inline std::string AllHelpPages() {
  // Three pages need two prompts, hence two keys in the terminal test. An arrow or function key
  // counts as one key although its bytes begin with ESC.
  return HelpPageOne() + kHelpPrompt + kHelpErase + HelpPageTwo() + kHelpPrompt + kHelpErase +
         HelpPageThree();
}

// ESC at the first prompt.
inline std::string HelpPagesEndedAtFirstPrompt() { return HelpPageOne() + kHelpPrompt + kHelpErase; }
