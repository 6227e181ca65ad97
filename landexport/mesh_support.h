// What the mesh writers share (glb_writer.cpp, obj_writer.cpp, ply_writer.cpp,
// stl_writer.cpp and the grouping in mesh_groups.cpp): vectors of three floats, the kept
// vertices and their normals, the turn to a Y-up frame, the vertex set of each group, text
// formatted on all cores and written in order, and number formatting. Private to
// landexport's writers.
#pragma once

#include <meshoptimizer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "float_chars.h"
#include "height_picture.h"
#include "parallel.h"
#include "step_progress.h"
#include "terminal_text.h"

#ifndef LANDEXPORT_VERSION
#define LANDEXPORT_VERSION "0"
#endif
#include "mesh_outputs.h"

namespace mesh_support {

// ---------------------------------------------------------------------------------------
// Vectors of three floats, in double.

struct Vec3 {
  double x, y, z;
};

[[gnu::always_inline]] inline Vec3 At(const float* p, uint32_t v) { return {p[size_t{v} * 3], p[size_t{v} * 3 + 1], p[size_t{v} * 3 + 2]}; }
[[gnu::always_inline]] inline Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
[[gnu::always_inline]] inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The face's normal scaled by twice its area.
[[gnu::always_inline]] inline Vec3 FaceNormal(const float* p, uint32_t a, uint32_t b, uint32_t c) {
  Vec3 pa = At(p, a);
  return Cross(Minus(At(p, b), pa), Minus(At(p, c), pa));
}

// Scales to length 1; a zero vector (a vertex or face without area) becomes `none`.
inline void Normalise(Vec3 n, float out[3], Vec3 none = {0, 0, 1}) {
  double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(len > 0)) {
    out[0] = static_cast<float>(none.x), out[1] = static_cast<float>(none.y), out[2] = static_cast<float>(none.z);
    return;
  }
  out[0] = static_cast<float>(n.x / len);
  out[1] = static_cast<float>(n.y / len);
  out[2] = static_cast<float>(n.z / len);
}

inline uint32_t KeptCount(const Landscape& land, const MeshGroups& mesh) {
  return mesh.kept.empty() ? land.vertex_count : static_cast<uint32_t>(mesh.kept.size());
}

inline uint32_t KeptVertex(const MeshGroups& mesh, uint32_t v) { return mesh.kept.empty() ? v : mesh.kept[v]; }

// The scene position of each written vertex.
inline FillVector<float> KeptPositions(const Landscape& land, const MeshGroups& mesh) {
  const uint32_t count = KeptCount(land, mesh);
  FillVector<float> p(size_t{count} * 3);
  RunRanges(count, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v)
      std::memcpy(&p[v * 3], &land.positions[size_t{KeptVertex(mesh, uint32_t(v))} * 3], 12);
  });
  return p;
}

// The normal at vertex k = y * n + x of landgen's grid: the sum of the normals of the six
// faces around it (fewer at the edges), weighted by their areas, in the scene's frame.
[[gnu::always_inline]] inline void GridVertexNormal(const float* p, uint32_t n, uint32_t x, uint32_t y, float out[3]) {
  const uint32_t k = y * n + x;
  Vec3 sum{0, 0, 0};
  auto add = [&](uint32_t a, uint32_t b, uint32_t c) __attribute__((always_inline)) {
    Vec3 f = FaceNormal(p, a, b, c);
    sum = {sum.x + f.x, sum.y + f.y, sum.z + f.z};
  };
  // The cells around (x, y) and their faces that touch it.
  if (x + 1 < n && y + 1 < n) add(k, k + 1, k + n);                 // cell (x, y), first
  if (x > 0 && y + 1 < n) add(k - 1, k, k + n - 1), add(k, k + n, k + n - 1);  // cell (x-1, y)
  if (x + 1 < n && y > 0) add(k - n, k - n + 1, k), add(k - n + 1, k + 1, k);  // cell (x, y-1)
  if (x > 0 && y > 0) add(k - n, k, k - 1);                         // cell (x-1, y-1), second
  Normalise(sum, out);
}

