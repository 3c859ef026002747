// The collision module over arbitrary scene databases.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/Exceptions.h"
#include "geometry3d/DbFile.h"
#include "world/ColModule.h"

// Loads the input as a scene database, builds a collision module on it, then tests a segment and a
// placement from the origin towards each of four fixed points. A refused database ends the run
// early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDbFile db;
  try {
    db.Read(data, size);
  } catch (const Vexagen::CException&) {
    return 0;
  }
  CColModule col("Col", db, 0);
  const CVector points[] = {{0, 0, 0}, {5, -20, 3}, {-40, 10, 60}, {100, -5, -100}};
  CFrame from(RootFrame, points[0], CQuaternion(0, 0, 0, 1), 1.0f);
  for (const CVector& p : points) {
    CFrame to(RootFrame, p, CQuaternion(0, 0, 0, 1), 1.0f);
    float nearest = 1e30f;
    col.TestSegment(from, to, &nearest);
    bool noFloor = false;
    col.Collide(points[0], to, 20.0f, true, 1, true, &noFloor);
    CVector where;
    to.GetPosition(where, RootFrame);
    // NaN fails every ordered comparison, so a range check could miss it; each axis is tested by
    // itself.
    if (std::isnan(where.x) || std::isnan(where.y) || std::isnan(where.z)) {
      std::fputs("collision placement gave a NaN position\n", stderr);
      std::abort();
    }
  }
  return 0;
}
