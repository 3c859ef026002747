#include "DbText.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>

namespace dbtool {
namespace {

// ---- Reading ----

struct Token {
  bool quoted = false;
  std::string text;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<Token> Tokenize(std::string_view line, int lineNo) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t{true, {}};
      ++i;
      for (;;) {
        if (i >= line.size()) throw DbTextError(lineNo, "unterminated string");
        const char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          t.text.push_back(d);
          continue;
        }
        if (i >= line.size()) throw DbTextError(lineNo, "unterminated string");
        const char e = line[i++];
        if (e == '\\' || e == '"') {
          t.text.push_back(e);
        } else if (e == 'n') {
          t.text.push_back('\n');
        } else if (e == 't') {
          t.text.push_back('\t');
        } else if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 &&
                   HexDigit(line[i + 1]) >= 0) {
          const char byte = char(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
          if (byte == '\0') throw DbTextError(lineNo, "a text cannot hold a zero byte");
          t.text.push_back(byte);
          i += 2;
        } else {
          throw DbTextError(lineNo, std::string("unknown escape \\") + e);
        }
      }
      tokens.push_back(std::move(t));
    } else {
      Token t;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '"' && line[i] != '#')
        t.text.push_back(line[i++]);
      tokens.push_back(std::move(t));
    }
  }
  return tokens;
}

bool ParseInteger(const std::string& s, uint64_t& out) {
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    first += 2;
    base = 16;
  }
  if (*first == '-' || *first == '+') return false;
  auto [ptr, ec] = std::from_chars(first, last, out, base);
  return ec == std::errc() && ptr == last;
}

bool ParseFloatBits(const std::string& s, uint32_t& bits) {
  if (s.size() > 2 && s[0] == 'f' && s[1] == ':') {
    uint64_t v;
    if (!ParseInteger("0x" + s.substr(2), v) || v > 0xFFFFFFFFu) return false;
    bits = uint32_t(v);
    return true;
  }
  float f;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  std::memcpy(&bits, &f, 4);
  return true;
}

class Args {
 public:
  Args(const std::vector<Token>& tokens, size_t start, int line, const std::string& keyword)
      : m_tokens(tokens), m_pos(start), m_line(line), m_keyword(keyword) {}

