#pragma once
// The maker of pre-rendered backgrounds: draws a scene database's meshes as seen from one of its
// cameras (flat material colours lit by one light at the camera) into a picture and a depth
// buffer of reciprocal depths, and writes the background's files: NAME.tgp (packed r5g6b5
// picture), NAME.zbf3 (packed depth), and on request NAME.zbf# (raw depth) and NAME.tga.
//
// The view is the one the engine rebuilds from the background's view record: the camera's
// position, a target straight ahead of it, the field of view in degrees, the camera turned
// toward the target with "up" along -Y. So a background agrees with the 3D decor behind it.
#include <cstdint>
#include <string>
#include <vector>

#include "render/WarpView.h"
#include "zbf3/ShadeMapTool.h"

class CDbFile;

namespace bgbake {

// A drawn background: 0x00RRGGBB colours and reciprocal depths 1/z (0 where nothing was drawn),
// both width x height, rows from the top.
struct Background {
  CWarpView view;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> colours;
  std::vector<float> depth;
};

struct BakeOptions {
  uint32_t width = 800;
  uint32_t height = 600;
  // Nothing nearer than this is drawn (the engine's near plane).
  float nearPlane = 100.0f;
  // How far ahead of the camera the view record's target lies.
  float targetDistance = 1000.0f;
};

// Whether a frame only places an invisible volume of the engine (camera trigger "Z##", trigger
// "T##", box "P###", waypoint "PP_##"), whose mesh is not part of the picture.
bool IsVolumeFrame(const std::string& name);

// Whether a mesh is collision geometry ("Col", "COL" or "col" first), which the engine never
// draws and the picture leaves out.
bool IsCollisionMesh(const std::string& name);

// Draws every mesh placed by a frame (through its parents) that is not a volume frame, and every
// mesh no frame names, in its own coordinates; collision meshes are left out. False with the reason
// for a missing camera or a size that is not a multiple of 4 (the packed depth's blocks) or over
// 4096.
bool Bake(const CDbFile& db, const std::string& camera, const BakeOptions& options, Background& out,
          std::string& error);

// The files of a background by their extension (".tgp", ".zbf3", ".zbf#", ".tga").
struct Files {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// .tgp and .zbf3, and .zbf# with raw and .tga with tga.
bool MakeFiles(const Background& background, bool raw, bool tga, Files& files, std::string& error);

// A given picture (any TGA the engine reads) and raw depth file (the view record and its
// samples) packed the same way: the depth keeps its view record.
bool PackGiven(const std::vector<uint8_t>& pictureTga, const std::vector<uint8_t>& rawDepth,
               bool raw, bool tga, Files& files, std::string& error);

// A background's files given back: the picture as a 24-bit TGA, the depth as a 16-bit TGA of
// depth samples (the zbf3 tool's picture form: 65535 at the near plane, 0 at the far one), and
// the view record as text. `tgp` and `zbf3` are the file contents; a raw depth file may stand
// for the packed one.
struct Dump {
  std::vector<uint8_t> picture;
  std::vector<uint8_t> depth;
  std::string view;
};
bool DumpFiles(const std::vector<uint8_t>& tgp, const std::vector<uint8_t>& depthFile,
               bool depthIsRaw, Dump& dump, std::string& error);

// The view record as text: "position x y z", "target x y z", "fov f", "size w h", one a line.
std::string ViewText(const CWarpView& view);

// A module's shade map: one bit per cell of its floor, set where the floor is lit.
//
// The floor is the collision mesh the engine scales its map to: the last mesh, in name order,
// named "COL_" (any of the engine's three case forms), placed by the last frame of that kind.
// Its bounds in x and y (its own space) are cut into width x height cells the way the engine
// reads them back: column u from -x to +x, row 0 at +y. A cell is shaded when the segment from
// its centre (at the middle of the floor's z extent) to the shadow lamp (the first lamp named
// "Ombre..."/"ombre...", taken as a point light at its position) crosses a face of a drawn
// mesh (what Bake draws, collision meshes left out).
struct ShadeOptions {
  uint32_t width = 64;
  uint32_t height = 64;
};
// One byte a cell, rows first: 1 lit, 0 shaded.
using ShadeMap = zbf3tool::ShadeMask;
// False with the reason for a missing shadow lamp or floor, a floor without extent in x or y,
// or a size that is not a multiple of 8 cells from 8 to 4096 each way.
bool BakeShade(const CDbFile& db, const ShadeOptions& options, ShadeMap& out, std::string& error);

// Colour of a 0x00RRGGBB value in r5g6b5.
uint16_t To565(uint32_t rgb);

}  // namespace bgbake
