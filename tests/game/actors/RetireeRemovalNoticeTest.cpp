#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/IRetireeRemovalListener.h"
#include "support/game/PlayTestSupport.h"

#include <functional>

namespace quill::test {
namespace {

// Writes down every retiree it is told of, and may run something of its own then.
class NoticeRecorder final : public IRetireeRemovalListener {
public:
  NoticeRecorder() { SubscribeRetireeRemoval(this); }
  ~NoticeRecorder() { UnsubscribeRetireeRemoval(this); }
  NoticeRecorder(const NoticeRecorder&) = delete;
  NoticeRecorder& operator=(const NoticeRecorder&) = delete;
  void OnRetireeRemoved(const CRetiree& retiree) override {
    told.push_back(&retiree);
    if (onNotice) {
      onNotice();
    }
  }
  std::vector<const CRetiree*> told;
  std::function<void()> onNotice;
};

using RetireeRemovalNoticeTest = PlayTest;

TEST_F(RetireeRemovalNoticeTest, EverySubscriberHearsOfTheRetireeThatLeavesOnce) {
  WriteWaves({{WaveSpec{1, OnPoints(2)}}});
  WriteLevel(0, Room(2));
  Start();
  NoticeRecorder first, second;
  SubscribeRetireeRemoval(&first); // a second subscription keeps one entry
  const std::vector<CRetiree*> retirees = Retirees();
  ASSERT_EQ(retirees.size(), 2u);
  retirees[1]->Remove();
  EXPECT_EQ(first.told, std::vector<const CRetiree*>{retirees[1]});
  EXPECT_EQ(second.told, std::vector<const CRetiree*>{retirees[1]});
}

TEST_F(RetireeRemovalNoticeTest, AListenerUnsubscribedDuringTheNoticeIsNotCalledAfter) {
  WriteWaves({{WaveSpec{1, OnPoints(1)}}});
  WriteLevel(0, Room(1));
  Start();
  NoticeRecorder first;
  auto second = std::make_unique<NoticeRecorder>();
  NoticeRecorder* added = nullptr;
  std::unique_ptr<NoticeRecorder> late;
  first.onNotice = [&] {
    second.reset();
    late = std::make_unique<NoticeRecorder>();
    added = late.get();
  };
  const CRetiree* const leaving = Retirees().at(0);
  Retirees()[0]->Remove();
  EXPECT_EQ(first.told, std::vector<const CRetiree*>{leaving});
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(IsSubscribedToRetireeRemoval(added));
  // The one subscribed during the notice hears of it too: it came in before its turn.
  EXPECT_EQ(added->told, std::vector<const CRetiree*>{leaving});
  late.reset();
  EXPECT_FALSE(IsSubscribedToRetireeRemoval(added));
}

} // namespace
} // namespace quill::test