  size_t Left() const { return m_tokens.size() - m_pos; }
  bool AtEnd() const { return m_pos >= m_tokens.size(); }
  int Line() const { return m_line; }
  [[noreturn]] void Fail(const std::string& what) const {
    throw DbTextError(m_line, m_keyword + ": " + what);
  }
  void Done() const {
    if (!AtEnd()) Fail("too many values");
  }
  const Token& Next() {
    if (AtEnd()) Fail("missing value");
    return m_tokens[m_pos++];
  }
  const std::string& Bare() {
    const Token& t = Next();
    if (t.quoted) Fail("expected a number, found a text");
    return t.text;
  }
  uint64_t Integer(uint64_t max) {
    const std::string& s = Bare();
    uint64_t v;
    if (!ParseInteger(s, v) || v > max) Fail("bad number '" + s + "'");
    return v;
  }
  uint32_t U32() { return uint32_t(Integer(0xFFFFFFFFu)); }
  uint16_t U16() { return uint16_t(Integer(0xFFFF)); }
  uint8_t U8() { return uint8_t(Integer(0xFF)); }
  float Float() {
    const std::string& s = Bare();
    uint32_t bits;
    if (!ParseFloatBits(s, bits)) Fail("bad number '" + s + "'");
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A raw word: a whole number, or a float stored as its bits.
  uint32_t Word() {
    const std::string& s = Bare();
    uint64_t v;
    if (ParseInteger(s, v)) {
      if (v > 0xFFFFFFFFu) Fail("bad number '" + s + "'");
      return uint32_t(v);
    }
    uint32_t bits;
    if (!ParseFloatBits(s, bits)) Fail("bad number '" + s + "'");
    return bits;
  }
  uint32_t FloatWord() {
    const float f = Float();
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  std::string String() {
    const Token& t = Next();
    if (!t.quoted) Fail("expected a quoted text, found '" + t.text + "'");
    return t.text;
  }
  CVector Vector() {
    const float x = Float(), y = Float(), z = Float();
    return {x, y, z};
  }
  CQuaternion Quaternion() {
    const float x = Float(), y = Float(), z = Float(), w = Float();
    return {x, y, z, w};
  }
  CPlane Plane() {
    const CVector n = Vector();
    return {n, Float()};
  }
  CDbKeyParams Params() {
    CDbKeyParams p;
    for (uint32_t& w : p.words) w = Word();
    return p;
  }
  // Repeats one() until the values run out; the list takes whole elements only.
  template <typename T, typename F>
  void Append(std::vector<T>& list, F one) {
    while (!AtEnd()) list.push_back(one());
  }

 private:
  const std::vector<Token>& m_tokens;
  size_t m_pos;
  int m_line;
  std::string m_keyword;
};

enum class Block { None, Mesh, Frame, Material, Animation, Camera, Light };

struct MeshState {
  bool box = false, counts = false, facePlanes = false, flatNormals = false;
  // cellCoords: the atlas grid and one cell per material; texCoords given by hand.
  uint32_t cellColumns = 0, cellRows = 0;
  std::vector<uint32_t> cells;
  int cellLine = 0;
  bool texCoords = false;
};

using Handler = std::function<void(Args&)>;

class Parser {
 public:
  DbDescription db;

  void Line(const std::vector<Token>& tokens, int lineNo) {
    if (tokens.empty()) return;
    if (tokens[0].quoted) throw DbTextError(lineNo, "a line starts with a keyword");
    const std::string& kw = tokens[0].text;
    Args a(tokens, 1, lineNo, kw);
    if (m_block == Block::None) {
      TopLevel(kw, a, lineNo);
      return;
    }
    if (kw == "end") {
      a.Done();
      EndBlock(lineNo);
      return;
    }
    auto it = m_handlers.find(kw);
    if (it == m_handlers.end()) throw DbTextError(lineNo, "unknown keyword '" + kw + "' here");
    it->second(a);
  }

  void Finish(int lineNo) {
    if (m_block != Block::None) throw DbTextError(lineNo, "missing 'end'");
  }

 private:
  Block m_block = Block::None;
  MeshState m_mesh;
  std::map<std::string, Handler> m_handlers;

  uint32_t RecordVersion(Args& a, uint32_t newest) {
    if (a.AtEnd()) return newest;
    if (a.Bare() != "version") a.Fail("expected 'version N'");
    const uint32_t v = a.U32();
    a.Done();
    return v;
  }

  void TopLevel(const std::string& kw, Args& a, int lineNo) {
    if (kw == "lead") {
      db.lead = a.Word();
      a.Done();
    } else if (kw == "version") {
      db.version = a.U32();
      a.Done();
    } else if (kw == "text") {
      std::string key = a.String();
      std::string value = a.String();
      a.Done();
      db.texts.emplace_back(std::move(key), std::move(value));
    } else if (kw == "obsolete") {
      ObsoleteEntry e{a.String(), {}};
      a.Append(e.words, [&] { return a.Word(); });
      db.obsolete.push_back(std::move(e));
    } else if (kw == "mesh") {
      std::string key = a.String();
      db.meshes.push_back({key, RecordVersion(a, kDbNewestMeshVersion), {}});
      db.meshes.back().record.name = key;
      StartMesh(db.meshes.back().record);
    } else if (kw == "frame") {
      std::string key = a.String();
      db.frames.push_back({key, RecordVersion(a, kDbNewestFrameVersion), {}});
      db.frames.back().record.name = key;
      StartFrame(db.frames.back().record);
    } else if (kw == "material") {
      std::string key = a.String();
      db.materials.push_back({key, RecordVersion(a, kDbNewestMaterialVersion), {}});
      db.materials.back().record.names[0] = key;
      db.materials.back().record.extra = 1.0f;
      StartMaterial(db.materials.back().record);
    } else if (kw == "animation") {
      std::string key = a.String();
      db.animations.push_back({key, RecordVersion(a, kDbNewestAnimationVersion), {}});
      db.animations.back().record.name = key;
      StartAnimation(db.animations.back().record);
    } else if (kw == "camera") {
      std::string key = a.String();
      a.Done();
      db.cameras.push_back({key, {}});
      db.cameras.back().second.name = key;
      StartCamera(db.cameras.back().second);
    } else if (kw == "light") {
      std::string key = a.String();
      a.Done();
      db.lights.push_back({key, {}});
      db.lights.back().second.name = key;
      StartLight(db.lights.back().second);
    } else {
      throw DbTextError(lineNo, "unknown keyword '" + kw + "'");
    }
  }

  void EndBlock(int lineNo) {
    if (m_block == Block::Mesh) {
      CDbMesh& m = db.meshes.back().record;
      if (m_mesh.cellLine) DeriveCellCoords(m, lineNo);
      if (!m_mesh.counts) DeriveMeshCounts(m);
      if (!m_mesh.box) DeriveMeshBox(m);
      if (!m_mesh.facePlanes) DeriveMeshFacePlanes(m);
      if (m_mesh.flatNormals) DeriveMeshFlatNormals(m);
    }
    m_block = Block::None;
    m_handlers.clear();
  }

  // Every corner of a face takes the centre of its material's cell: each face is one plain
  // colour of the atlas.
  void DeriveCellCoords(CDbMesh& m, int lineNo) const {
    if (m_mesh.texCoords)
      throw DbTextError(m_mesh.cellLine, "cellCoords and texCoords in one mesh");
    const size_t faces = m.indices.size() / 3;
    m.texCoords.clear();
    for (size_t f = 0; f < faces; ++f) {
      const size_t material = f < m.faceMaterials.size() ? m.faceMaterials[f] : 0;
      if (material >= m_mesh.cells.size())
        throw DbTextError(lineNo, "face " + std::to_string(f) + " has material " +
                                      std::to_string(material) + " but cellCoords gives " +
                                      std::to_string(m_mesh.cells.size()) + " cells");
      const uint32_t cell = m_mesh.cells[material];
      const float u = (float(cell % m_mesh.cellColumns) + 0.5f) / float(m_mesh.cellColumns);
      const float v = (float(cell / m_mesh.cellColumns) + 0.5f) / float(m_mesh.cellRows);
      for (int k = 0; k < 3; ++k)
        m.texCoords.push_back({std::bit_cast<uint32_t>(u), std::bit_cast<uint32_t>(v)});
    }
  }

  static Handler Text(std::string& field) {
    return [&field](Args& a) {
      field = a.String();
      a.Done();
    };
  }
  static Handler Texts(std::vector<std::string>& list) {
    return [&list](Args& a) { a.Append(list, [&] { return a.String(); }); };
  }
  static Handler Words(std::vector<uint32_t>& list) {
    return [&list](Args& a) { a.Append(list, [&] { return a.Word(); }); };
  }
  static Handler Shorts(std::vector<uint16_t>& list) {
    return [&list](Args& a) { a.Append(list, [&] { return a.U16(); }); };
  }
  static Handler Bytes(std::vector<uint8_t>& list) {
    return [&list](Args& a) { a.Append(list, [&] { return a.U8(); }); };
  }
  static Handler Vectors(std::vector<CVector>& list) {
    return [&list](Args& a) { a.Append(list, [&] { return a.Vector(); }); };
  }
  static Handler Planes(std::vector<CPlane>& list) {
    return [&list](Args& a) { a.Append(list, [&] { return a.Plane(); }); };
  }
  static Handler Pairs(std::vector<CDbPair>& list) {
    return [&list](Args& a) {
      a.Append(list, [&] {
        const uint32_t first = a.Word();
        return CDbPair{first, a.Word()};
      });
    };
  }
  static Handler Word(uint32_t& field) {
    return [&field](Args& a) {
      field = a.Word();
      a.Done();
    };
  }
  static Handler FloatWord(uint32_t& field) {
    return [&field](Args& a) {
      field = a.FloatWord();
      a.Done();
    };
  }
  static Handler Float(float& field) {
    return [&field](Args& a) {
      field = a.Float();
      a.Done();
    };
  }
  static Handler Vector(CVector& field) {
    return [&field](Args& a) {
      field = a.Vector();
      a.Done();
    };
  }
  static Handler Quaternion(CQuaternion& field) {
    return [&field](Args& a) {
      field = a.Quaternion();
      a.Done();
    };
  }

  void StartMesh(CDbMesh& m) {
    m_block = Block::Mesh;
    m_mesh = {};
    m_handlers = {
        {"name", Text(m.name)},
        {"text2", Text(m.text2)},
        {"box",
         [this, &m](Args& a) {
           const CVector c = a.Vector();
           CVector axis[3];
           float h[3];
           for (int i = 0; i < 3; ++i) {
             axis[i] = a.Vector();
             h[i] = a.Float();
           }
           a.Done();
           m.box.Set(c, axis[0], axis[1], axis[2], h[0], h[1], h[2]);
           m_mesh.box = true;
         }},
        {"counts",
         [this, &m](Args& a) {
           m.vertexCount = a.U32();
           m.faceCount = a.U32();
           m.cornerCount = a.U32();
           a.Done();
           m_mesh.counts = true;
         }},
        {"materials", Texts(m.materialNames)},
        {"vertex", Vectors(m.vertices)},
        {"vertices", Vectors(m.vertices)},
        {"face",
         [&m](Args& a) {
           if (a.Left() != 3 && a.Left() != 4) a.Fail("expected three indices and a material");
           for (int i = 0; i < 3; ++i) m.indices.push_back(a.U16());
           if (!a.AtEnd()) m.faceMaterials.push_back(a.U8());
         }},
        {"indices", Shorts(m.indices)},
        {"faceMaterials", Bytes(m.faceMaterials)},
        {"words1", Words(m.words1)},
        {"words2", Words(m.words2)},
        {"words3", Words(m.words3)},
        {"cornerColours", Words(m.cornerColours)},
        {"cornerNormals", Vectors(m.cornerNormals)},
        // Every corner takes its face's normal, so the engine lights the mesh face by face.
        {"flatNormals",
         [this](Args& a) {
           a.Done();
           m_mesh.flatNormals = true;
         }},
        // The atlas's grid (columns, rows) and the cell of each material, in `materials` order.
        {"cellCoords",
         [this](Args& a) {
           if (m_mesh.cellLine) a.Fail("cellCoords given twice");
           m_mesh.cellColumns = a.U32();
           m_mesh.cellRows = a.U32();
           if (m_mesh.cellColumns == 0 || m_mesh.cellRows == 0 || m_mesh.cellColumns > 4096 ||
               m_mesh.cellRows > 4096)
             a.Fail("the grid is 1 to 4096 cells each way");
           if (a.AtEnd()) a.Fail("expected a cell for each material");
           a.Append(m_mesh.cells, [&] {
             const uint32_t cell = a.U32();
             if (cell >= m_mesh.cellColumns * m_mesh.cellRows)
               a.Fail("cell " + std::to_string(cell) + " is outside the grid");
             return cell;
           });
           m_mesh.cellLine = a.Line();
         }},
        {"texCoords",
         [this, &m](Args& a) {
           m_mesh.texCoords = true;
           a.Append(m.texCoords, [&] {
             const uint32_t u = a.FloatWord();
             return CDbPair{u, a.FloatWord()};
           });
         }},
        {"pairs1", Pairs(m.pairs1)},
        {"pairs2", Pairs(m.pairs2)},
        {"shorts1", Shorts(m.shorts1)},
        {"materialFaceCounts", Shorts(m.materialFaceCounts)},
        {"boneNames", Texts(m.boneNames)},
        {"vertexBones", Bytes(m.vertexBones)},
        {"cornerRenderVertices", Shorts(m.cornerRenderVertices)},
        {"materialRenderVertexCounts", Shorts(m.materialRenderVertexCounts)},
        {"renderVertexSources", Shorts(m.renderVertexSources)},
        {"renderVertexNormals", Shorts(m.renderVertexNormals)},
        {"normals", Vectors(m.normals)},
        {"facePlanes",
         [this, &m](Args& a) {
           m_mesh.facePlanes = true;
           a.Append(m.facePlanes, [&] { return a.Plane(); });
         }},
        {"edgePlanes", Planes(m.edgePlanes)},
    };
  }

  void StartFrame(CDbFrame& f) {
    m_block = Block::Frame;
    m_handlers = {
        {"name", Text(f.name)},
        {"class", Text(f.className)},
        {"mesh", Text(f.meshName)},
        {"parent", Text(f.parentName)},
        {"rotation", Quaternion(f.rotation)},
        {"position", Vector(f.position)},
        {"scale", Float(f.scale)},
        {"kind", Word(f.kind)},
        {"words", Words(f.words)},
        {"pairs", Pairs(f.pairs)},
        {"texts", Texts(f.texts)},
        {"shorts", Shorts(f.shorts)},
    };
  }

  void StartMaterial(CDbMaterial& m) {
    m_block = Block::Material;
    m_handlers = {
        {"name", Text(m.names[0])},
        {"texture", Text(m.names[2])},
        {"names",
         [&m](Args& a) {
           for (std::string& n : m.names) n.clear();
           size_t i = 0;
           while (!a.AtEnd()) {
             if (i == 7) a.Fail("at most seven names");
             m.names[i++] = a.String();
           }
         }},
        {"params",
         [&m](Args& a) {
           for (uint32_t& p : m.params) p = a.Word();
           a.Done();
         }},
        {"ambient", Word(m.params[0])},
        {"diffuse", Word(m.params[1])},
        {"emissive", Word(m.params[2])},
        {"specular", Word(m.params[3])},
        {"power", FloatWord(m.params[4])},
        {"transparency", FloatWord(m.params[5])},
        {"flags", Word(m.params[6])},
        {"extra", Float(m.extra)},
    };
  }

  void StartAnimation(CDbAnimation& an) {
    m_block = Block::Animation;
    m_handlers = {
        {"name", Text(an.name)},
        {"text2", Text(an.text2)},
        {"word", Word(an.word)},
        {"rotkey",
         [&an](Args& a) {
           const size_t n = a.Left();
           if (n != 5 && n != 9 && n != 13 && n != 14 && n != 19)
             a.Fail("expected time, value [aux1 [aux2 [word [five parameters]]]]");
           CDbRotationKey k;
           k.time = a.U32();
           k.value = a.Quaternion();
           if (!a.AtEnd()) k.aux1 = a.Quaternion();
           if (!a.AtEnd()) k.aux2 = a.Quaternion();
           if (!a.AtEnd()) k.word = a.Word();
           if (!a.AtEnd()) k.params = a.Params();
           an.rotationKeys.push_back(k);
         }},
        {"scalekey",
         [&an](Args& a) {
           const size_t n = a.Left();
           if (n != 4 && n != 9) a.Fail("expected time, value [five parameters]");
           CDbScaleKey k;
           k.time = a.U32();
           k.value = a.Vector();
           if (!a.AtEnd()) k.params = a.Params();
           an.scaleKeys.push_back(k);
         }},
        {"poskey",
         [&an](Args& a) {
           const size_t n = a.Left();
           if (n != 4 && n != 7 && n != 10 && n != 15)
             a.Fail("expected time, value [aux1 [aux2 [five parameters]]]");
           CDbPositionKey k;
           k.time = a.U32();
           k.value = a.Vector();
           if (!a.AtEnd()) k.aux1 = a.Vector();
           if (!a.AtEnd()) k.aux2 = a.Vector();
           if (!a.AtEnd()) k.params = a.Params();
           an.positionKeys.push_back(k);
         }},
        {"namedkey",
         [&an](Args& a) {
           CDbNamedKey k;
           k.name = a.String();
           k.word = a.Word();
           k.params = a.Params();
           if (a.Left() % 3) a.Fail("points come as x y z");
           a.Append(k.points, [&] { return a.Vector(); });
           an.namedKeys.push_back(std::move(k));
         }},
        {"notekey",
         [&an](Args& a) {
           CDbNoteKey k;
           k.time = a.U32();
           k.text = a.String();
           a.Done();
           an.noteKeys.push_back(std::move(k));
         }},
        {"simplerotkey",
         [&an](Args& a) {
           CDbSimpleRotationKey k;
           k.time = a.U32();
           k.value = a.Quaternion();
           a.Done();
           an.simpleRotationKeys.push_back(k);
         }},
        {"simplescalekey",
         [&an](Args& a) {
           CDbSimpleVectorKey k;
           k.time = a.U32();
           k.value = a.Vector();
           a.Done();
           an.simpleScaleKeys.push_back(k);
         }},
        {"simpleposkey",
         [&an](Args& a) {
           CDbSimpleVectorKey k;
           k.time = a.U32();
           k.value = a.Vector();
           a.Done();
           an.simplePositionKeys.push_back(k);
         }},
    };
  }

  void StartCamera(CDbCamera& c) {
    m_block = Block::Camera;
    m_handlers = {
        {"name", Text(c.name)},
        {"text2", Text(c.text2)},
        {"rotation", Quaternion(c.rotation)},
        {"position", Vector(c.position)},
        {"fov", Float(c.fov)},
        {"near", Float(c.near)},
        {"far", Float(c.far)},
        {"word", Word(c.word)},
    };
  }

  void StartLight(CDbLight& l) {
    m_block = Block::Light;
    m_handlers = {
        {"name", Text(l.name)},
        {"text2", Text(l.text2)},
        {"rotation", Quaternion(l.rotation)},
        {"position", Vector(l.position)},
        {"ambient", Word(l.ambient)},
        {"diffuse", Word(l.diffuse)},
        {"specular", Word(l.specular)},
        {"range",
         [&l](Args& a) {
           l.range0 = a.Float();
           l.range1 = a.Float();
           l.range2 = a.Float();
           a.Done();
         }},
        {"cone", Float(l.coneAngle)},
        {"intensity", Float(l.intensity)},
        {"flags", Word(l.flags)},
    };
  }
};

// ---- Writing ----

class Out {
 public:
  std::string text;

  Out& Raw(std::string_view s) {
    text.append(s);
    return *this;
  }
  Out& Str(const std::string& s) {
    text.push_back(' ');
    text.push_back('"');
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        text.push_back('\\');
        text.push_back(char(c));
      } else if (c < 0x20 || c >= 0x7F) {
        static const char hex[] = "0123456789ABCDEF";
        text += "\\x";
        text.push_back(hex[c >> 4]);
        text.push_back(hex[c & 15]);
      } else {
        text.push_back(char(c));
      }
    }
    text.push_back('"');
    return *this;
  }
  Out& U(uint64_t v) {
    text += ' ' + std::to_string(v);
    return *this;
  }
  Out& Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " 0x%08X", v);
    text += buf;
    return *this;
  }
  // The shortest text that reads back to the same float; NaNs keep their bits.
  Out& F(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    char buf[32];
    if (f != f) {
      std::snprintf(buf, sizeof buf, " f:%08X", bits);
      text += buf;
      return *this;
    }
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    (void)ec;
    std::string s(buf, end);
    // A float among raw words must not read back as a whole number.
    if (s.find_first_of(".eni") == std::string::npos) s += ".0";
    text += ' ' + s;
    return *this;
  }
  Out& FW(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return F(f);
  }
  Out& V(const CVector& v) { return F(v.x).F(v.y).F(v.z); }
  Out& Q(const CQuaternion& q) { return F(q.x).F(q.y).F(q.z).F(q.w); }
  Out& P(const CDbKeyParams& p) {
    for (uint32_t w : p.words) Hex(w);
    return *this;
  }
  Out& Line() {
    text.push_back('\n');
    return *this;
  }
  Out& Key(std::string_view indent, std::string_view kw) { return Raw(indent).Raw(kw); }

  // Lists: numbers sixteen to a line, vectors and the like one to a line.
  template <typename T, typename F>
  void List(std::string_view kw, const std::vector<T>& list, size_t perLine, F one) {
    for (size_t i = 0; i < list.size(); i += perLine) {
      Key("  ", kw);
      for (size_t j = i; j < list.size() && j < i + perLine; ++j) one(list[j]);
      Line();
    }
  }
  void Texts(std::string_view kw, const std::vector<std::string>& l) {
    List(kw, l, 8, [&](const std::string& s) { Str(s); });
  }
  template <typename T>
  void Numbers(std::string_view kw, const std::vector<T>& l) {
    List(kw, l, 16, [&](T v) { U(v); });
  }
  void Words(std::string_view kw, const std::vector<uint32_t>& l) {
    List(kw, l, 8, [&](uint32_t v) { Hex(v); });
  }
  void Vectors(std::string_view kw, const std::vector<CVector>& l) {
    List(kw, l, 1, [&](const CVector& v) { V(v); });
  }
  void Planes(std::string_view kw, const std::vector<CPlane>& l) {
    List(kw, l, 1, [&](const CPlane& p) { V(p.normal).F(p.d); });
  }
  void Pairs(std::string_view kw, const std::vector<CDbPair>& l) {
    List(kw, l, 4, [&](const CDbPair& p) { Hex(p.first).Hex(p.second); });
  }
  void Name(const std::string& name, const std::string& key) {
    if (name != key) Key("  ", "name").Str(name).Line();
  }
  void Text(std::string_view kw, const std::string& s) {
    if (!s.empty()) Key("  ", kw).Str(s).Line();
  }
};

