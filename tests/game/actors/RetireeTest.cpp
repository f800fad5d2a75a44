/*
 * Exercises CRetiree against the engine's registry, event system, camera and a recording sound
 * layer. A typical test builds a retiree with Make, puts it in a state or hands it an event, steps
 * it with Frames, then reads back its matrix, clip, bubble and attachments as well as what the
 * registry and sound recorder hold. One frame is 1/32 second, so timers come out as exact binary
 * fractions and many results can be compared with plain equality. The event system and camera are
 * singletons reached through GetInstance. Remove ends a retiree, so anything needed afterwards is
 * copied out before that call.
 */
#include "engine/render/CAnimationClip.h"
#include "engine/render/CGPUAnimatedMesh.h"
#include "support/game/RetireeTestSupport.h"

#include <limits>

namespace quill::test {
namespace {

// One row per kind. clips is the number of actions in the kind's mesh, and lastClip is a piece of
// the name of the clip in the push slot. straw also stands for having no rotate clips, which is
// why that kind counts 10 clips where the others count 12.
struct KindCase {
  const char* name;
  std::int32_t kind;
  float radius;
  std::size_t clips;
  const char* lastClip;
  bool straw;
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a case fails;
// without it the struct would be dumped as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

// Joins the shared fixture with the parameter interface, so a TEST_P body can use both the
// fixture's helpers and GetParam.
class RetireeKindTest : public RetireeTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RetireeKindTest, IsBuiltWithItsClipsAttachmentsAndRegistrations) {
  const KindCase& c = GetParam();
  CRetiree* const retiree = Make(c.kind, 10.0f, 20.0f);
  ASSERT_NE(retiree, nullptr);
  EXPECT_EQ(retiree->GetType(), GameObjectType::Retiree);
  EXPECT_EQ(retiree->CollisionRadius(), c.radius);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
  // Zero is the state held before the first SetState, so building a retiree counts as a change
  // from 0 to walking.
  EXPECT_EQ(retiree->PreviousState(), 0);
  EXPECT_EQ(retiree->CurrentClip(), CRetiree::kClipWalk);
  // A mesh or clip that fails to load is reported in a message box, so an empty list means all the
  // files were found.
  EXPECT_TRUE(Boxes().empty());

  // Every clip joined the one mesh, in its slot.
  const auto* mesh =
      dynamic_cast<const CGPUAnimatedMesh*>(video.GetResource(retiree->GetRenderInstance()->meshIndex));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->Actions().size(), c.clips);
  // Checks the slot itself and not just the total: a Wheeler must leave the rotate slot empty, not
  // fill it with some other clip.
  EXPECT_EQ(mesh->Actions().count(CRetiree::kClipRotateCW), c.straw ? 0u : 1u);
  ASSERT_EQ(mesh->Actions().count(CRetiree::kClipPush), 1u);
  EXPECT_NE(mesh->Actions().at(CRetiree::kClipPush)->name.find(c.lastClip), std::string::npos);

  // The instance that is in the animated map is the one the retiree draws with.
  ASSERT_EQ(registry.AnimatedInstances().count(retiree->GetID()), 1u);
  EXPECT_EQ(registry.AnimatedInstances().at(retiree->GetID()), retiree->GetRenderInstance());

