#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CFrameLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

CRenderInstance Keyed(float key, bool translucent = false) {
  CRenderInstance item;
  item.sortKey = key;
  item.translucent = translucent;
  return item;
}

TEST(RenderItemOrderTest, OpaqueItemsGoByKeyWithNaNLast) {
  EXPECT_TRUE(RenderItemBefore(Keyed(1), Keyed(2)));
  EXPECT_FALSE(RenderItemBefore(Keyed(2), Keyed(1)));
  EXPECT_FALSE(RenderItemBefore(Keyed(1), Keyed(1)));
  EXPECT_TRUE(RenderItemBefore(Keyed(1e30f), Keyed(kNaN)));
  EXPECT_FALSE(RenderItemBefore(Keyed(kNaN), Keyed(-1e30f)));
  EXPECT_FALSE(RenderItemBefore(Keyed(kNaN), Keyed(kNaN)));
  // A translucent item goes before nothing.
  EXPECT_FALSE(RenderItemBefore(Keyed(1, true), Keyed(2, true)));
}

TEST(RenderItemOrderTest, ALongListWithNaNKeysSortsWithTheNaNsAtTheEnd) {
  CFrameLists lists;
  // Past the insertion-sort range, so the partitioning runs over the NaNs too.
  for (int i = 0; i < 500; ++i) {
    CAnimatedRenderInstance item;
    item.sortKey = i % 7 == 3 ? kNaN : static_cast<float>((i * 7919) % 503);
    lists.animatedOpaque.push_back(item);
  }
  lists.SortAnimatedOpaque();
  ASSERT_EQ(lists.animatedOpaque.size(), 500u);
  std::size_t firstNaN = 0;
  while (firstNaN < 500 && !std::isnan(lists.animatedOpaque[firstNaN].sortKey)) {
    ++firstNaN;
  }
  for (std::size_t i = 1; i < firstNaN; ++i) {
    EXPECT_LE(lists.animatedOpaque[i - 1].sortKey, lists.animatedOpaque[i].sortKey) << i;
  }
  for (std::size_t i = firstNaN; i < 500; ++i) {
    EXPECT_TRUE(std::isnan(lists.animatedOpaque[i].sortKey)) << i;
  }
  EXPECT_EQ(500 - firstNaN, 71u);
}