// Per-vertex normals in the scene's frame: the sum of the normals of the faces around each
// vertex, weighted by their areas. On landgen's grid the six faces around each vertex are
// known, so the vertices are done on all cores.
inline FillVector<float> VertexNormals(const Landscape& land, const MeshGroups& mesh, const FillVector<float>& positions) {
  const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
  FillVector<float> normals(size_t{count} * 3);
  const float* p = positions.data();
  if (mesh.kept.empty() && land.faces_follow_grid) {
    const uint32_t n = land.grid_size;
    RunRanges(n, 8, [&](size_t begin, size_t end) {
      for (uint32_t y = uint32_t(begin); y < end; ++y)
        for (uint32_t x = 0; x < n; ++x) GridVertexNormal(p, n, x, y, &normals[(size_t{y} * n + x) * 3]);
    });
    return normals;
  }
  std::vector<double> sums(size_t{count} * 3, 0.0);
  const size_t triangles = mesh.corners.size() / 3;
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* c = &mesh.corners[t * 3];
    Vec3 f = FaceNormal(p, c[0], c[1], c[2]);
    for (int i = 0; i < 3; ++i) {
      double* s = &sums[size_t{c[i]} * 3];
      s[0] += f.x, s[1] += f.y, s[2] += f.z;
    }
  }
  RunRanges(count, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v) Normalise({sums[v * 3], sums[v * 3 + 1], sums[v * 3 + 2]}, &normals[v * 3]);
  });
  return normals;
}

// Texture coordinates from 0 to 1 over the grid, in the pictures' orientation: u from the
// west column to the east one, the picture's top row (north) at v = 0 for glTF and at
// v = 1 for OBJ, exactly x / (n - 1) and row / (n - 1) from each vertex's column and row.
// Only a square grid has them (the options that ask for them need one).
struct TextureFrame {
  uint32_t n = 0;          // the grid's side
  bool from_north = true;  // the picture's top is the north edge
};

inline TextureFrame MakeTextureFrame(const Landscape& land) { return {land.grid_size, PictureStartsNorth()}; }

// The coordinates of the landscape's vertex v; top_at_1 for OBJ's v.
inline void TextureCoordinate(const TextureFrame& t, const Landscape&, uint32_t v, bool top_at_1, float uv[2]) {
  // The mesh's rows run from south (Y rising).
  const uint32_t x = v % t.n, row_from_top = RowOfPictureRow(t.n, false, t.from_north, v / t.n);
  uv[0] = static_cast<float>(double(x) / (t.n - 1));
  uv[1] = static_cast<float>(double(top_at_1 ? t.n - 1 - row_from_top : row_from_top) / (t.n - 1));
}

// From the scene's Z-up frame to glTF's and OBJ's Y-up one: (X, Y, Z) -> (X, Z, -Y), a
// rotation, so the faces keep their turn. -0 is written as 0.
[[gnu::always_inline]] inline void ToYUp(const float xyz[3], float out[3]) {
  const float y = xyz[1];
  out[0] = xyz[0];
  out[1] = xyz[2];
  out[2] = y == 0 ? 0.0f : -y;
}

inline void ToYUp(FillVector<float>& xyz) {
  RunRanges(xyz.size() / 3, 1 << 16, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; ++v) ToYUp(&xyz[v * 3], &xyz[v * 3]);
  });
}

// ---------------------------------------------------------------------------------------
// The vertices of each group.

// The vertices each group's triangles use: for group g a bit per written vertex, 64 to a
// word, and the count of members in the words before each, so that a vertex's place among
// its group's vertices (in rising order) is found at once.
struct GroupVertexSets {
  size_t words = 0;               // words per group
  std::vector<uint64_t> bits;     // group g's words from g * words
  std::vector<uint32_t> before;   // members of group g in its words before each word
  std::vector<uint32_t> count;    // members of each group
  std::vector<uint64_t> first;    // members of the groups before each, and the total after the last
};

