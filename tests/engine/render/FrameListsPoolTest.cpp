// The frame's copies of the registry's maps when the game's pool has no room left: a
// map may take the pool's last room for an entry that the frame's copy then has no
// place for.
#include "engine/base/CMemoryPool.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CFrameLists.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

using quill::test::PoolWithRoom;

// The records behind one kind of map, each marked with its ID, and what the frame
// keeps of them.
struct Source {
  std::deque<CRenderInstance> instances;
  std::deque<CAnimatedRenderInstance> animated;
  std::deque<C2DRenderInstance> sprites;
  std::deque<CBitTextRecord> texts;
  RenderInstanceMap instanceMap;
  AnimatedInstanceMap animatedMap;
  SpriteRecordMap spriteMap;
  TextRecordMap textMap;
};

struct CopyCase {
  const char* name;
  // Adds the record of `id` to the source's map.
  void (*add)(Source&, std::uint32_t id);
  // Copies the source's map into the frame's lists, as the frame does.
  void (*copy)(CFrameLists&, const Source&);
  // The IDs of the records the frame's copy holds, in the order it reads them.
  std::vector<std::uint32_t> (*held)(const CFrameLists&);
  // How many records the copy can take without asking the pool for more.
  std::size_t (*room)(const CFrameLists&);
};

template <class List> std::vector<std::uint32_t> MarksOf(const List& list) {
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < list.size(); ++i) {
    ids.push_back(static_cast<std::uint32_t>(list[i].keyColor));
  }
  return ids;
}

template <class Map> std::vector<std::uint32_t> KeysOf(const Map& map) {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, record] : map) {
    ids.push_back(id);
  }
  return ids;
}

void AddInstance(Source& s, std::uint32_t id, bool translucent) {
  CRenderInstance& instance = s.instances.emplace_back();
  instance.keyColor = static_cast<float>(id);
  instance.translucent = translucent;
  s.instanceMap[id] = &instance;
}

void AddAnimated(Source& s, std::uint32_t id) {
  CAnimatedRenderInstance& instance = s.animated.emplace_back();
  instance.keyColor = static_cast<float>(id);
  // The depth order is the ID order, so that a sort keeps it.
  instance.sortKey = static_cast<float>(id);
  s.animatedMap[id] = &instance;
}

// Node maps give their nodes back at the copy's start: the copy has room for as many
// entries as it held.
std::size_t SpriteRoom(const CFrameLists& l) {
  return l.spriteCopy.size();
}
std::size_t TextRoom(const CFrameLists& l) {
  return l.textCopy.size();
}

const CopyCase kCopyCases[] = {
    {"StaticOpaque", [](Source& s, std::uint32_t id) { AddInstance(s, id, false); },
     [](CFrameLists& l, const Source& s) { l.CollectStaticInstances(s.instanceMap); },
     [](const CFrameLists& l) { return MarksOf(l.staticOpaque); },
     [](const CFrameLists& l) { return l.staticOpaque.capacity(); }},
    {"StaticTranslucent", [](Source& s, std::uint32_t id) { AddInstance(s, id, true); },
     [](CFrameLists& l, const Source& s) { l.CollectStaticInstances(s.instanceMap); },
     [](const CFrameLists& l) { return MarksOf(l.staticTranslucent); },
     [](const CFrameLists& l) { return l.staticTranslucent.capacity(); }},
    // Outside a frame the skinned records are collected in ID order.
    {"AnimatedOutsideAFrame", AddAnimated,
     [](CFrameLists& l, const Source& s) { l.CollectAnimatedInstances(s.animatedMap); },
     [](const CFrameLists& l) { return MarksOf(l.animatedOpaque); },
     [](const CFrameLists& l) { return l.animatedOpaque.capacity(); }},
    // Inside a frame they are copied to the places the last frame left them in; without
    // room for those places they are collected in ID order.
    {"AnimatedInAFrame", AddAnimated,
     [](CFrameLists& l, const Source& s) {
       l.DeferMoves();
       l.CollectAnimatedInstances(s.animatedMap);
       l.SortAnimatedOpaque();
       l.SettleMoves();
     },
     [](const CFrameLists& l) { return MarksOf(l.animatedOpaque); },
     [](const CFrameLists& l) { return l.animatedOpaque.capacity(); }},
    {"Sprites",
     [](Source& s, std::uint32_t id) {
       C2DRenderInstance& record = s.sprites.emplace_back();
       s.spriteMap[id] = &record;
     },
     [](CFrameLists& l, const Source& s) { l.CopySpriteMap(s.spriteMap); },
     [](const CFrameLists& l) { return KeysOf(l.spriteCopy); }, SpriteRoom},
    {"Texts",
     [](Source& s, std::uint32_t id) {
       CBitTextRecord& record = s.texts.emplace_back();
       s.textMap[id] = &record;
     },
     [](CFrameLists& l, const Source& s) { l.CopyTextMap(s.textMap); },
     [](const CFrameLists& l) { return KeysOf(l.textCopy); }, TextRoom},
};

void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameCopyFullPoolTest : public ::testing::TestWithParam<CopyCase> {};

// The registry's map gained records since the last frame, taking the pool's last room;
// the frame's copy then finds none to grow by. The frame goes on with the records that
// fit, the first in ID order, and the next frame with room takes them all again.
TEST_P(FrameCopyFullPoolTest, KeepsWhatFitsAndNeverRaisesOutOfTheFrame) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const CopyCase& c = GetParam();
  CFrameLists lists;
  Source source;
  std::uint32_t next = 1;
  for (int i = 0; i < 5; ++i) {
    c.add(source, next++);
  }
  c.copy(lists, source);
  const std::size_t room = c.room(lists);
  ASSERT_GE(room, 5u);
  while (next <= room + 3) {
    c.add(source, next++);
  }
  std::vector<std::uint32_t> all;
  for (std::uint32_t id = 1; id < next; ++id) {
    all.push_back(id);
  }
  {
    const PoolWithRoom full(0);
    ASSERT_NO_THROW(c.copy(lists, source));
    const std::vector<std::uint32_t> held = c.held(lists);
    EXPECT_GE(held.size(), room);
    EXPECT_LT(held.size(), all.size());
    EXPECT_EQ(held, std::vector<std::uint32_t>(all.begin(),
                                               all.begin() + static_cast<std::ptrdiff_t>(held.size())));
  }
  c.copy(lists, source);
  EXPECT_EQ(c.held(lists), all);
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

INSTANTIATE_TEST_SUITE_P(EveryCopy, FrameCopyFullPoolTest, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
