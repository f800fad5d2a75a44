#include "sound/hierarchy/CSndPath.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/system/Random.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/hierarchy/ISndPathUser.h"
#include "sound/hierarchy/transitions/SndFrameTick.h"

namespace {

// 1 / 16383 as the engine has always used it: rand() times it, less 1, lies in about
// -1..+1.
const float kJitterScale = std::bit_cast<float>(0x38800200u);

float Jitter(float value, float range) {
  return value + (static_cast<float>(plat::Rand()) * kJitterScale - 1.0f) * range;
}

// A place on a path is held within half the float range either way: a segment's step
// from one place to the next then stays a float, where a bank's ends further apart than
// the largest float (or a jitter past it) made it infinite, and the sound no number.
SndVector Held(float x, float y, float z) {
  return SndVector{SndHeldOffset(x), SndHeldOffset(y), SndHeldOffset(z)};
}

// x, then z; y never strays.
SndVector Jittered(const SndPathVertex& vertex, const SndPathListItem& item) {
  const float x = Jitter(vertex.x, item.rangeX);
  const float z = Jitter(vertex.z, item.rangeZ);
  return Held(x, vertex.y, z);
}

SndVector At(const SndPathVertex& vertex) {
  return Held(vertex.x, vertex.y, vertex.z);
}

// A vertex lasts at least one buffer, however short its time.
uint32_t TicksOf(const SndPathVertex& vertex) {
  return std::max<uint32_t>(1, SndBuffersForMs(vertex.durationMs));
}

} // namespace

CSndPath::~CSndPath() {
  FreeOwnedFlags();
  m_users.Term();
}

void CSndPath::FreeOwnedFlags() {
  if (m_ownsPlayed && m_pPlayed != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pPlayed);
  }
  m_pPlayed = nullptr;
  m_ownsPlayed = false;
}

void CSndPath::Adopt(const SndPathState& saved) {
  if (saved.pPlayed != m_pPlayed) {
    FreeOwnedFlags();
  }
  m_pPlayed = saved.pPlayed;
  m_ownsPlayed = false;
  m_index = saved.playlistIndex < m_count ? saved.playlistIndex : 0;
  m_pCurrentItem = m_pPlaylist + m_index;
}

SNDRESULT CSndPath::SetList(SndPathListItem* playlist, uint16_t count, uint32_t mode, bool looping,
                            SndPathState* saved) {
  m_pPlaylist = playlist;
  m_count = count;
  m_mode = mode;
  m_looping = looping;
  if (saved != nullptr && saved->pPlayed != nullptr) {
    Adopt(*saved);
    return SND_Success;
  }
  FreeOwnedFlags();
  m_index = 0;
  m_pCurrentItem = playlist;
  m_pPlayed = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, count));
  if (m_pPlayed == nullptr) {
    return SND_Fail;
  }
  m_ownsPlayed = true;
  std::memset(m_pPlayed, 0, count);
  if ((mode & kSndPathRandom) != 0) {
    bool wrapped = false;
    RandomPick(wrapped);
    // The first play of a random playlist takes the item drawn for it, in step mode too.
    m_pCurrentItem = m_pPlaylist + m_index;
  }
  return SND_Success;
}

void CSndPath::Publish() {
  // Users take the position and nothing else, so the array holds still.
  for (ISndPathUser* const user : m_users) {
    user->SetPathPosition(m_position);
  }
}

void CSndPath::StartSegment(uint32_t startTick, const SndVector& target) {
  m_delta = SndVector{target.x - m_start.x, target.y - m_start.y, target.z - m_start.z};
  m_segmentStart = startTick;
  m_segmentEnd = startTick + m_segmentTicks;
  m_invTicks = 1.0f / static_cast<float>(m_segmentTicks);
}