// The place of vertex v among the vertices of group g (v must be one of them).
[[gnu::always_inline]] inline uint32_t PlaceInGroup(const GroupVertexSets& s, size_t g, uint32_t v) {
  const size_t w = g * s.words + v / 64;
  return s.before[w] + static_cast<uint32_t>(__builtin_popcountll(s.bits[w] & ((uint64_t{1} << (v % 64)) - 1)));
}

// Calls visit(v) for each vertex v of group g among those of words [w0, w1), in rising order.
template <typename Visit>
[[gnu::always_inline]] inline void VisitGroupVertices(const GroupVertexSets& s, size_t g, size_t w0, size_t w1, Visit visit) {
  for (size_t w = w0; w < w1; ++w)
    for (uint64_t b = s.bits[g * s.words + w]; b != 0; b &= b - 1)
      visit(static_cast<uint32_t>(w * 64 + __builtin_ctzll(b)));
}

// The vertex sets of the groups of a mesh (written vertices, numbered as in kept).
GroupVertexSets FindGroupVertices(const Landscape& land, const MeshGroups& mesh);

// Simplifies the triangles [first, first + count) of corners to about ratio of them, the
// borders locked (the STL's surface, one group). Gives the triangles kept.
inline std::vector<uint32_t> SimplifyTriangles(const float* positions, uint32_t vertices, const uint32_t* corners,
                                        size_t count, double ratio) {
  const size_t indices = count * 3;
  size_t target = static_cast<size_t>(std::llround(count * ratio)) * 3;
  target = std::max<size_t>(target, 3);
  std::vector<uint32_t> out(indices);
  size_t kept = meshopt_simplify(out.data(), corners, indices, positions, vertices, 12, target, 1.0f,
                                 meshopt_SimplifyLockBorder, nullptr);
  out.resize(kept);
  return out;
}

// ---------------------------------------------------------------------------------------
// Text formatted on all cores and written in order.

// Formats items [0, count) in pieces of `piece`, format(begin, end, text) appending the text
// of each piece, a batch of pieces at a time, and writes them in order.
template <typename Format>
inline bool WriteFormatted(OutputFile& out, size_t count, size_t piece, Format format) {
  const size_t batch = size_t{ThreadCount()} * 2;
  std::vector<std::string> texts(batch);
  for (size_t first = 0; first < count; first += batch * piece) {
    const size_t pieces = std::min(batch, (count - first + piece - 1) / piece);
    RunParts(pieces, [&](size_t i) {
      texts[i].clear();
      size_t begin = first + i * piece;
      format(begin, std::min(count, begin + piece), texts[i]);
    });
    for (size_t i = 0; i < pieces; ++i)
      if (!WriteOutput(out, texts[i])) return false;
    AddProgress(std::min(count - first, batch * piece));
  }
  return true;
}

