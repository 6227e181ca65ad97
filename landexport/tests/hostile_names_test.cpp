// Names from the scene and from the command line reach the header lines of the OBJ, its
// .mtl and the PLY escaped: a line end or an escape sequence in them cannot start a
// directive of its own, and the files still open in assimp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "export_test_support.h"

namespace {

std::string ReplacedEverywhere(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

long AssimpFaces(const TempFolder& folder, const std::string& file) {
  ProgramResult r = RunShell(folder, "assimp info '" + file + "'");
  const size_t at = r.out.find("\nFaces:");
  return at == std::string::npos ? -1 : std::stol(r.out.substr(at + 7));
}

TEST(HeaderNames, LineEndsAndEscapesInNamesAreEscapedInObjMtlAndPly) {
  REQUIRE_TOOL("assimp");
  TempFolder folder;
  ASSERT_EQ(RunLandgen(folder, {"-i2", "-nS.ASC"}).status, 0);
  std::string scene = ReadWholeFile(folder.File("S.ASC"));
  scene = ReplacedEverywhere(scene, "\"Fractal Mtn\"", "\"a\rmtllib /etc/passwd\x1b[2J\"");
  scene = ReplacedEverywhere(scene, "\"GREEN MATTE\"", "\"GREEN\rusemtl evil\"");
  WriteWholeFile(folder.File("IN.ASC"), scene);
  // A line end in the output's name reaches the mtllib line.
  ProgramResult r = RunLandexport(folder, {"IN.ASC", "two\nlines.obj", "out.ply"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string shown_name = "a\\x0dmtllib /etc/passwd\\x1b[2J";
  const std::string obj = ReadWholeFile(folder.File("two\nlines.obj"));
  const std::string obj_head = "# landexport " LANDEXPORT_VERSION ": \"" + shown_name + "\", Y up\n"
                               "mtllib two\\x0alines.mtl\n"
                               "o " + shown_name + "\n";
  EXPECT_EQ(obj.substr(0, obj_head.size()), obj_head);
  EXPECT_NE(obj.find("\nusemtl GREEN\\x0dusemtl evil\n"), std::string::npos);
  const std::string mtl = ReadWholeFile(folder.File("two\nlines.mtl"));
  const std::string mtl_head = "# landexport " LANDEXPORT_VERSION ": materials of \"" + shown_name + "\"\n";
  EXPECT_EQ(mtl.substr(0, mtl_head.size()), mtl_head);
  EXPECT_NE(mtl.find("\nnewmtl GREEN\\x0dusemtl evil\n"), std::string::npos);
  for (const std::string* text : {&obj, &mtl}) {
    EXPECT_EQ(std::count(text->begin(), text->end(), '\r'), 0);
    EXPECT_EQ(std::count(text->begin(), text->end(), '\x1b'), 0);
  }

  const std::string ply = ReadWholeFile(folder.File("out.ply"));
  const std::string ply_head =
      "ply\nformat binary_little_endian 1.0\ncomment landexport " LANDEXPORT_VERSION ": " + shown_name +
      ", Z up\nelement vertex 16\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 18\n"
      "property list uchar uint vertex_indices\nend_header\n";
  EXPECT_EQ(ply.substr(0, ply_head.size()), ply_head);

  // What the readers they are made for take from them: the whole mesh.
  WriteWholeFile(folder.File("copy.obj"), obj);
  WriteWholeFile(folder.File("two\\x0alines.mtl"), mtl);  // as the mtllib line names it
  EXPECT_EQ(AssimpFaces(folder, "copy.obj"), 18);
  EXPECT_EQ(AssimpFaces(folder, "out.ply"), 18);
}

}  // namespace
