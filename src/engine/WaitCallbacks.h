#pragma once
// The script interpreter and the adventure engine hand the world wait nodes (CWaitCallback); the
// entities file entity callback nodes and the effects file effect callback nodes. These wrappers
// carry a wait node into the world: the world calls the wrapper, the wrapper calls the wait node,
// and the wait node goes with the wrapper. A refused filing hands the wait node back.
#include <cstdint>
#include <functional>

class CCallbackNode;
class CEntityCallbackNode;
class CWaitCallback;

// Files the wait node, wrapped, through the entity registration; false (the node left with the
// caller) on a refusal or a null node.
bool FileEntityWait(CWaitCallback* wait, const std::function<bool(CEntityCallbackNode*)>& reg);

// Files the wait node, wrapped as an effect callback on its instance (m_nInstance) with its
// trigger time (m_dTime), through the effect registration; false as above.
bool FileEffectWait(CWaitCallback* wait, const std::function<bool(CCallbackNode*)>& reg);
