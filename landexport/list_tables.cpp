// landexport_tables OUT.mjs: writes landexport's table of output formats, the browser
// page's downloads and the table of options (help: its --help lines) as an ES module, for
// the page's bundle and the tests that run the page and the WebAssembly module against the
// command line (the build runs it):
//
//   export const OutputFormats = [{name, extensions, kind}, ...];
//   export const Downloads = [{name, what, format, args, outputs, eroded}, ...];
//   export const Options = [{name, value, kind, group, fallback, help}, ...];
//
// Status 0 when written, 1 when OUT cannot be written, 2 for a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "option_table.h"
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

const char* OptionKindName(OptionKind kind) {
  switch (kind) {
    case OptionKind::Action: return "action";
    case OptionKind::Flag: return "flag";
    case OptionKind::Number: return "number";
    case OptionKind::Whole: return "whole";
    case OptionKind::Choice: return "choice";
    case OptionKind::File: return "file";
    case OptionKind::Text: return "text";
  }
  return "";
}

const char* GroupName(OptionGroup group) {
  switch (group) {
    case OptionGroup::Export: return "export";
    case OptionGroup::ErosionSwitch: return "erosion switch";
    case OptionGroup::Erosion: return "erosion";
    case OptionGroup::Rivers: return "rivers";
    case OptionGroup::Pipes: return "pipes";
    case OptionGroup::Surface: return "surface";
    case OptionGroup::Size: return "size";
  }
  return "";
}

// The lines of a help text as an array of strings.
std::string QuoteLines(const char* text) {
  std::string list = "[", line;
  for (const char* at = text;; ++at) {
    if (*at != '\n' && *at != '\0') {
      line += *at;
      continue;
    }
    list += (list.size() > 1 ? ", " : "") + Quote(line);
    line.clear();
    if (*at == '\0') break;
  }
  return list + "]";
}

std::string OptionsModule() {
  std::string text = "export const Options = [\n";
  for (const OptionRow& row : OptionRows())
    text += "  { name: " + Quote(row.name) + ", value: " + Quote(row.value) + ", kind: " +
            Quote(OptionKindName(row.kind)) + ", group: " + Quote(GroupName(row.group)) +
            ", fallback: " + Quote(row.fallback) + ",\n    help: " + QuoteLines(row.help) + " },\n";
  return text + "];\n";
}

std::string TablesModule() {
  std::string text =
      "// Made by landexport_tables from landexport's tables of output formats (output_formats.cpp)\n"
      "// and options (option_table.cpp).\n"
      "export const OutputFormats = [\n";
  for (const OutputFormat& row : OutputFormats())
    text += "  { name: " + Quote(row.name) + ", extensions: " + QuoteWords(row.extensions) +
            ", kind: " + Quote(KindName(row.kind)) + " },\n";
  text += "];\nexport const Downloads = [\n";
  for (const PageDownload& d : PageDownloads())
    text += "  { name: " + Quote(d.name) + ", what: " + Quote(d.what) +
            ", format: " + Quote(FormatRow(d.format).name) + ", args: " + QuoteWords(d.args) + ", outputs: " + QuoteWords(d.outputs) +
            ", eroded: " + (d.eroded ? "true" : "false") + " },\n";
  return text + "];\n" + OptionsModule();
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