void FormatMesh(Out& o, const CDbMesh& m) {
  o.Text("text2", m.text2);
  o.Key("  ", "box").V(m.box.centre);
  for (int i = 0; i < 3; ++i) o.V(m.box.axis[i]).F(m.box.halfExtent[i]);
  o.Line();
  o.Key("  ", "counts").U(m.vertexCount).U(m.faceCount).U(m.cornerCount).Line();
  o.Texts("materials", m.materialNames);
  o.Vectors("vertex", m.vertices);
  o.Words("words1", m.words1);
  if (m.indices.size() % 3 == 0 &&
      (m.faceMaterials.empty() || m.faceMaterials.size() * 3 == m.indices.size())) {
    for (size_t k = 0; k * 3 < m.indices.size(); ++k) {
      o.Key("  ", "face").U(m.indices[k * 3]).U(m.indices[k * 3 + 1]).U(m.indices[k * 3 + 2]);
      if (!m.faceMaterials.empty()) o.U(m.faceMaterials[k]);
      o.Line();
    }
  } else {
    o.Numbers("indices", m.indices);
    o.Numbers("faceMaterials", m.faceMaterials);
  }
  o.Words("words2", m.words2);
  o.Words("cornerColours", m.cornerColours);
  o.Vectors("cornerNormals", m.cornerNormals);
  o.List("texCoords", m.texCoords, 4, [&](const CDbPair& p) { o.FW(p.first).FW(p.second); });
  o.Pairs("pairs1", m.pairs1);
  o.Pairs("pairs2", m.pairs2);
  o.Words("words3", m.words3);
  o.Numbers("shorts1", m.shorts1);
  o.Numbers("materialFaceCounts", m.materialFaceCounts);
  o.Texts("boneNames", m.boneNames);
  o.Numbers("vertexBones", m.vertexBones);
  o.Numbers("cornerRenderVertices", m.cornerRenderVertices);
  o.Numbers("materialRenderVertexCounts", m.materialRenderVertexCounts);
  o.Numbers("renderVertexSources", m.renderVertexSources);
  o.Numbers("renderVertexNormals", m.renderVertexNormals);
  o.Vectors("normals", m.normals);
  // Always written, so that an empty list is not derived again from the triangles.
  if (m.facePlanes.empty()) o.Key("  ", "facePlanes").Line();
  o.Planes("facePlanes", m.facePlanes);
  o.Planes("edgePlanes", m.edgePlanes);
}

