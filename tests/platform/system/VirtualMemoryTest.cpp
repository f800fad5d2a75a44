/*
 * Exercises reserving, committing, decommitting and releasing address ranges through VmAllocate
 * and VmFree. The effect is checked from outside by reading the process's memory map with Access,
 * so a page can be examined without touching it and faulting. Sizes and offsets are expressed in
 * kPage, which keeps the tests independent of the system's page size. Each successful reservation
 * is given back with a release at its base before its test ends.
 */
#include "platform/system/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using plat::VmAllocate;
using plat::VmFree;

const std::size_t kPage = plat::VmPageSize();

// The access the system gives to the page at `address` ("rw-", "r--", "---"), from the
// process's memory map; empty when nothing is mapped there.
std::string Access(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char perms[5] = {};
    // A map line starts like "1000-3000 rw-p", with the end exclusive: 0x2fff belongs to it,
    // 0x3000 does not. The fourth permission character tells private from shared and is dropped,
    // but perms needs room for it and the NUL.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) == 3 && at >= begin && at < end) {
      return std::string(perms, 3);
    }
  }
  return {};
}

bool AllZero(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

TEST(VirtualMemory, ReserveCommitWriteDecommitRelease) {
  auto* const base =
      static_cast<std::uint8_t*>(VmAllocate(nullptr, 8 * kPage, plat::kVmReserve, plat::kVmReadWrite));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % kPage, 0u);
  EXPECT_EQ(Access(base), "---") << "reserved pages are not usable yet";

  // An address inside a page commits from that page; the size covers every page touched.
  std::uint8_t* const pages = base + 2 * kPage;
  // With 4096-byte pages this asks for 8182 bytes from offset 10, ending exactly at 8192. So two
  // pages are committed, the third stays untouched, and the result is the start of the page, not
  // the address passed in.
  EXPECT_EQ(VmAllocate(pages + 10, 2 * kPage - 10, plat::kVmCommit, plat::kVmReadWrite), pages);
  EXPECT_EQ(Access(pages), "rw-");
  EXPECT_EQ(Access(pages + kPage), "rw-");
  EXPECT_EQ(Access(pages + 2 * kPage), "---");
  EXPECT_TRUE(AllZero(pages, 2 * kPage));
  // The non-zero pattern makes the later checks meaningful: it must survive a second commit, and
  // must be gone from a page that was decommitted in between.
  std::memset(pages, 0xAB, 2 * kPage);

  // Committing again keeps what is there.
  EXPECT_EQ(VmAllocate(pages, kPage, plat::kVmCommit, plat::kVmReadWrite), pages);
  EXPECT_EQ(pages[kPage - 1], 0xAB);

  EXPECT_TRUE(VmFree(pages, kPage, plat::kVmDecommit));
  EXPECT_EQ(Access(pages), "---");
  EXPECT_EQ(Access(pages + kPage), "rw-") << "only the page asked for";
  EXPECT_EQ(VmAllocate(pages, kPage, plat::kVmCommit, plat::kVmReadWrite), pages);
  EXPECT_TRUE(AllZero(pages, kPage)) << "a decommitted page comes back zero-filled";
  EXPECT_EQ(pages[kPage], 0xAB);

  EXPECT_TRUE(VmFree(base, 0, plat::kVmDecommit)) << "size 0 at the base: all of it";
  EXPECT_EQ(Access(pages + kPage), "---");
  EXPECT_TRUE(VmFree(base, 0, plat::kVmRelease));
  // An empty string means that no mapping covers the address any more, unlike "---", which is a
  // mapping without access.
  EXPECT_EQ(Access(base), "");
}

TEST(VirtualMemory, CommitWithoutAnAddressReservesToo) {
  // The sound engine's pools ask for memory this way, with execute-read-write.
  for (const std::uint32_t type : {plat::kVmCommit, plat::kVmReserveCommit}) {
    SCOPED_TRACE(type);
    // One byte more than a page takes two pages. Execute access is part of the request, but the
    // pages are expected to come out as "rw-".
    auto* const block =
        static_cast<std::uint8_t*>(VmAllocate(nullptr, kPage + 1, type, plat::kVmExecuteReadWrite));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Access(block), "rw-");
    EXPECT_EQ(Access(block + kPage), "rw-") << "the size rounds up to whole pages";
    EXPECT_TRUE(AllZero(block, 2 * kPage));
    // Writes the last byte of the second page, far beyond the kPage + 1 bytes requested, to show
    // that the rounded-up part is usable.
    block[2 * kPage - 1] = 1;
    EXPECT_TRUE(VmFree(block, 0, plat::kVmRelease));
  }
}

TEST(VirtualMemory, ProtectionIsApplied) {
  auto* const base =
      static_cast<std::uint8_t*>(VmAllocate(nullptr, 3 * kPage, plat::kVmReserve, plat::kVmNoAccess));
  ASSERT_NE(base, nullptr);
  // The protection given at commit time counts, not the no-access one of the reservation, and
  // neighbouring pages may differ.
  EXPECT_EQ(VmAllocate(base, kPage, plat::kVmCommit, plat::kVmReadOnly), base);
  EXPECT_EQ(Access(base), "r--");
  EXPECT_TRUE(AllZero(base, kPage));
  EXPECT_EQ(VmAllocate(base + kPage, kPage, plat::kVmCommit, plat::kVmNoAccess), base + kPage);
  // The map shows a page committed without access the same way as a merely reserved one, so the
  // returned address above is what proves the commit.
  EXPECT_EQ(Access(base + kPage), "---");
  EXPECT_TRUE(VmFree(base, 0, plat::kVmRelease));
}

