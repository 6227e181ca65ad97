// landexport_tables OUT.mjs: writes landexport's table of output formats and the browser
// page's downloads as an ES module, for the page's bundle and the tests that run the page
// and the WebAssembly module against the command line (the build runs it):
//
//   export const OutputFormats = [{name, extensions, kind}, ...];
//   export const Downloads = [{name, what, args, outputs, eroded}, ...];
//
// Status 0 when written, 1 when OUT cannot be written, 2 for a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "output_file.h"
#include "output_formats.h"

namespace {

// A JavaScript string literal of plain text.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return quoted + "'";
}

// A space-separated list as an array of strings.
std::string QuoteWords(const char* text) {
  std::string list = "[";
  std::string word;
  for (const char* at = text;; ++at) {
    if (*at != ' ' && *at != '\0') {
      word += *at;
      continue;
    }
    if (!word.empty()) list += (list.size() > 1 ? ", " : "") + Quote(word);
    word.clear();
    if (*at == '\0') break;
  }
  return list + "]";
}

const char* KindName(FormatKind kind) {
  switch (kind) {
    case FormatKind::Mesh: return "mesh";
    case FormatKind::HeightMap: return "height map";
    case FormatKind::Picture: return "picture";
    case FormatKind::Map: return "map";
    case FormatKind::Planned: return "planned";
  }
  return "";
}

std::string TablesModule() {
  std::string text =
      "// Made by landexport_tables from landexport's table of output formats (output_formats.cpp).\n"
      "export const OutputFormats = [\n";
  for (const OutputFormat& row : OutputFormats())
    text += "  { name: " + Quote(row.name) + ", extensions: " + QuoteWords(row.extensions) +
            ", kind: " + Quote(KindName(row.kind)) + " },\n";
  text += "];\nexport const Downloads = [\n";
  for (const PageDownload& d : PageDownloads())
    text += "  { name: " + Quote(d.name) + ", what: " + Quote(d.what) + ", format: " + Quote(FormatRow(d.format).name) +
            ", args: " + QuoteWords(d.args) + ", outputs: " + QuoteWords(d.outputs) +
            ", eroded: " + (d.eroded ? "true" : "false") + " },\n";
  return text + "];\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: landexport_tables OUT.mjs\n", stderr);
    return 2;
  }
  OutputFile out;
  if (!OpenOutput(argv[1], out) || !WriteOutput(out, TablesModule()) || !CommitOutput(out)) {
    std::fprintf(stderr, "landexport_tables: %s\n", out.error.c_str());
    AbandonOutput(out);
    return 1;
  }
  return 0;
}