  // Attachments: made, hidden, and in the maps with the instance each holds now.
  ASSERT_NE(retiree->Bubble(), nullptr);
  ASSERT_NE(retiree->FloorMarker(), nullptr);
  ASSERT_NE(retiree->StunEffect(), nullptr);
  ASSERT_NE(retiree->Sombrero(), nullptr);
  for (IGameObject* attached : std::vector<IGameObject*>{retiree->Bubble(), retiree->FloorMarker(),
                                                         retiree->StunEffect(), retiree->Sombrero()}) {
    // An attachment has an entry in the instance map under its own ID, yet is not a live object of
    // the registry. The retiree must therefore take both the entry and the attachment away when it
    // goes.
    ASSERT_EQ(registry.StaticInstances().count(attached->GetID()), 1u);
    EXPECT_EQ(registry.StaticInstances().at(attached->GetID()), attached->GetRenderInstance());
    EXPECT_FALSE(Live(attached)) << "the retiree owns its attachments, not the registry";
  }
  EXPECT_FALSE(retiree->FloorMarker()->GetRenderInstance()->visible);
  EXPECT_FALSE(retiree->StunEffect()->GetRenderInstance()->visible);
  EXPECT_FALSE(retiree->Sombrero()->GetRenderInstance()->visible);
  EXPECT_EQ(retiree->Sombrero()->GetType(), GameObjectType::Decal);
  EXPECT_GE(retiree->Sombrero()->GetRenderInstance()->meshIndex, 0);
  // Row 3 of a world matrix holds the translation, so [3][1] is the height above the ground.
  EXPECT_EQ(retiree->StunEffect()->GetRenderInstance()->world.m[3][1], KindTable(c.kind).headHeight);
  ASSERT_EQ(retiree->Straw() != nullptr, c.straw);
  if (c.straw) {
    ASSERT_EQ(registry.AnimatedInstances().count(retiree->Straw()->GetID()), 1u);
    EXPECT_EQ(registry.AnimatedInstances().at(retiree->Straw()->GetID()),
              retiree->Straw()->GetRenderInstance());
    EXPECT_FALSE(retiree->Straw()->GetRenderInstance()->visible);
    // The straw wears its own texture, which its mesh file does not name.
    const auto* strawMesh = dynamic_cast<const CGPUAnimatedMesh*>(
        video.GetResource(retiree->Straw()->GetRenderInstance()->meshIndex));
    ASSERT_NE(strawMesh, nullptr);
    const IVideoResource* const strawTexture = video.GetResource(strawMesh->textureIndex);
    ASSERT_NE(strawTexture, nullptr);
    EXPECT_STREQ(strawTexture->FileName(), CStraw::kTexture);
  }

  // Listens to 3, 8, 12, 13 and 27; has a sound object of its own.
  CEventSystem* const events = CEventSystem::GetInstance();
  for (const std::int32_t type : {3, 8, 12, 13, 27}) {
    EXPECT_TRUE(events->IsRegistered(type, retiree)) << type;
  }
  EXPECT_NE(retiree->OwnSoundObject(), 0u);
  EXPECT_NE(std::find(sound.calls.begin(), sound.calls.end(),
                      "RegisterGameObj " + std::to_string(retiree->OwnSoundObject())),
            sound.calls.end());
  // Queued at the play state's end line.
  EXPECT_EQ(retiree->Endline(), &play.endline);
  ASSERT_EQ(play.endline.Records().size(), 1u);

