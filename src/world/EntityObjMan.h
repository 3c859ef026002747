#pragma once
// What an entity asks of the object manager: the bow sequence moves objects between the hero's
// attachment slots and loads the bow itself; the feelers test the other entities. The object
// manager implements it.
#include <cstdint>

class CEntite;

class IEntityObjMan {
 public:
  virtual ~IEntityObjMan() = default;
  // Attaches the entity of that id into the holder's slot; false when there is no such entity.
  virtual bool AttachToSlot(CEntite* holder, int32_t entityId, int32_t slot) = 0;
  // Loads the object of that id without a position box; false when it cannot.
  virtual bool LoadObjectNoBox(int32_t objectId) = 0;
  // The first entity of the object manager's entity walk (normally the controlled character);
  // the collision step tests the entities from it to the end of its list. Null when none.
  virtual CEntite* FirstEntity() { return nullptr; }
};