// The shortest text that reads back as the same float.
inline void AppendFloat(std::string& text, float value) {
  char digits[32];
  auto end = WriteFloatChars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

inline void AppendCount(std::string& text, uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// sRGB 0..255 to the linear 0..1 that glTF's colour factors hold: s / 12.92 up to
// s = 0.04045, else ((s + 0.055) / 1.055) ^ 2.4, s = c / 255, as doubles. A table, so that
// no power function (whose last bit differs between maths libraries) is called: each entry
// is the double glibc's pow gives, written in the shortest digits that read back as it.
constexpr double LinearOfSrgb[256] = {
    0.0, 0.0003035269835488375, 0.000607053967097675, 0.0009105809506465125,
    0.00121410793419535, 0.0015176349177441874, 0.001821161901293025, 0.0021246888848418626,
    0.0024282158683907, 0.0027317428519395373, 0.003035269835488375, 0.003346535763899161,
    0.003676507324047436, 0.004024717018496307, 0.004391442037410293, 0.004776953480693729,
    0.005181516702338386, 0.005605391624202723, 0.006048833022857054, 0.006512090792594475,
    0.006995410187265387, 0.007499032043226175, 0.008023192985384994, 0.008568125618069307,
    0.009134058702220787, 0.00972121732023785, 0.010329823029626936, 0.010960094006488246,
    0.011612245179743885, 0.012286488356915872, 0.012983032342173012, 0.013702083047289686,
    0.014443843596092545, 0.01520851442291271, 0.01599629336550963, 0.016807375752887384,
    0.017641954488384078, 0.018500220128379697, 0.019382360956935723, 0.0202885630566524,
    0.021219010376003555, 0.02217388479338738, 0.02315336617811041, 0.024157632448504756,
    0.02518685962736163, 0.026241221894849898, 0.027320891639074894, 0.028426039504420793,
    0.0295568344378088, 0.030713443732993635, 0.03189603307301153, 0.033104766570885055,
    0.03433980680868217, 0.03560131487502034, 0.03688945040110004, 0.0382043715953465,
    0.03954623527673284, 0.04091519690685319, 0.042311410620809675, 0.043735029256973465,
    0.04518620438567554, 0.046665086336880095, 0.04817182422688942, 0.04970656598412723,
    0.05126945837404324, 0.052860647023180246, 0.05448027644244237, 0.05612849004960009,
    0.05780543019106723, 0.0595112381629812, 0.06124605423161761, 0.06301001765316767,
    0.06480326669290577, 0.06662593864377289, 0.06847816984440017, 0.07036009569659588,
    0.07227185068231748, 0.07421356838014963, 0.07618538148130785, 0.07818742180518633,
    0.08021982031446832, 0.0822827071298148, 0.08437621154414882, 0.08650046203654976,
    0.08865558628577294, 0.09084171118340768, 0.09305896284668745, 0.0953074666309647,
    0.09758734714186246, 0.09989872824711389, 0.10224173308810132, 0.10461648409110419,
    0.10702310297826761, 0.10946171077829933, 0.1119324278369056, 0.11443537382697373,
    0.11697066775851084, 0.11953842798834562, 0.12213877222960187, 0.12477181756095049,
    0.12743768043564743, 0.1301364766903643, 0.13286832155381798, 0.13563332965520566,
    0.13843161503245183, 0.14126329114027164, 0.14412847085805777, 0.14702726649759498,
    0.14995978981060856, 0.15292615199615017, 0.1559264637078274, 0.1589608350608804,
    0.162029375639111, 0.1651321945016676, 0.16826940018969075, 0.1714411007328226,
    0.17464740365558504, 0.17788841598362912, 0.18116424424986022, 0.184474994500441,
    0.18782077230067787, 0.19120168274079138, 0.1946178304415758, 0.19806931955994886,
    0.20155625379439707, 0.20507873639031693, 0.20863687014525575, 0.21223075741405523,
    0.21586050011389926, 0.2195261997292692, 0.2232279573168085, 0.22696587351009836,
    0.23074004852434915, 0.23455058216100522, 0.238397573812271, 0.24228112246555486,
    0.24620132670783548, 0.25015828472995344, 0.25415209433082675, 0.2581828529215958,
    0.26225065752969623, 0.26635560480286247, 0.2704977910130658, 0.27467731206038465,
    0.2788942634768104, 0.2831487404299921, 0.2874408377269175, 0.29177064981753587,
    0.2961382707983211, 0.3005437944157765, 0.3049873140698863, 0.30946892281750854,
    0.31398871337571754, 0.31854677812509186, 0.32314320911295075, 0.3277780980565422,
    0.33245153634617935, 0.33716361504833037, 0.3419144249086609, 0.3467040563550296,
    0.35153259950043936, 0.3564001441459435, 0.3613067797835095, 0.3662525955988395,
    0.3712376804741491, 0.3762621229909065, 0.38132601143253014, 0.386429433787049,
    0.39157247774972326, 0.39675523072562685, 0.4019777798321958, 0.4072402119017367,
    0.41254261348390375, 0.4178850708481375, 0.4232676699860717, 0.4286904966139066,
    0.43415363617474895, 0.4396571738409188, 0.44520119451622786, 0.45078578283822346,
    0.45641102318040466, 0.4620769996544071, 0.467783796112159, 0.47353149614800955,
    0.4793201831008268, 0.4851499400560704, 0.4910208498478356, 0.4969329950608704,
    0.5028864580325687, 0.5088813208549338, 0.5149176653765214, 0.5209955732043543,
    0.5271151257058131, 0.5332764040105052, 0.5394794890121072, 0.5457244613701866,
    0.5520114015120001, 0.5583403896342679, 0.5647115057049292, 0.5711248294648731,
    0.5775804404296506, 0.5840784178911641, 0.5906188409193369, 0.5972017883637634,
    0.6038273388553378, 0.6104955708078648, 0.6172065624196511, 0.6239603916750761,
    0.6307571363461468, 0.6375968739940326, 0.6444796819705821, 0.6514056374198242,
    0.6583748172794485, 0.665387298282272, 0.6724431569576875, 0.6795424696330938,
    0.6866853124353135, 0.6938717612919899, 0.7011018919329731, 0.7083757798916868,
    0.7156935005064807, 0.7230551289219693, 0.7304607400903537, 0.7379104087727308,
    0.7454042095403874, 0.7529422167760779, 0.7605245046752924, 0.768151147247507,
    0.7758222183174236, 0.7835377915261935, 0.7912979403326302, 0.799102738014409,
    0.8069522576692516, 0.8148465722161012, 0.8227857543962835, 0.8307698767746546,
    0.83879901174074, 0.846873231509858, 0.8549926081242338, 0.8631572134541023,
    0.8713671191987972, 0.8796223968878317, 0.8879231178819663, 0.8962693533742664,
    0.9046611743911496, 0.9130986517934192, 0.9215818562772946, 0.9301108583754237,
    0.938685728457888, 0.9473065367331999, 0.9559733532492861, 0.9646862478944651,
    0.9734452903984125, 0.9822505503331171, 0.9911020971138298, 1.0};

inline double Linear(uint8_t c) { return LinearOfSrgb[c]; }

// The colour of a vertex of a landscape without materials, as linear RGB: the preview's
// colour of its height.
inline void HeightVertexColour(const Landscape& land, const float* xyz, float rgb[3]) {
  const double range = double(land.zmax) - double(land.zmin);
  const Colour c = HeightColour(range > 0 ? (double(xyz[2]) - land.zmin) / range : 0, xyz[2] == land.zmin);
  rgb[0] = static_cast<float>(LinearOfSrgb[c.red]);
  rgb[1] = static_cast<float>(LinearOfSrgb[c.green]);
  rgb[2] = static_cast<float>(LinearOfSrgb[c.blue]);
}

// ---------------------------------------------------------------------------------------
// Names of their own. An engine that keeps the materials of the files it imports by name
// (Godot 3 saves each as res://NAME.material and keeps one that is there) gives a second
// landscape the first one's: so every material and texture name starts with the output's
// file name, without its folder and extension, escaped ("land WHITE MATTE").

inline std::string OutputStem(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  return EscapeControlBytes(stem);
}

// The name of landscape material m (NoMaterial: "(none)") in a file whose stem is given.
inline std::string OwnMaterialName(const std::string& stem, const Landscape& land, uint8_t m) {
  return stem + " " + (m == NoMaterial ? std::string("(none)") : EscapeControlBytes(land.materials[m]));
}

template <typename T>
inline void PutLittle(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);  // x86-64 is little-endian
}

}  // namespace mesh_support