TEST(VirtualMemory, ReleaseNeedsTheBaseAndSizeZero) {
  auto* const base =
      static_cast<std::uint8_t*>(VmAllocate(nullptr, 4 * kPage, plat::kVmReserveCommit, plat::kVmReadWrite));
  ASSERT_NE(base, nullptr);
  // A marker that must survive the refused calls; reading it back would fault if one of them had
  // unmapped the page or taken its access away.
  base[0] = 5;
  EXPECT_FALSE(VmFree(base, 4 * kPage, plat::kVmRelease)) << "a size";
  EXPECT_FALSE(VmFree(base + kPage, 0, plat::kVmRelease)) << "not the base";
  EXPECT_FALSE(VmFree(base, 0, plat::kVmRelease | plat::kVmDecommit)) << "both kinds at once";
  EXPECT_FALSE(VmFree(base, 0, 0));
  EXPECT_EQ(base[0], 5) << "nothing changed";
  EXPECT_TRUE(VmFree(base, 0, plat::kVmRelease));
  EXPECT_FALSE(VmFree(base, 0, plat::kVmRelease)) << "already released";
}

TEST(VirtualMemory, RefusesBadRequests) {
  auto* const base =
      static_cast<std::uint8_t*>(VmAllocate(nullptr, 2 * kPage, plat::kVmReserve, plat::kVmReadWrite));
  ASSERT_NE(base, nullptr);
  int local = 0;
  EXPECT_EQ(VmAllocate(nullptr, 0, plat::kVmReserveCommit, plat::kVmReadWrite), nullptr) << "size 0";
  EXPECT_EQ(VmAllocate(nullptr, kPage, plat::kVmDecommit, plat::kVmReadWrite), nullptr)
      << "not an allocation type";
  EXPECT_EQ(VmAllocate(nullptr, kPage, 0, plat::kVmReadWrite), nullptr);
  EXPECT_EQ(VmAllocate(nullptr, kPage, plat::kVmCommit, 0x10), nullptr) << "not a protection";
  // Rounding this size up to whole pages would wrap around to 0, so it has to be refused and not
  // treated as a small request.
  EXPECT_EQ(VmAllocate(nullptr, SIZE_MAX, plat::kVmReserve, plat::kVmReadWrite), nullptr) << "too big";
  EXPECT_EQ(VmAllocate(&local, sizeof local, plat::kVmCommit, plat::kVmReadWrite), nullptr)
      << "not reserved here";
  // Starts at page 1 and covers pages 1 and 2, while the reservation ends after page 1. A request
  // that fits only in part is refused as a whole; the decommit below follows the same rule.
  EXPECT_EQ(VmAllocate(base + kPage, 2 * kPage, plat::kVmCommit, plat::kVmReadWrite), nullptr)
      << "runs past the reservation";
  EXPECT_EQ(VmAllocate(base + kPage, kPage, plat::kVmReserve, plat::kVmReadWrite), nullptr)
      << "already in use";
  EXPECT_FALSE(VmFree(&local, sizeof local, plat::kVmDecommit));
  EXPECT_FALSE(VmFree(base + kPage, 0, plat::kVmDecommit)) << "size 0 is for the base only";
  EXPECT_FALSE(VmFree(base + kPage, 2 * kPage, plat::kVmDecommit)) << "runs past the reservation";
  EXPECT_TRUE(VmFree(base, 0, plat::kVmRelease));
}

TEST(VirtualMemory, ReservesAtAGivenFreeAddress) {
  auto* const first =
      static_cast<std::uint8_t*>(VmAllocate(nullptr, 4 * kPage, plat::kVmReserve, plat::kVmReadWrite));
  ASSERT_NE(first, nullptr);
  // Reserving and releasing first is how the test learns an address range that the system is able
  // to hand out.
  ASSERT_TRUE(VmFree(first, 0, plat::kVmRelease));
  // The range was just given back, so it is free.
  auto* const again = static_cast<std::uint8_t*>(
      VmAllocate(first + kPage + 3, 2 * kPage, plat::kVmReserveCommit, plat::kVmReadWrite));
  // The start rounds down from offset 3 to the page boundary. The requested end, 2 pages and 3
  // bytes after it, rounds up, so the block has three pages and the last one begins at again + 2 *
  // kPage.
  ASSERT_EQ(again, first + kPage);
  EXPECT_EQ(Access(again + 2 * kPage), "rw-") << "the offset into the page adds a page";
  again[0] = 1;
  EXPECT_TRUE(VmFree(again, 0, plat::kVmRelease));
}

TEST(VirtualMemory, ThreadsShareTheReservations) {
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::thread> threads;
  // Each thread adds only to its own element and the vector is not resized while they run, so no
  // lock is needed; the joins make the counts readable here.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < kRounds; ++i) {
        auto* const base =
            static_cast<std::uint8_t*>(VmAllocate(nullptr, 4 * kPage, plat::kVmReserve, plat::kVmReadWrite));
        // The chain stops at the first step that fails, so no page is written unless its commit
        // succeeded. The assignment compared with 1 is there to touch the committed page within
        // the expression.
        const bool ok =
            base != nullptr &&
            VmAllocate(base + kPage, kPage, plat::kVmCommit, plat::kVmReadWrite) == base + kPage &&
            (base[kPage] = 1) == 1 && VmFree(base + kPage, kPage, plat::kVmDecommit) &&
            VmFree(base, 0, plat::kVmRelease);
        failures[static_cast<std::size_t>(t)] += ok ? 0 : 1;
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  // Comparing the whole vector shows which thread failed and in how many of its 200 rounds.
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

} // namespace
