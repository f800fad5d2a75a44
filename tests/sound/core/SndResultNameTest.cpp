/*
 * Checks the text that SndResultName gives for result codes, and that GoogleTest prints the same
 * text. One table of codes and spellings feeds both the parameterised test and the check that no
 * two names are equal. Separate tests compare chosen codes with literal numbers and look at values
 * without a name. The last test provokes failing checks on purpose and searches their messages for
 * the names.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sound/core/SndTypes.h"

namespace {

// Pairs a code with its expected spelling, written as a separate string so that a wrong name
// cannot confirm itself.
struct NamedResult {
  SNDRESULT result;
  const char* name;
};

// Every code the engine names, with the number it must keep.
constexpr NamedResult kNamedResults[] = {
    {SND_Success, "SND_Success"},
    {SND_Fail, "SND_Fail"},
    {SND_NotHandled, "SND_NotHandled"},
    {SND_NotImplemented, "SND_NotImplemented"},
    {SND_BadMediaHeader, "SND_BadMediaHeader"},
    {SND_InvalidPoolId, "SND_InvalidPoolId"},
    {SND_IdNotFound, "SND_IdNotFound"},
    {SND_StateNotLoaded, "SND_StateNotLoaded"},
    {SND_NoMoreData, "SND_NoMoreData"},
    {SND_StateGroupNotFound, "SND_StateGroupNotFound"},
    {SND_TransitionUserNotAdded, "SND_TransitionUserNotAdded"},
    {SND_AlreadyTransitionUser, "SND_AlreadyTransitionUser"},
    {SND_NotTransitionUser, "SND_NotTransitionUser"},
    {SND_InvalidParameter, "SND_InvalidParameter"},
    {SND_PathNotInList, "SND_PathNotInList"},
    {SND_PathItemEmpty, "SND_PathItemEmpty"},
    {SND_PathNotRunning, "SND_PathNotRunning"},
    {SND_PathNotPaused, "SND_PathNotPaused"},
    {SND_PathUserNotAdded, "SND_PathUserNotAdded"},
    {SND_NotPathUser, "SND_NotPathUser"},
    {SND_NeedsData, "SND_NeedsData"},
    {SND_DataReady, "SND_DataReady"},
    {SND_NoDataReady, "SND_NoDataReady"},
    {SND_InsufficientMemory, "SND_InsufficientMemory"},
    {SND_TransferCancelled, "SND_TransferCancelled"},
    {SND_ShortBankRead, "SND_ShortBankRead"},
    {SND_StreamHeaderNotReady, "SND_StreamHeaderNotReady"},
    {SND_WrongBankVersion, "SND_WrongBankVersion"},
    {SND_FileNotFound, "SND_FileNotFound"},
    {SND_FormatNotSupported, "SND_FormatNotSupported"},
    {SND_BankAlreadyLoaded, "SND_BankAlreadyLoaded"},
    {SND_MemoryMgrNotInitialized, "SND_MemoryMgrNotInitialized"},
    {SND_NoStreamMgr, "SND_NoStreamMgr"},
    {SND_NoSse, "SND_NoSse"},
    {SND_UnsupportedChannelConfig, "SND_UnsupportedChannelConfig"},
};

// Shows a case by its name when GoogleTest lists or reports it.
void PrintTo(const NamedResult& named, std::ostream* os) {
  *os << named.name;
}

class SndResultNameOf : public ::testing::TestWithParam<NamedResult> {};

TEST_P(SndResultNameOf, IsTheEnumeratorsOwnSpelling) {
  EXPECT_EQ(SndResultName(GetParam().result), GetParam().name);
  // PrintToString takes the path that failure messages use, so this also covers the printing of a
  // bare SNDRESULT.
  EXPECT_EQ(::testing::PrintToString(GetParam().result), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Codes, SndResultNameOf, ::testing::ValuesIn(kNamedResults),
                         [](const ::testing::TestParamInfo<NamedResult>& info) {
                           // The spelling becomes the end of the test's name. GoogleTest needs
                           // these to be unique, so a code entered twice in the table is refused
                           // there as well.
                           return std::string(info.param.name);
                         });

TEST(SndResultName, NamesAreDistinct) {
  std::set<std::string> names;
  for (const NamedResult& named : kNamedResults) {
    // insert reports false in second when the text is already in the set, which means that two
    // codes share a name.
    EXPECT_TRUE(names.insert(SndResultName(named.result)).second) << named.name;
  }
}

// The numbers are compared and logged by the game, so they never move.
TEST(SndResultName, CodesKeepTheirNumbers) {
  EXPECT_EQ(SND_Success, 1);
  EXPECT_EQ(SND_Fail, 2);
  EXPECT_EQ(SND_InvalidParameter, 31);
  EXPECT_EQ(SND_InsufficientMemory, 52);
  EXPECT_EQ(SND_FormatNotSupported, 68);
  EXPECT_EQ(SND_NoSse, 76);
  EXPECT_EQ(SND_UnsupportedChannelConfig, 78);
  // The size is fixed along with the numbers, as code that stores or passes the type depends on
  // it.
  EXPECT_EQ(sizeof(SNDRESULT), 4u);
}

// A number without an enumerator must still give readable text. -1 shows that it is printed as a
// signed value.
TEST(SndResultName, AValueWithoutANameShowsItsNumber) {
  EXPECT_EQ(SndResultName(static_cast<SNDRESULT>(35)), "SND_Unknown(35)");
  EXPECT_EQ(SndResultName(static_cast<SNDRESULT>(0)), "SND_Unknown(0)");
  EXPECT_EQ(SndResultName(static_cast<SNDRESULT>(-1)), "SND_Unknown(-1)");
  EXPECT_EQ(::testing::PrintToString(static_cast<SNDRESULT>(57)), "SND_Unknown(57)");
}

// The values are written as numbers so that the message cannot take the names from
// the expressions' text.
TEST(SndResultName, AFailedCheckPrintsTheNames) {
  // Each macro looks for one piece of text, so the same comparison runs twice: once for the name
  // of 52 and once for that of 1.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(static_cast<SNDRESULT>(52), static_cast<SNDRESULT>(1)),
                          "Which is: SND_InsufficientMemory");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(static_cast<SNDRESULT>(52), static_cast<SNDRESULT>(1)),
                          "Which is: SND_Success");
  // A failed ASSERT is fatal and needs the other macro. GoogleTest runs that statement in a
  // function of its own, so it cannot use local variables of this test.
  EXPECT_FATAL_FAILURE(ASSERT_EQ(static_cast<SNDRESULT>(1), static_cast<SNDRESULT>(35)),
                       "Which is: SND_Unknown(35)");
}

} // namespace