void FormatFrame(Out& o, const CDbFrame& f) {
  o.Text("class", f.className);
  o.Text("mesh", f.meshName);
  o.Text("parent", f.parentName);
  o.Key("  ", "rotation").Q(f.rotation).Line();
  o.Key("  ", "position").V(f.position).Line();
  o.Key("  ", "scale").F(f.scale).Line();
  if (f.kind) o.Key("  ", "kind").U(f.kind).Line();
  o.Words("words", f.words);
  o.Pairs("pairs", f.pairs);
  o.Texts("texts", f.texts);
  o.Numbers("shorts", f.shorts);
}

void FormatMaterial(Out& o, const CDbMaterial& m, const std::string& key) {
  bool others = false;
  for (int i : {1, 3, 4, 5, 6}) others = others || !m.names[i].empty();
  if (others) {
    o.Key("  ", "names");
    for (const std::string& n : m.names) o.Str(n);
    o.Line();
  } else {
    o.Name(m.names[0], key);
    o.Text("texture", m.names[2]);
  }
  o.Key("  ", "ambient").Hex(m.params[0]).Line();
  o.Key("  ", "diffuse").Hex(m.params[1]).Line();
  o.Key("  ", "emissive").Hex(m.params[2]).Line();
  o.Key("  ", "specular").Hex(m.params[3]).Line();
  o.Key("  ", "power").FW(m.params[4]).Line();
  o.Key("  ", "transparency").FW(m.params[5]).Line();
  o.Key("  ", "flags").Hex(m.params[6]).Line();
  o.Key("  ", "extra").F(m.extra).Line();
}