  // Both numbers are copied before Remove, because the retiree cannot be asked for them
  // afterwards.
  const std::uint32_t id = retiree->GetID();
  const std::uint32_t soundObject = retiree->OwnSoundObject();
  // Its place as a listener, taken while it lives: the event system keeps that address.
  const IListener* const listener = retiree;
  retiree->Remove();
  EXPECT_EQ(registry.AnimatedInstances().count(id), 0u);
  // The whole map must be empty, not just lack one ID: the entries of the bubble, marker, stun
  // effect and hat go together with their owner.
  EXPECT_TRUE(registry.StaticInstances().empty());
  EXPECT_TRUE(play.endline.Records().empty());
  EXPECT_EQ(play.removed, 1);
  for (const std::int32_t type : {3, 8, 12, 13, 27}) {
    EXPECT_FALSE(events->IsRegistered(type, listener)) << type;
  }
  // Unregistering the sound object has to be the last sound call, since any stop event posted
  // during destruction still needs that object.
  EXPECT_EQ(sound.calls.back(), "UnregisterGameObj " + std::to_string(soundObject));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RetireeKindTest,
                         ::testing::Values(KindCase{"Waddler", 1, 9.0f, 12, "WaddlerPush", false},
                                           KindCase{"Walker", 2, 18.0f, 12, "WalkerPush", false},
                                           KindCase{"Wheeler", 3, 11.0f, 10, "WheelerPush", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, AKindOutsideTheThreeIsRefusedByWhoeverBuildsOne) {
  // The valid kinds are 1 to 3, so 0 and 4 are the nearest values outside on either side.
  for (const std::int32_t kind : {0, 4, -1, 1000}) {
    EXPECT_EQ(Make(kind), nullptr) << kind;
  }
  // A refused kind must not leave a half-built object behind in the registry.
  EXPECT_TRUE(registry.Objects().empty());
  // Built directly, it indexes no table: no clips, no width, the Waddler's marker.
  CRetiree odd(7, false, true, CMatrix());
  EXPECT_EQ(odd.CollisionRadius(), 0.0f);
  // Hurrying would normally give a speed for the kind; kind 7 has none, so the speed stays 0 and
  // the update that follows must cope with that.
  odd.SetState(CRetiree::kHurrying);
  EXPECT_EQ(odd.Speed(), 0.0f);
  odd.Update(kFrame);
}

TEST_F(RetireeTest, APreviewHasNothingAttachedAndTouchesNothingInUpdateOrDestruction) {
  // The second argument makes a preview. It is given no state, endline, listener entries or sound
  // object, so both Update and the destructor must get by without them.
  CRetiree* const preview = CRetiree::Create(CRetiree::kWheeler, true, false, CMatrix());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Bubble(), nullptr);
  EXPECT_EQ(preview->FloorMarker(), nullptr);
  EXPECT_EQ(preview->StunEffect(), nullptr);
  EXPECT_EQ(preview->Sombrero(), nullptr);
  EXPECT_EQ(preview->Straw(), nullptr);
  EXPECT_EQ(preview->GetState(), 0);
  EXPECT_EQ(preview->Endline(), nullptr);
  EXPECT_TRUE(registry.AnimatedInstances().empty());
  EXPECT_FALSE(CEventSystem::GetInstance()->IsRegistered(3, preview));
  // Counted before the update and compared after the deletion, so a sound call from either step
  // shows up.
  const std::size_t calls = sound.calls.size();
  preview->Update(kFrame);
  EXPECT_TRUE(Finite(preview->World()));
  // The preview was never added to the registry, so the test has to free it itself.
  PoolDelete(preview);
  EXPECT_EQ(sound.calls.size(), calls) << "no sound object to register or unregister";
}

TEST_F(RetireeTest, AttachmentsThatCouldNotBeMadeAreNeverTouched) {
  // Without the effect templates no effect can be made.
  renderer.Shutdown();
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  ASSERT_NE(retiree, nullptr);
  EXPECT_EQ(retiree->Bubble(), nullptr);
  EXPECT_EQ(retiree->FloorMarker(), nullptr);
  EXPECT_EQ(retiree->StunEffect(), nullptr);
  // Runs a spread of states for a few frames each, so that entering, updating and leaving them all
  // happen with null effect pointers.
  for (const std::int32_t state : {1, 2, 3, 4, 8, 9, 14, 16, 21, 24}) {
    retiree->SetState(state);
    Frames(3);
  }
  // Top-down view is where the floor marker would be shown, so this takes the path that needs the
  // missing marker.
  CCamera::GetInstance().SetMode(CCamera::kTopDown);
  Frames(2);
  retiree->SetThoughtIcon(4);
  retiree->FadeThoughtBubble();
  // 200 frames are 6.25 seconds, longer than the 3 second fade, so the bubble's end is also
  // reached without a bubble.
  Frames(200);
  retiree->Remove();
  EXPECT_TRUE(registry.Objects().empty());
  // Brings the renderer up again on the same device, undoing the shutdown at the top of the test.
  renderer.Init(device.Get(), nullptr, device->Params());
}

// blend is the time asked for and duration the time the controller should really use. duration is
// not looked at when cut is true.
struct ClipCase {
  const char* name;
  std::int32_t kind;
  std::int32_t slot;
  float blend;
  bool cut;        // switched at once
  double duration; // of the blend otherwise
};

void PrintTo(const ClipCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeClipTest : public RetireeTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(RetireeClipTest, PlayAnimationCutsOrBlends) {
  const ClipCase& c = GetParam();
  CRetiree* const retiree = Make(c.kind);
  // Lets the walk clip run off zero first, so that an animation time of 0 after the call proves
  // the new clip started from its beginning.
  Frames(3);
  retiree->PlayAnimation(c.slot, c.blend);
  EXPECT_EQ(retiree->CurrentClip(), c.slot);
  EXPECT_EQ(retiree->AnimationTime(), 0.0);
  EXPECT_EQ(retiree->Controller().Blending(), !c.cut);
  if (!c.cut) {
    EXPECT_DOUBLE_EQ(retiree->Controller().BlendDuration(), c.duration);
  }
}

INSTANTIATE_TEST_SUITE_P(Blends, RetireeClipTest,
                         ::testing::Values(ClipCase{"WheelerBelowATenthCutsAtOnce", 3, 1, 0.05f, true, 0.0},
                                           ClipCase{"WaddlerBelowATenthBlendsOverATenth", 1, 1, 0.05f, false,
                                                    static_cast<double>(0.1f)},
                                           ClipCase{"WalkerBelowATenthBlendsOverATenth", 2, 3, 0.01f, false,
                                                    static_cast<double>(0.1f)},
                                           ClipCase{"ZeroCutsForEveryKind", 1, 2, 0.0f, true, 0.0},
                                           ClipCase{"NegativeCuts", 2, 2, -1.0f, true, 0.0},
                                           ClipCase{"WheelerATenthBlends", 3, 4, 0.1f, false,
                                                    static_cast<double>(0.1f)},
                                           ClipCase{"LongBlendKept", 1, 6, 0.5f, false, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, PlayAnimationOfTheCurrentSlotOrAMissingClipChangesNothing) {
  CRetiree* const retiree = Make(CRetiree::kWheeler);
  Frames(5);
  const double time = retiree->AnimationTime();
  // A blend of 0 would cut to any other clip and reset the time. Asking for the slot already
  // playing must return before that, or a state that repeats its request would hold the clip on
  // its first frame.
  retiree->PlayAnimation(CRetiree::kClipWalk, 0.0f);
  EXPECT_EQ(retiree->AnimationTime(), time);
  EXPECT_FALSE(retiree->Controller().Blending());
  // The Wheeler has no rotate clips: the walk plays on.
  retiree->PlayAnimation(CRetiree::kClipRotateCW, 0.1f);
  retiree->PlayAnimation(CRetiree::kClipRotateCCW, 0.1f);
  retiree->PlayAnimation(-1, 0.1f);
  retiree->PlayAnimation(12, 0.1f);
  EXPECT_EQ(retiree->CurrentClip(), CRetiree::kClipWalk);
  EXPECT_EQ(retiree->AnimationTime(), time);
}

TEST_F(RetireeTest, AClipFileThatFailedToLoadKeepsTheCurrentClip) {
  // The file is removed before Make, because the clips are loaded while the retiree is built.
  std::filesystem::remove(dir_.Path() / "Resources/Meshes/WalkerDance.meb");
  CRetiree* const retiree = Make(CRetiree::kWalker);
  EXPECT_EQ(Boxes().size(), 1u) << "the missing file is reported";
  retiree->PlayAnimation(CRetiree::kClipDance, 0.05f);
  EXPECT_EQ(retiree->CurrentClip(), CRetiree::kClipWalk);
  StandInDistraction* const stall = Add<StandInDistraction>(0);
  PlaceObject(*stall, 0.0f, 5.0f);
  // The distraction is set before the state, so the distracted state has an object to work with
  // from its first frame.
  retiree->SetDistraction(stall);
  retiree->SetState(CRetiree::kDistracted);
  // Entering a state goes by the same rule as a direct call: with the clip missing, the walk plays
  // on.
  EXPECT_EQ(retiree->CurrentClip(), CRetiree::kClipWalk);
  Frames(2);
}

// refused marks an index the bubble rejects with an error box, keeping the icon it had.
struct IconCase {
  const char* name;
  std::int32_t icon;
  bool refused;
};

void PrintTo(const IconCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeIconTest : public RetireeTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(RetireeIconTest, SetThoughtIconShowsTheBubbleOrRefusesTheIcon) {
  const IconCase& c = GetParam();
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  // Icon 6 runs for 10 frames first, which brings the timer from 6 to 5.6875. The later checks for
  // a timer of 6 and an alpha of 0 can then only pass if the second call restarted the fade.
  retiree->SetThoughtIcon(6);
  Frames(10);
  // Clears earlier boxes so that the list compared below holds only what the next call reports.
  plat::ClearRecordedMessageBoxes();
  retiree->SetThoughtIcon(c.icon);
  CThoughtBubbleEffect* const bubble = retiree->Bubble();
  EXPECT_TRUE(bubble->GetRenderInstance()->visible);
  EXPECT_EQ(bubble->GetRenderInstance()->ambient.a, 0.0f);
  // These checks hold for a refused icon too: it leaves the old picture in place but still shows
  // the bubble and starts its fade again.
  EXPECT_EQ(retiree->BubbleTimer(), 6.0f);
  EXPECT_FALSE(retiree->IsBubbleFading());
  if (c.refused) {
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error: Thought bubble error: index out of range"});
    EXPECT_EQ(retiree->ThoughtIcon(), 6);
    EXPECT_EQ(bubble->Entry(), 6u);
  } else {
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(retiree->ThoughtIcon(), c.icon);
    EXPECT_EQ(bubble->Entry(), static_cast<std::uint32_t>(c.icon));
    EXPECT_EQ(bubble->Frame(), 0u);
  }
}

// Icons 0 to 20 are valid. The negative cases make sure a signed index is refused before it can
// turn into a huge unsigned entry.
INSTANTIATE_TEST_SUITE_P(
    Icons, RetireeIconTest,
    ::testing::Values(IconCase{"First", 0, false}, IconCase{"Last", 20, false},
                      IconCase{"PastTheStrip", 21, true}, IconCase{"FarPastTheStrip", 1000, true},
                      IconCase{"MinusOne", -1, true},
                      IconCase{"VeryNegative", std::numeric_limits<std::int32_t>::min(), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, TheSameIconWhileNotFadingDoesNothing) {
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  retiree->SetThoughtIcon(6);
  Frames(16);
  // Half a second has passed, so the timer is at 5.5 and a wrongful restart would be seen as 6.
  const float timer = retiree->BubbleTimer();
  retiree->SetThoughtIcon(6);
  EXPECT_EQ(retiree->BubbleTimer(), timer);
  retiree->FadeThoughtBubble();
  // The timer runs from 6 to 3 while fading in, is held at 3, and runs from 3 to 0 while fading
  // out. Asking for a fade jumps straight to 3, even in the middle of fading in.
  EXPECT_EQ(retiree->BubbleTimer(), 3.0f);
  // The same icon is ignored only while the bubble is not fading. Once it is, the call brings the
  // bubble back from the start.
  retiree->SetThoughtIcon(6);
  EXPECT_EQ(retiree->BubbleTimer(), 6.0f);
}

TEST_F(RetireeTest, TheBubbleFadesInStaysUntilFadedAndGoesThreeSecondsLater) {
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  retiree->SetState(CRetiree::kIdle); // bounce count 3, no moving
  retiree->SetThoughtIcon(6);
  CRenderInstance* const bubble = retiree->Bubble()->GetRenderInstance();
  Frames(48); // 1.5 s: half faded in
  // Alpha is stepped to a byte: half of 255 is 127.5, which becomes 128, hence 128/255 and not
  // 0.5.
  EXPECT_EQ(bubble->ambient.a, 128.0f / 255.0f);
  Frames(48);
  Frames(320); // 10 s more: held, fully shown
  EXPECT_TRUE(bubble->visible);
  // The timer waits here for FadeThoughtBubble, however long that takes; without the hold the
  // bubble would vanish by itself.
  EXPECT_EQ(retiree->BubbleTimer(), 3.0f);
  EXPECT_EQ(bubble->ambient.a, 1.0f);
  EXPECT_EQ(retiree->ThoughtIcon(), 6);
  retiree->FadeThoughtBubble();
  Frames(1);
  // The fading picture is the next entry in the strip, 6 + 1 = 7. The change comes with the first
  // update after the call, and must not be made again on later frames.
  EXPECT_EQ(retiree->ThoughtIcon(), 7) << "its fading twin";
  EXPECT_EQ(retiree->Bubble()->Entry(), 7u);
  Frames(1);
  EXPECT_EQ(retiree->ThoughtIcon(), 7) << "steps once";
  // This makes 95 frames since the fade began, leaving 1/32 second on the timer, so the bubble
  // must still be visible.
  Frames(93);
  EXPECT_TRUE(bubble->visible);
  Frames(1); // 96 frames: 3 s
  EXPECT_FALSE(bubble->visible);
  EXPECT_EQ(retiree->ThoughtIcon(), -1);
  EXPECT_EQ(retiree->BubbleTimer(), 0.0f);
}

TEST_F(RetireeTest, GetBodyAndTheCameraModes) {
  CRetiree* const retiree = Make(CRetiree::kWalker, 12.0f, -30.0f);
  Capsule body;
  retiree->GetBody(body);
  EXPECT_EQ(body.bottom.x, 12.0f);
  EXPECT_EQ(body.bottom.z, -30.0f);
  EXPECT_EQ(body.top.y, body.bottom.y + 40.0f);
  EXPECT_EQ(body.radius, 18.0f);
  // An idle retiree does not walk, so its position can be compared exactly after a frame.
  retiree->SetState(CRetiree::kIdle);
  CCamera::GetInstance().SetMode(CCamera::kTopDown);
  Frames(1);
  const CRenderInstance* const marker = retiree->FloorMarker()->GetRenderInstance();
  EXPECT_TRUE(marker->visible);
  // The top-down view swaps the body for the marker, and the follow view swaps them back. The
  // bubble is sized to match, 25 wide from above and 5 wide in follow view.
  EXPECT_FALSE(retiree->GetRenderInstance()->visible);
  EXPECT_EQ(marker->world.m[3][0], 12.0f);
  EXPECT_EQ(marker->world.m[3][1], 50.0f);
  EXPECT_EQ(marker->world.m[3][2], -30.0f);
  EXPECT_EQ(retiree->Bubble()->Width(), 25.0f);
  CCamera::GetInstance().SetMode(CCamera::kFollow);
  Frames(1);
  EXPECT_FALSE(marker->visible);
  EXPECT_TRUE(retiree->GetRenderInstance()->visible);
  EXPECT_EQ(retiree->Bubble()->Width(), 5.0f);
  EXPECT_EQ(retiree->Bubble()->GetRenderInstance()->world.m[3][1], 40.0f);
}

// The hat looks for a head joint by name. Without one it takes the retiree's matrix unchanged,
// with none of the half turn or offset it gets when the joint is found, so all sixteen cells must
// match exactly.
TEST_F(RetireeTest, AJointTheMeshLacksLeavesTheHatAtTheRetireesMatrix) {
  CRetiree* const retiree = Make(CRetiree::kWaddler, 5.0f, 6.0f, 30.0f);
  retiree->SetState(CRetiree::kIdle);
  Frames(1);
  const CMatrix& hat = retiree->Sombrero()->GetRenderInstance()->world;
  const CMatrix& own = retiree->World();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(hat.m[r][c], own.m[r][c]) << r << c;
    }
  }
}

TEST_F(RetireeTest, TurnTowardsInterpolatesAndEnds) {
  CRetiree* const retiree = Make(CRetiree::kWaddler, 3.0f, 4.0f);
  CMatrix target;
  target.SetIdentity();
  target.RotateYDegrees(90.0f);
  retiree->SetMoveVector(CVector3(1.0f, 0.0f, 0.0f));
  // Each call advances the turn by 0.5 of a length of 1. The first call thus reaches 45 of the 90
  // degrees, where the x part of the facing is sin 45, about 0.707.
  EXPECT_TRUE(retiree->TurnTowards(1.0f, 0.5f, target));
  // Half way from +z to +x, the place kept.
  EXPECT_NEAR(retiree->World().m[2][0], std::sin(0.25f * 3.14159265f), 1e-5f);
  EXPECT_EQ(retiree->World().m[3][0], 3.0f);
  EXPECT_EQ(retiree->World().m[3][2], 4.0f);
  EXPECT_TRUE(retiree->TurnTowards(1.0f, 0.5f, target));
  EXPECT_NEAR(retiree->World().m[2][0], 1.0f, 1e-5f);
  // The call that arrives at the target still returns true; only the next one reports the end and
  // clears the move vector. A caller looping on the result needs that extra call.
  EXPECT_FALSE(retiree->TurnTowards(1.0f, 0.5f, target));
  EXPECT_EQ(retiree->MoveVector().Length(), 0.0f);
}

TEST_F(RetireeTest, NoTurnPutsNaNIntoAZeroWorld) {
  // The render instance's zero world has no rotation to turn from.
  CRetiree* const retiree = CRetiree::Create(CRetiree::kWalker, false, false, CMatrix());
  registry.AddObject(retiree);
  CMatrix target;
  target.SetIdentity();
  retiree->TurnTowards(1.0f, 0.25f, target);
  EXPECT_TRUE(Finite(retiree->World()));
  // The states run one after another on the same retiree, so a NaN written by one would be carried
  // into those that follow.
  for (const std::int32_t state : {2, 3, 12, 14, 16, 22, 25}) {
    retiree->SetState(state);
    Frames(4);
    EXPECT_TRUE(Finite(retiree->World())) << state;
  }
}

// Event 3 carries the hero: a retiree close by, in front of it, turns to its facing.
TEST_F(RetireeTest, TheHerosNudgeTurnsARetireeInFrontOfIt) {
  StandInHero hero;
  // The reach is the hero's 10, the Waddler's 9 and 10 more, 29 in all, so a distance of 25 is
  // inside it.
  CRetiree* const retiree = Make(CRetiree::kWaddler, 0.0f, 25.0f);
  // The pointer travels as an integer, and such a round trip is only valid for the same pointer
  // type. The cast to IGameObject* therefore comes first, since a base may lie at another address
  // than the whole object.
  CEventSystem::GetInstance()->PostEvent(CRetiree::kHeroNudgeEvent,
                                         reinterpret_cast<std::uintptr_t>(static_cast<IGameObject*>(&hero)));
  CEventSystem::GetInstance()->DispatchEvents();
  EXPECT_EQ(retiree->GetState(), CRetiree::kTurnedByHero);
  // The link runs both ways: the hero keeps a pointer to the retiree it turns, so the retiree has
  // to clear it when it is removed, or the hero would be left with a dangling pointer.
  EXPECT_EQ(hero.target, retiree);
  EXPECT_EQ(retiree->TurnAngle(), 0.0f);
  EXPECT_EQ(retiree->Facing().m[3][2], 25.0f);
  // Once turned it stands idle and says so.
  Frames(2);
  EXPECT_EQ(retiree->GetState(), CRetiree::kIdle);
  EXPECT_EQ(CountPosts(Code(25)), 1u);
  // Gone, it is forgotten by the hero.
  retiree->Remove();
  EXPECT_EQ(hero.target, nullptr);
}

// x and z place the retiree relative to a hero who stands at the origin and faces +z. state is
// what the retiree is doing when the nudge comes.
struct NudgeCase {
  const char* name;
  float x, z;
  std::int32_t state;
  bool turns;
};

void PrintTo(const NudgeCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeNudgeTest : public RetireeTest, public ::testing::WithParamInterface<NudgeCase> {};

// Both distance and direction decide. At (30, 10) the retiree is about 31.6 away, inside the
// Walker's 38, but some 72 degrees off the hero's facing, so it is left alone. At exactly 38 it is
// too far, because the comparison is strict. A retiree that is leaving or electrocuted ignores the
// nudge even straight ahead.
TEST_P(RetireeNudgeTest, EventThreeTurnsOnlyARetireeCloseAndInFront) {
  const NudgeCase& c = GetParam();
  StandInHero hero;
  CRetiree* const retiree = Make(CRetiree::kWalker, c.x, c.z);
  retiree->SetState(c.state);
  GameEvent nudge{CRetiree::kHeroNudgeEvent,
                  reinterpret_cast<std::uintptr_t>(static_cast<IGameObject*>(&hero))};
  // Handed over directly instead of being queued, so no other event or listener takes part.
  retiree->HandleEvent(nudge);
  EXPECT_EQ(retiree->GetState() == CRetiree::kTurnedByHero, c.turns);
  EXPECT_EQ(hero.target == retiree, c.turns);
  // On the hero's own spot the direction between them has no length, and dividing by it would give
  // NaN.
  EXPECT_TRUE(std::isfinite(retiree->TurnAngle()));
}

// The hero's body 10, the Walker's 18, plus 10: nearer than 38.
INSTANTIATE_TEST_SUITE_P(
    Places, RetireeNudgeTest,
    ::testing::Values(NudgeCase{"StraightAhead", 0.0f, 30.0f, CRetiree::kWalking, true},
                      NudgeCase{"SlightlyAside", 5.0f, 30.0f, CRetiree::kWalking, true},
                      NudgeCase{"FarAside", 30.0f, 10.0f, CRetiree::kWalking, false},
                      NudgeCase{"Behind", 0.0f, -30.0f, CRetiree::kWalking, false},
                      NudgeCase{"TooFar", 0.0f, 38.0f, CRetiree::kWalking, false},
                      NudgeCase{"OnTheHerosOwnSpot", 0.0f, 0.0f, CRetiree::kWalking, true},
                      NudgeCase{"Leaving", 0.0f, 30.0f, CRetiree::kLeaving, false},
                      NudgeCase{"Electrocuted", 0.0f, 30.0f, CRetiree::kElectrocuted, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, EventsEightAndTwelveHurryAndDazeIt) {
  CRetiree* const retiree = Make(CRetiree::kWheeler);
  CEventSystem* const events = CEventSystem::GetInstance();
  events->PostEvent(CRetiree::kHurryEvent, 0);
  events->DispatchEvents();
  EXPECT_EQ(retiree->GetState(), CRetiree::kHurrying);
  events->PostEvent(CRetiree::kDizzyEvent, 0);
  events->DispatchEvents();
  EXPECT_EQ(retiree->GetState(), CRetiree::kDizzy);
  // Events 13 and 27 are registered for but change nothing, so the retiree stays dizzy.
  events->PostEvent(CRetiree::kIgnoredEvent13, 0);
  events->PostEvent(CRetiree::kIgnoredEvent27, 0);
  events->DispatchEvents();
  EXPECT_EQ(retiree->GetState(), CRetiree::kDizzy);
}

TEST_F(RetireeTest, OutsidePlayItHearsNoHeroAndQueuesNowhere) {
  // The third argument builds a retiree outside play. Unlike a preview it still listens to event
  // 12, but not to 3 or 8, and it joins no endline.
  CRetiree* const backdrop = CRetiree::Create(CRetiree::kWalker, false, true, CMatrix());
  registry.AddObject(backdrop);
  EXPECT_EQ(backdrop->Endline(), nullptr);
  EXPECT_TRUE(play.endline.Records().empty());
  EXPECT_TRUE(CEventSystem::GetInstance()->IsRegistered(12, backdrop));
  EXPECT_FALSE(CEventSystem::GetInstance()->IsRegistered(3, backdrop));
  EXPECT_FALSE(CEventSystem::GetInstance()->IsRegistered(8, backdrop));
}

// sounds lists the events expected on destruction, in order; an empty list means that none may be
// posted.
struct GoingCase {
  const char* name;
  std::int32_t kind;
  std::int32_t state;
  std::vector<std::uint32_t> sounds;
};

void PrintTo(const GoingCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeGoingTest : public RetireeTest, public ::testing::WithParamInterface<GoingCase> {};

TEST_P(RetireeGoingTest, DestructionStopsWhatItsStateSounds) {
  const GoingCase& c = GetParam();
  CRetiree* const retiree = Make(c.kind);
  retiree->SetState(c.state);
  // Five seconds on the timer outlast the single frame below, so the retiree is still stunned when
  // it is removed.
  if (c.state == CRetiree::kWhistleStunned) {
    retiree->SetStateTimer(5.0f);
  }
  Frames(1);
  const std::uint32_t object = retiree->OwnSoundObject();
  // Drops the sounds of entering the state, so that only those posted by the destruction remain.
  sound.calls.clear();
  retiree->Remove();
  std::vector<std::string> expected;
  for (const std::uint32_t id : c.sounds) {
    expected.push_back(PostOf(id, object));
  }
  // The whole list is compared, so a surplus stop event fails the test just as a missing one does.
  EXPECT_EQ(Posts(), expected);
}

// Eating depends on the kind as well as the state: the Waddler and the Walker have a sound to
// stop, the Wheeler has none.
INSTANTIATE_TEST_SUITE_P(
    States, RetireeGoingTest,
    ::testing::Values(GoingCase{"Walking", 1, CRetiree::kWalking, {}},
                      GoingCase{
                          "WhistleStunned", 1, CRetiree::kWhistleStunned, {CRetiree::kWhistleStunEndSound}},
                      GoingCase{"Dizzy", 2, CRetiree::kDizzy, {CRetiree::kStunEndSound}},
                      GoingCase{"WaddlerEating", 1, CRetiree::kEating, {CRetiree::kEatingStopSound}},
                      GoingCase{"WalkerEating", 2, CRetiree::kEating, {CRetiree::kEatingStopSound}},
                      GoingCase{"WheelerEating", 3, CRetiree::kEating, {}},
                      GoingCase{"Sombrero", 3, CRetiree::kSombrero, {CRetiree::kSombreroStopSound}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// A Waddler's walking clip with its head joint 30 above the root: the hat sits on it,
// turned half about, then 1 down and 0.5 towards its own front.
TEST_F(RetireeTest, TheHatSitsOnTheKindsHeadJoint) {
  const float minimum[3] = {-5.0f, 0.0f, -5.0f};
  const float maximum[3] = {5.0f, 30.0f, 5.0f};
  tools::SkinnedMeb mesh = tools::BoxSkinnedMeb("waddler", minimum, maximum);
  // The new joint follows the root, so it has index 1, which is the number the track below uses.
  tools::SkinnedMeb::Joint& head = mesh.joints.emplace_back();
  head.name = "joint187";
  head.parent = 0;
  tools::SkinnedMeb::Track track;
  tools::SkinnedMeb::Key start;
  tools::SetTranslation(start.local, 0.0f, 30.0f, 0.0f);
  // Both keys hold the same position, at the start and end of the clip, so the head stays at 30
  // whatever time the frame samples.
  tools::SkinnedMeb::Key end = start;
  end.time = mesh.clipLength;
  track.joint = 1;
  track.keys = {start, end};
  mesh.tracks.push_back(track);
  // Written before Make so that this mesh is the one loaded for the walk clip.
  dir_.Write("Resources/Meshes/WaddlerWalk.meb", AsText(tools::WriteSkinnedMeb(mesh)));

  CRetiree* const retiree = Make(CRetiree::kWaddler, 12.0f, -20.0f);
  retiree->SetState(CRetiree::kHeld);
  Frames(1);
  const CMatrix& hat = retiree->Sombrero()->GetRenderInstance()->world;
  // Worked through: the height is 30 - 1 = 29. The half turn points the hat's front to -z, so its
  // 0.5 forward moves z from -20 to -20.5, while x keeps the retiree's 12.
  EXPECT_NEAR(hat.m[3][0], 12.0f, 1e-4f);
  EXPECT_NEAR(hat.m[3][1], 29.0f, 1e-4f);
  EXPECT_NEAR(hat.m[3][2], -20.5f, 1e-4f);
  EXPECT_NEAR(hat.m[2][2], -1.0f, 1e-5f) << "turned half about";
}

} // namespace
} // namespace quill::test
