/*
 * Keeps the one installed projectile maker in a function-local static, constructed on first use,
 * whichever caller comes first.
 */
#include "world/Projectile.h"

#include <utility>

namespace world {

namespace {
ProjectileFactory& Factory() {
  static ProjectileFactory factory;
  return factory;
}
}  // namespace

void SetProjectileFactory(ProjectileFactory factory) { Factory() = std::move(factory); }
const ProjectileFactory& GetProjectileFactory() { return Factory(); }

}  // namespace world