void FormatAnimation(Out& o, const CDbAnimation& a) {
  o.Text("text2", a.text2);
  if (a.word) o.Key("  ", "word").Hex(a.word).Line();
  for (const CDbRotationKey& k : a.rotationKeys)
    o.Key("  ", "rotkey").U(k.time).Q(k.value).Q(k.aux1).Q(k.aux2).Hex(k.word).P(k.params).Line();
  for (const CDbScaleKey& k : a.scaleKeys)
    o.Key("  ", "scalekey").U(k.time).V(k.value).P(k.params).Line();
  for (const CDbPositionKey& k : a.positionKeys)
    o.Key("  ", "poskey").U(k.time).V(k.value).V(k.aux1).V(k.aux2).P(k.params).Line();
  for (const CDbNamedKey& k : a.namedKeys) {
    o.Key("  ", "namedkey").Str(k.name).Hex(k.word).P(k.params);
    for (const CVector& p : k.points) o.V(p);
    o.Line();
  }
  for (const CDbNoteKey& k : a.noteKeys) o.Key("  ", "notekey").U(k.time).Str(k.text).Line();
  for (const CDbSimpleRotationKey& k : a.simpleRotationKeys)
    o.Key("  ", "simplerotkey").U(k.time).Q(k.value).Line();
  for (const CDbSimpleVectorKey& k : a.simpleScaleKeys)
    o.Key("  ", "simplescalekey").U(k.time).V(k.value).Line();
  for (const CDbSimpleVectorKey& k : a.simplePositionKeys)
    o.Key("  ", "simpleposkey").U(k.time).V(k.value).Line();
}