// A list already in order is left as it stands; one out of order anywhere, however
// nearly in order, is sorted. Each item carries its first key in its palette, so that
// whole records are seen to move with their keys.
TEST(RenderItemOrderTest, ListsNearlyInOrderAreStillSorted) {
  struct Case {
    std::string name;
    std::vector<float> keys;
  };
  const std::vector<Case> cases = {
      {"strictly in order", {1, 2, 3, 4, 5}},
      {"the last two swapped", {1, 2, 3, 5, 4}},
      {"the first two swapped", {2, 1, 3, 4, 5}},
      {"a NaN in the middle", {1, 2, kNaN, 3, 4}},
      {"a NaN at the end", {1, 2, 3, 4, kNaN}},
      {"a tie, then a smaller key", {1, 2, 2, 1.5f, 3}},
      {"all tied", {7, 7, 7, 7}},
      {"one item", {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameLists lists;
    for (const float key : c.keys) {
      CAnimatedRenderInstance item;
      item.sortKey = key;
      item.palette[0].m[0][0] = key;
      lists.animatedOpaque.push_back(item);
    }
    lists.SortAnimatedOpaque();
    std::vector<float> expected = c.keys;
    std::sort(expected.begin(), expected.end(),
              [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
    ASSERT_EQ(lists.animatedOpaque.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const CAnimatedRenderInstance& item = lists.animatedOpaque[i];
      if (std::isnan(expected[i])) {
        EXPECT_TRUE(std::isnan(item.sortKey)) << i;
      } else {
        EXPECT_EQ(item.sortKey, expected[i]) << i;
      }
      EXPECT_EQ(std::bit_cast<std::uint32_t>(item.palette[0].m[0][0]),
                std::bit_cast<std::uint32_t>(item.sortKey))
          << i;
    }
  }
}

// A frame's sorts note their orders and move the records once at its end; read through
// its views after each sort, and as they stand after that end, the lists must be the
// very lists that sorting at once gives, ties and NaNs (which a sort may reorder)
// included. Each item is told apart by its key colour, and a skinned one carries it in
// its palette too, so that whole records are seen to move together.
TEST(RenderItemOrderTest, SortsDeferredToTheFramesEndGiveTheOrderOfSortsAtOnce) {
  struct Case {
    std::string name;
    std::vector<float> keys;
    bool translucent;
  };
  std::vector<float> rows;
  for (int i = 0; i < 200; ++i) {
    rows.push_back(static_cast<float>(i / 50)); // four rows of fifty ties, as a grid seen head on
  }
  std::vector<float> mixed;
  for (int i = 0; i < 120; ++i) {
    mixed.push_back(i % 9 == 4 ? kNaN : static_cast<float>((i * 37) % 11));
  }
  const std::vector<Case> cases = {
      {"rows of ties", rows, false},
      {"ties and NaNs", mixed, false},
      {"all translucent", rows, true},
      {"strictly in order", {1, 2, 3, 4}, false},
      {"empty", {}, false},
  };
  constexpr int kSorts = 5; // the G-buffer, three masks and a shadow map
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameLists now;
    CFrameLists deferred;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      CAnimatedRenderInstance item;
      item.sortKey = c.keys[i];
      item.translucent = c.translucent;
      item.keyColor = static_cast<float>(i);
      item.palette[59].m[3][2] = item.keyColor;
      (c.translucent ? now.animatedTranslucent : now.animatedOpaque).push_back(item);
      (c.translucent ? deferred.animatedTranslucent : deferred.animatedOpaque).push_back(item);
      now.staticTranslucent.push_back(item);
      deferred.staticTranslucent.push_back(item);
    }
    const auto colours = [](const auto& list) {
      std::vector<float> out;
      for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].keyColor, list[i].palette[59].m[3][2]) << "a record came apart at " << i;
        out.push_back(list[i].keyColor);
      }
      return out;
    };
    const auto staticColours = [](const auto& list) {
      std::vector<float> out;
      for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(list[i].keyColor);
      }
      return out;
    };
    deferred.DeferMoves();
    for (int sort = 0; sort < kSorts; ++sort) {
      SCOPED_TRACE("sort " + std::to_string(sort));
      if (c.translucent) {
        now.SortAnimatedTranslucent();
        deferred.SortAnimatedTranslucent();
        EXPECT_EQ(colours(deferred.AnimatedTranslucentInOrder()), colours(now.animatedTranslucent));
      } else {
        now.SortAnimatedOpaque();
        deferred.SortAnimatedOpaque();
        EXPECT_EQ(colours(deferred.AnimatedOpaqueInOrder()), colours(now.animatedOpaque));
      }
      now.SortStaticTranslucent();
      deferred.SortStaticTranslucent();
      EXPECT_EQ(staticColours(deferred.StaticTranslucentInOrder()), staticColours(now.staticTranslucent));
    }
    deferred.SettleMoves();
    EXPECT_EQ(colours(deferred.animatedOpaque), colours(now.animatedOpaque));
    EXPECT_EQ(colours(deferred.animatedTranslucent), colours(now.animatedTranslucent));
    EXPECT_EQ(staticColours(deferred.staticTranslucent), staticColours(now.staticTranslucent));
    // Settled, the views are the lists as they stand, and a sort moves the records again.
    EXPECT_EQ(colours(deferred.AnimatedOpaqueInOrder()), colours(deferred.animatedOpaque));
    now.SortStaticTranslucent();
    deferred.SortStaticTranslucent();
    EXPECT_EQ(staticColours(deferred.staticTranslucent), staticColours(now.staticTranslucent));
  }
}

