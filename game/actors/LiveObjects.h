#pragma once

#include <cstdint>

class IGameObject;

// `object` while the registry still holds it under `id`; null once it has gone (an
// effect that ended itself, say). The pointer is only compared, never followed, until
// the registry vouches for it.
IGameObject* LiveObject(const IGameObject* object, std::uint32_t id);