void FormatCamera(Out& o, const CDbCamera& c) {
  o.Text("text2", c.text2);
  o.Key("  ", "rotation").Q(c.rotation).Line();
  o.Key("  ", "position").V(c.position).Line();
  o.Key("  ", "fov").F(c.fov).Line();
  o.Key("  ", "near").F(c.near).Line();
  o.Key("  ", "far").F(c.far).Line();
  if (c.word) o.Key("  ", "word").Hex(c.word).Line();
}

void FormatLight(Out& o, const CDbLight& l) {
  o.Text("text2", l.text2);
  o.Key("  ", "rotation").Q(l.rotation).Line();
  o.Key("  ", "position").V(l.position).Line();
  o.Key("  ", "ambient").Hex(l.ambient).Line();
  o.Key("  ", "diffuse").Hex(l.diffuse).Line();
  o.Key("  ", "specular").Hex(l.specular).Line();
  o.Key("  ", "range").F(l.range0).F(l.range1).F(l.range2).Line();
  o.Key("  ", "cone").F(l.coneAngle).Line();
  o.Key("  ", "intensity").F(l.intensity).Line();
  o.Key("  ", "flags").Hex(l.flags).Line();
}

template <typename T, typename F>
void Blocks(Out& o, const char* kw, const std::vector<Entry<T>>& entries, uint32_t newest, F body) {
  for (const Entry<T>& e : entries) {
    o.Raw(kw).Str(e.key);
    if (e.recordVersion != newest) o.Raw(" version").U(e.recordVersion);
    o.Line();
    body(e.record, e.key);
    o.Raw("end").Line();
  }
}

}  // namespace

