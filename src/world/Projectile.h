#pragma once
// The projectiles of the object manager's list 9. The adventure engine's projectile class lives
// in a module built before the world, so the world holds an abstract projectile and a maker that
// the program installs; tests install their own.
#include <cstdint>
#include <functional>

#include "common/Node.h"
#include "geometry3d/Vector.h"

class CObjMan;
class CProjectileCallback;

namespace world {

// A projectile in flight; its node id is the projectile's own number.
class IProjectile : public CNode {
 public:
  explicit IProjectile(int32_t id) : CNode(id, 0) {}
  // One step of dt seconds: -1 once finished (the object manager then deletes it).
  virtual int Run(double dt) = 0;
};

// What CObjMan::AddProjectile is given: who shoots which projectile entity at whom, at what
// speed, aimed at which point, and the callback told of the outcome (may be null).
struct ProjectileArgs {
  int32_t shooter = -1;
  int32_t projectile = -1;
  int32_t target = -1;
  int32_t speed = 0;
  CVector aim;
  CProjectileCallback* callback = nullptr;
};

// Makes the projectile (null: none could be made). The maker takes the callback only with a
// projectile it returns.
using ProjectileFactory = std::function<IProjectile*(CObjMan& owner, const ProjectileArgs& args)>;

// Installs the maker (empty: none; AddProjectile then launches nothing).
void SetProjectileFactory(ProjectileFactory factory);
const ProjectileFactory& GetProjectileFactory();

}  // namespace world