// Inside a frame the skinned records are copied to where the frame before left them,
// and read in ID order through the lists' views. Over frames whose objects come and go,
// turn translucent and back, and whose keys tie and go NaN (which a sort may reorder by
// where the items stand), every view after every sort, and every list once the frame
// settles, must be the one that collecting in ID order and sorting at once gives. Each
// record carries its ID in its palette too, so that whole records are seen to move.
TEST(RenderItemOrderTest, SkinnedListsCollectedInAFrameGiveTheOrderOfIdOrderedListsSortedAtOnce) {
  std::map<std::uint32_t, std::unique_ptr<CAnimatedRenderInstance>> objects;
  const auto place = [&](std::uint32_t id) {
    auto& object = objects[id];
    object = std::make_unique<CAnimatedRenderInstance>();
    object->keyColor = static_cast<float>(id);
    object->palette[59].m[3][2] = object->keyColor;
  };
  for (std::uint32_t id = 1; id <= 120; ++id) {
    place(id);
  }
  const auto ids = [](const auto& list) {
    std::vector<float> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].keyColor, list[i].palette[59].m[3][2]) << "a record came apart at " << i;
      out.push_back(list[i].keyColor);
    }
    return out;
  };
  CFrameLists framed;
  constexpr int kFrames = 7;
  constexpr int kSorts = 5; // the G-buffer, three masks and a shadow map
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // Keys in rows of ties that drift from frame to frame, a few NaNs, some objects
    // gone, some new (below and above the IDs kept) and a few turned translucent.
    for (auto& [id, object] : objects) {
      const std::uint32_t turn = id * 7 + static_cast<std::uint32_t>(frame) * 13;
      object->sortKey = turn % 17 == 5 ? kNaN : static_cast<float>((turn / 3) % 6);
      object->translucent = (id + static_cast<std::uint32_t>(frame)) % 11 == 0;
    }
    if (frame > 0) {
      for (std::uint32_t id = static_cast<std::uint32_t>(frame); id <= 120; id += 9) {
        objects.erase(id);
      }
      place(200 + static_cast<std::uint32_t>(frame));
      place(1000 - static_cast<std::uint32_t>(frame));
    }
    AnimatedInstanceMap map;
    // One frame draws none of them (a state over the play), and the next all again.
    for (auto& [id, object] : objects) {
      if (frame != 3) {
        map[id] = object.get();
      }
    }
    map[500] = nullptr; // an ID whose instance is gone
    CFrameLists now;
    now.CollectAnimatedInstances(map);
    framed.DeferMoves();
    framed.CollectAnimatedInstances(map);
    EXPECT_EQ(ids(framed.AnimatedOpaqueInOrder()), ids(now.animatedOpaque)) << "collected";
    EXPECT_EQ(ids(framed.AnimatedTranslucentInOrder()), ids(now.animatedTranslucent)) << "collected";
    for (int sort = 0; sort < kSorts; ++sort) {
      SCOPED_TRACE("sort " + std::to_string(sort));
      now.SortAnimatedOpaque();
      framed.SortAnimatedOpaque();
      EXPECT_EQ(ids(framed.AnimatedOpaqueInOrder()), ids(now.animatedOpaque));
      now.SortAnimatedTranslucent();
      framed.SortAnimatedTranslucent();
      EXPECT_EQ(ids(framed.AnimatedTranslucentInOrder()), ids(now.animatedTranslucent));
    }
    framed.SettleMoves();
    EXPECT_EQ(ids(framed.animatedOpaque), ids(now.animatedOpaque)) << "settled";
    EXPECT_EQ(ids(framed.animatedTranslucent), ids(now.animatedTranslucent)) << "settled";
  }
  // Collected outside a frame, the lists stand in ID order as they are.
  AnimatedInstanceMap map;
  for (auto& [id, object] : objects) {
    object->translucent = false;
    map[id] = object.get();
  }
  framed.CollectAnimatedInstances(map);
  std::vector<float> inIdOrder;
  for (auto& [id, object] : objects) {
    inIdOrder.push_back(static_cast<float>(id));
  }
  EXPECT_EQ(ids(framed.animatedOpaque), inIdOrder);
}

TEST(FrameListsTest, KeysAreTheProjectedDepthOrTheViewDepth) {
  CFrameLists lists;
  CMatrix world;
  world.SetIdentity();
  world.m[3][0] = 1;
  world.m[3][1] = 2;
  world.m[3][2] = 3;
  CMatrix view;
  view.SetIdentity();
  view.m[3][2] = 10; // the camera 10 units back
  CMatrix projection;
  projection.SetIdentity();
  projection.m[2][2] = 4;
  projection.m[3][2] = -1;
  CRenderInstance item;
  item.world = world;
  lists.staticOpaque.push_back(item);
  item.translucent = true;
  lists.staticTranslucent.push_back(item);
  CAnimatedRenderInstance skinned;
  skinned.world = world;
  skinned.sortKey = 42;
  lists.animatedOpaque.push_back(skinned);
  skinned.translucent = true;
  lists.animatedTranslucent.push_back(skinned);

  lists.ComputeDepthKeys(view, projection);
  // (0, 0, 13, 1) projected: 13 * 4 - 1.
  EXPECT_EQ(lists.staticOpaque[0].sortKey, 51.0f);
  EXPECT_EQ(lists.staticTranslucent[0].sortKey, 51.0f);
  // (p - view row 4) . view row 3 = (1, 2, 3 - 10) . (0, 0, 1).
  EXPECT_EQ(lists.animatedOpaque[0].sortKey, -7.0f);
  EXPECT_EQ(lists.animatedTranslucent[0].sortKey, 42.0f) << "the animated translucent list gets no key";
}

TEST(FrameListsTest, SkinnedRecordsAreCopiedWholeWithTheirPalette) {
  auto walker = std::make_unique<CAnimatedRenderInstance>();
  walker->palette[59].m[2][1] = 7.5f;
  walker->meshIndex = 4;
  auto glass = std::make_unique<CAnimatedRenderInstance>();
  glass->translucent = true;
  glass->palette[0].m[0][0] = 2.5f;
  AnimatedInstanceMap map;
  map[8] = walker.get();
  map[3] = glass.get();
  map[5] = nullptr;
  CFrameLists lists;
  lists.CollectAnimatedInstances(map);
  ASSERT_EQ(lists.animatedOpaque.size(), 1u);
  ASSERT_EQ(lists.animatedTranslucent.size(), 1u);
  EXPECT_EQ(lists.animatedOpaque[0].meshIndex, 4);
  EXPECT_EQ(lists.animatedOpaque[0].palette[59].m[2][1], 7.5f);
  EXPECT_EQ(lists.animatedTranslucent[0].palette[0].m[0][0], 2.5f);
  // The copy is taken: what the owner does next is not drawn this frame.
  walker->palette[59].m[2][1] = 0.0f;
  EXPECT_EQ(lists.animatedOpaque[0].palette[59].m[2][1], 7.5f);
}

} // namespace