DbDescription ParseDbText(std::string_view text) {
  Parser p;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++lineNo;
    p.Line(Tokenize(text.substr(pos, end - pos), lineNo), lineNo);
    pos = end + 1;
  }
  p.Finish(lineNo);
  return std::move(p.db);
}

std::string FormatDbText(const DbDescription& db) {
  Out o;
  if (db.lead) o.Raw("lead").Hex(db.lead).Line();
  o.Raw("version").U(db.version).Line();
  for (const auto& [key, value] : db.texts) o.Raw("text").Str(key).Str(value).Line();
  Blocks(o, "mesh", db.meshes, kDbNewestMeshVersion, [&](const CDbMesh& m, const std::string& k) {
    o.Name(m.name, k);
    FormatMesh(o, m);
  });
  Blocks(o, "frame", db.frames, kDbNewestFrameVersion,
         [&](const CDbFrame& f, const std::string& k) {
           o.Name(f.name, k);
           FormatFrame(o, f);
         });
  Blocks(o, "material", db.materials, kDbNewestMaterialVersion,
         [&](const CDbMaterial& m, const std::string& k) { FormatMaterial(o, m, k); });
  Blocks(o, "animation", db.animations, kDbNewestAnimationVersion,
         [&](const CDbAnimation& a, const std::string& k) {
           o.Name(a.name, k);
           FormatAnimation(o, a);
         });
  for (const auto& [key, c] : db.cameras) {
    o.Raw("camera").Str(key).Line();
    o.Name(c.name, key);
    FormatCamera(o, c);
    o.Raw("end").Line();
  }
  for (const auto& [key, l] : db.lights) {
    o.Raw("light").Str(key).Line();
    o.Name(l.name, key);
    FormatLight(o, l);
    o.Raw("end").Line();
  }
  for (const ObsoleteEntry& e : db.obsolete) {
    o.Raw("obsolete").Str(e.key);
    for (uint32_t w : e.words) o.Hex(w);
    o.Line();
  }
  return std::move(o.text);
}

std::string DumpDb(const CDbFile& db) { return FormatDbText(Describe(db)); }

}  // namespace dbtool
