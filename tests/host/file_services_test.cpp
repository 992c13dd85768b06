// The file channels over a platform that moves fewer bytes per transfer than asked: the
// channel gathers the whole count, and a short end is told apart from a full medium.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "tests/support/failure_of.h"

TEST(FileServices, WholeCountsAreGatheredFromShortTransfers) {
  TFakeHost fake;
  fake.MaxTransfer = 3;
  THostScope scope(fake);
  const std::vector<uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  fake.Files["in"] = ten;

  TFileChannel in;
  OpenForRead(in, "in");
  std::vector<uint8_t> got(10);
  ReadExact(in, got.data(), 10);
  EXPECT_EQ(got, ten);
  SeekTo(in, 8);
  EXPECT_EQ(FailureOf([&] { ReadExact(in, got.data(), 5); }), "Read beyond end of file");
  CloseChannel(in);

  TFileChannel out;
  CreateForWrite(out, "out");
  WriteExact(out, ten.data(), 10);
  CloseChannel(out);
  EXPECT_EQ(fake.Files["out"], ten);

  fake.DiskCapacity = 4;
  CreateForWrite(out, "full");
  EXPECT_EQ(FailureOf([&] { WriteExact(out, ten.data(), 10); }), "Disk full");
  CloseChannel(out);
  EXPECT_EQ(fake.Files["full"], std::vector<uint8_t>(ten.begin(), ten.begin() + 4));
}