SNDRESULT CSndPath::Begin(uint32_t tick) {
  m_begun = true;
  const SndPathListItem* const item = m_pCurrentItem;
  if (item == nullptr || item->numVertices == 0) {
    return SND_PathItemEmpty;
  }
  const SndPathVertex* const vertices = item->pVertices;
  m_nextVertex = 1;
  m_segmentTicks = TicksOf(vertices[0]);
  SndVector target;
  if (item->numVertices == 1) {
    m_start = At(vertices[0]);
    target = m_start;
  } else if (vertices[0].x == vertices[1].x && vertices[0].y == vertices[1].y &&
             vertices[0].z == vertices[1].z) {
    m_start = Jittered(vertices[0], *item);
    target = m_start;
  } else {
    m_start = Jittered(vertices[0], *item);
    target = Jittered(vertices[1], *item);
  }
  m_position = m_start;
  Publish();
  StartSegment(tick, target);
  m_state = SndPathRunState::Running;
  return SND_Success;
}

void CSndPath::UpdatePosition(uint32_t tick) {
  // From the ticks gone by since the segment began, so that hours of play lose nothing
  // to the size of the tick.
  const int64_t elapsed = int64_t{tick} - int64_t{m_segmentStart};
  const float t = std::clamp(static_cast<float>(elapsed) * m_invTicks, 0.0f, 1.0f);
  m_position = SndVector{m_start.x + m_delta.x * t, m_start.y + m_delta.y * t, m_start.z + m_delta.z * t};
  Publish();
  if (tick >= m_segmentEnd) {
    NextVertex();
  }
}

void CSndPath::NextVertex() {
  const SndPathListItem* item = m_pCurrentItem;
  // The next segment starts where this one ended: a vertex's jitter drawn anew would
  // move the sound at once by up to twice the item's range, at every vertex and every
  // change of item.
  m_start = SndVector{m_start.x + m_delta.x, m_start.y + m_delta.y, m_start.z + m_delta.z};
  if (m_nextVertex < item->numVertices) {
    m_segmentTicks = TicksOf(item->pVertices[m_nextVertex]);
    ++m_nextVertex;
  }
  if (m_nextVertex >= item->numVertices) {
    if (AdvancePlaylist() != SND_Success) {
      m_state = SndPathRunState::Idle;
      return;
    }
    item = m_pCurrentItem;
  }
  StartSegment(m_segmentEnd, Jittered(item->pVertices[m_nextVertex], *item));
}

bool CSndPath::AnyItemHasVertices() const {
  for (uint32_t i = 0; i < m_count; ++i) {
    if (m_pPlaylist[i].numVertices != 0) {
      return true;
    }
  }
  return false;
}

void CSndPath::RandomPick(bool& wrapped) {
  bool all = true;
  for (uint32_t i = 0; i < m_count && all; ++i) {
    all = m_pPlayed[i] != 0;
  }
  if (all) {
    std::memset(m_pPlayed, 0, m_count);
    wrapped = true;
  }
  // Items already taken may come again: the flags only tell when each came once.
  m_index = static_cast<uint16_t>(static_cast<uint32_t>(plat::Rand()) % m_count);
  m_pPlayed[m_index] = 1;
  if ((m_mode & kSndPathContinuous) != 0) {
    m_pCurrentItem = m_pPlaylist + m_index;
  }
}

SNDRESULT CSndPath::AdvancePlaylist() {
  if (m_pCurrentItem == nullptr) {
    return SND_NoMoreData;
  }
  const bool continuous = (m_mode & kSndPathContinuous) != 0;
  // An item without vertices is never begun: continuous play passes over it, and ends
  // when no item has any.
  if (continuous && !AnyItemHasVertices()) {
    return SND_NoMoreData;
  }
  for (;;) {
    bool wrapped = false;
    if ((m_mode & kSndPathRandom) != 0) {
      RandomPick(wrapped);
    } else {
      ++m_index;
      if (m_index >= m_count) {
        m_index = 0;
        wrapped = true;
      }
      if (continuous) {
        m_pCurrentItem = m_pPlaylist + m_index;
      }
    }
    if (!continuous || (wrapped && !m_looping)) {
      return SND_NoMoreData;
    }
    if (m_pCurrentItem->numVertices != 0) {
      break;
    }
  }
  m_nextVertex = 0;
  return SND_Success;
}
