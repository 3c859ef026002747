#pragma once
// A scene database (.db): every 3D asset of the game (decor scenes, object types, skeletons,
// animations, puzzle scenes) in one binary format of seven name-keyed sections. CDbFile reads one
// file into plain records and interprets nothing beyond the conversions of old record versions.
//
// Numbers are little-endian and nothing is padded. A text is a u32 length (counting the writer's
// terminating zero) and its bytes; a list is a u32 count and its elements back to back. Any file
// that ends early, holds a count larger than the bytes that follow, has lists that disagree with
// the counts an old-version conversion needs, or has a version above 11 is refused with
// Vexagen::CException("Load, invalid .db file").
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <string>

#include "geometry3d/DbRecords.h"
#include "geometry3d/DbStream.h"

// The message of the exception that refuses a file.
inline constexpr const char* kInvalidDbFile = "Load, invalid .db file";

// Newest known versions; newer record versions are read with the newest layout.
inline constexpr uint32_t kDbNewestFileVersion = 11;
inline constexpr uint32_t kDbNewestMeshVersion = 8;
inline constexpr uint32_t kDbNewestFrameVersion = 10;
inline constexpr uint32_t kDbNewestMaterialVersion = 4;
inline constexpr uint32_t kDbNewestAnimationVersion = 11;

class CDbFile {
 public:
  uint32_t version = 0;
  std::map<std::string, std::string> texts;
  std::map<std::string, CDbMesh> meshes;
  std::map<std::string, CDbFrame> frames;
  std::map<std::string, CDbMaterial> materials;
  std::map<std::string, CDbAnimation> animations;
  std::map<std::string, CDbCamera> cameras;
  std::map<std::string, CDbLight> lights;

  // Empties the tables, then loads. On an exception the tables hold what was read before it.
  void Read(CDbStream& stream);
  void Read(const void* data, size_t size);
  // Reads the rest of a binary stream, then loads it.
  void Read(std::istream& stream);
  void Load(CDbStream& stream);
  // Erases every entry of the seven tables; version keeps its value.
  void Clear();
};

// Opens a .db file through CFile by its data name, reads it whole in one block and loads it; false
// when the file cannot be opened or read (the open writes its trace line as every open does).
bool ReadDbFile(const std::string& name, CDbFile& db);

// Record readers, in the layout of their own record version.
void ReadDbMeshRecord(CDbStream& s, CDbMesh& mesh);
void ReadDbFrameRecord(CDbStream& s, CDbFrame& frame);
void ReadDbMaterialRecord(CDbStream& s, CDbMaterial& material);
void ReadDbAnimationRecord(CDbStream& s, CDbAnimation& animation);
void ReadDbCameraRecord(CDbStream& s, CDbCamera& camera);
void ReadDbLightRecord(CDbStream& s, CDbLight& light);

// Section readers: a count, then a name and a record per entry. A repeated name leaves one entry
// holding the last record.
void ReadDbAnimations(CDbStream& s, std::map<std::string, CDbAnimation>& table);
void ReadDbCameras(CDbStream& s, std::map<std::string, CDbCamera>& table);
void ReadDbLights(CDbStream& s, std::map<std::string, CDbLight>& table);

// Key readers. The first three take the record version of the animation being read: records
// below version 9 carry one more value per key, read and dropped.
void ReadDbRotationKey(CDbStream& s, CDbRotationKey& key, uint32_t recordVersion);
void ReadDbScaleKey(CDbStream& s, CDbScaleKey& key, uint32_t recordVersion);
void ReadDbPositionKey(CDbStream& s, CDbPositionKey& key, uint32_t recordVersion);
void ReadDbNamedKey(CDbStream& s, CDbNamedKey& key);
void ReadDbNoteKey(CDbStream& s, CDbNoteKey& key);
void ReadDbSimpleRotationKey(CDbStream& s, CDbSimpleRotationKey& key);
void ReadDbSimpleVectorKey(CDbStream& s, CDbSimpleVectorKey& key);
void ReadDbKeyParams(CDbStream& s, CDbKeyParams& params);

// Primitives.
void SkipDbWord(CDbStream& s);
void ReadDbU32(CDbStream& s, uint32_t& value);
void ReadDbFloat(CDbStream& s, float& value);
// The bytes before the first zero byte of the stored L bytes (all of them when none is zero).
void ReadDbString(CDbStream& s, std::string& text);
void ReadDbVector(CDbStream& s, CVector& v);
void ReadDbQuaternion(CDbStream& s, CQuaternion& q);
// Centre, then three times axis and half-extent; the radius is derived.
void ReadDbOrientedBox(CDbStream& s, COrientedBox& box);

// Counted lists: the list is replaced by N elements read in one block.
void ReadDbByteList(CDbStream& s, std::vector<uint8_t>& list);
void ReadDbShortList(CDbStream& s, std::vector<uint16_t>& list);
void ReadDbWordList(CDbStream& s, std::vector<uint32_t>& list);
void ReadDbPairList(CDbStream& s, std::vector<CDbPair>& list);
void ReadDbVectorList(CDbStream& s, std::vector<CVector>& list);
void ReadDbPlaneList(CDbStream& s, std::vector<CPlane>& list);
void ReadDbStringList(CDbStream& s, std::vector<std::string>& list);

// A texture file name as the engine may use it: the last component of a stored path (after the
// last '\', '/' or drive colon), and empty when that is "." or "..". A name from a file is data
// and never leads outside the data folders.
std::string DbBareFileName(const std::string& name);
