// zlib's memory hooks on their own: where blocks come from, the list that records them, and
// what a failure turns into.
#include <gtest/gtest.h>

#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "inflate/zmem_hooks.h"
#include "tests/inflate/inflate_fixtures.h"

namespace {

class ZMemHooksTest : public ::testing::Test {
 protected:
  std::vector<void*> List() const { return std::vector<void*>(AllocList, AllocList + AllocCount); }

  TFakeHost Fake;
  THostScope Scope{Fake};
};

TEST_F(ZMemHooksTest, BlocksComeFromTheMemoryForZlibAndAreRecordedInOrder) {
  void* a = ZAllocHook(nullptr, 10, 100);
  void* b = ZAllocHook(nullptr, 1, 7);
  void* c = ZAllocHook(nullptr, 3, 3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Fake.LiveZlibBlocks, 3);
  EXPECT_EQ(List(), (std::vector<void*>{a, b, c}));
  // The list itself is the one heap block.
  EXPECT_EQ(Fake.LiveBufferBlocks, 1);

  // Unknown addresses, a null one among them, are ignored: nothing is freed.
  int unknown = 0;
  ZFreeHook(nullptr, &unknown);
  ZFreeHook(nullptr, nullptr);
  ZFreeHook(nullptr, static_cast<char*>(b) + 1);
  EXPECT_EQ(Fake.LiveZlibBlocks, 3);
  EXPECT_EQ(List(), (std::vector<void*>{a, b, c}));

  ZFreeHook(nullptr, b);
  EXPECT_EQ(List(), (std::vector<void*>{a, c}));
  ZFreeHook(nullptr, b);  // a second time: no longer known
  EXPECT_EQ(Fake.LiveZlibBlocks, 2);
  ZFreeHook(nullptr, c);
  ZFreeHook(nullptr, a);
  EXPECT_EQ(AllocCount, 0);
  EXPECT_EQ(AllocList, nullptr);  // no array at 0 entries
  EXPECT_EQ(Fake.LiveZlibBlocks, 0);
  EXPECT_EQ(Fake.LiveBufferBlocks, 0);

  // An empty list: still nothing happens.
  ZFreeHook(nullptr, a);
  EXPECT_EQ(Fake.LiveZlibBlocks, 0);
}

TEST_F(ZMemHooksTest, FailuresBecomeNil) {
  Fake.FailZlibCalls = {1};
  EXPECT_EQ(ZAllocHook(nullptr, 4, 4), nullptr);
  EXPECT_EQ(AllocCount, 0);

  // The list cannot grow: the block goes back and zlib sees null.
  Fake.FailBufferCalls = {Fake.BufferCalls + 1};
  EXPECT_EQ(ZAllocHook(nullptr, 4, 4), nullptr);
  EXPECT_EQ(AllocCount, 0);
  EXPECT_EQ(Fake.LiveZlibBlocks, 0);
  EXPECT_EQ(Fake.LiveBufferBlocks, 0);

  // The smaller list cannot be had: the block is freed all the same and the list keeps its
  // larger array.
  void* a = ZAllocHook(nullptr, 4, 4);
  void* b = ZAllocHook(nullptr, 4, 4);
  Fake.FailBufferCalls = {Fake.BufferCalls + 1};
  ZFreeHook(nullptr, a);
  EXPECT_EQ(List(), std::vector<void*>{b});
  EXPECT_EQ(Fake.LiveZlibBlocks, 1);
  ZFreeHook(nullptr, b);
  EXPECT_EQ(AllocCount, 0);
  EXPECT_EQ(AllocList, nullptr);
  EXPECT_EQ(Fake.LiveBufferBlocks, 0);
}

TEST(CheckZMemError, OnlyTheMemoryCodeRaises) {
  for (int code : {Z_OK, Z_STREAM_END, Z_NEED_DICT, Z_DATA_ERROR, Z_BUF_ERROR, Z_STREAM_ERROR, Z_VERSION_ERROR})
    EXPECT_EQ(CheckZMemError(code), code);
  EXPECT_EQ(fixtures::Outcome([] { return std::to_string(CheckZMemError(Z_MEM_ERROR)); }), fixtures::OutOfMemory);
}

TEST(InitZStream, ClearsEverythingAndInstallsTheHooks) {
  z_stream s;
  std::memset(&s, 0x5A, sizeof s);
  InitZStream(s);
  EXPECT_EQ(s.zalloc, &ZAllocHook);
  EXPECT_EQ(s.zfree, &ZFreeHook);
  EXPECT_EQ(s.opaque, nullptr);
  EXPECT_EQ(s.next_in, nullptr);
  EXPECT_EQ(s.avail_in, 0u);
  EXPECT_EQ(s.state, nullptr);
  EXPECT_EQ(s.msg, nullptr);
  EXPECT_EQ(s.adler, 0u);
}

}  // namespace
