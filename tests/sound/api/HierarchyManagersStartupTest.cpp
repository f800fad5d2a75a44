// The hierarchy's own transition and path managers made by the engine's start-up (its
// managers 9 and 10) through the factories the hierarchy installs, sized by the
// settings, and gone again at Term; the other neighbours keep their factories.
#include <gtest/gtest.h>

#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/services/CSndHierarchyServices.h"
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

using HierarchyManagersStartupTest = SoundEngineFixture;

TEST_F(HierarchyManagersStartupTest, StartUpMakesTheRealManagersAndTermTakesThemDown) {
  NeighbourFakes::Install();
  SndInstallHierarchyManagerFactories();
  EXPECT_NE(SndGetNeighbourFactories().createUpperRenderer, nullptr) << "the renderer's factory stays";
  settings.maxNumTransitions = 0;
  settings.maxNumPaths = 7;
  StartOrFail();
  ASSERT_NE(g_pTransitionManager, nullptr);
  ASSERT_NE(g_pPathManager, nullptr);
  EXPECT_EQ(dynamic_cast<FakeTransitionManager*>(g_pTransitionManager), nullptr);
  EXPECT_EQ(g_pTransitionManager->GetMaxTransitions(), 255u) << "0 means 255";
  EXPECT_EQ(g_pPathManager->GetMaxPaths(), 7u);
  {
    // The audio thread steps the paths every buffer.
    const plat::CriticalSectionLock lock(g_SndMainLock);
    EXPECT_NE(g_pPathManager->AddPathToList(), nullptr) << "a path left for Term to free";
  }
  EXPECT_EQ(g_pHierarchy, &CSndHierarchyServices::Get()) << "the core reaches the hierarchy each buffer";
  EXPECT_EQ(NeighbourFakes::log.Lines(), (std::vector<std::string>{"renderer init"}));

  SND::SoundEngine::Term();
  ExpectNothingLeft();
  EXPECT_EQ(g_pHierarchy, nullptr);
}

} // namespace
} // namespace quill::test
