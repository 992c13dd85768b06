// The file channels over a platform that moves fewer bytes per transfer than asked: the
// channel gathers the whole count, and a short end is told apart from a full medium.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "tests/support/failure_of.h"

namespace {

// The temporary program's writer on the fake host, named Name.
TFileChannel Writer(TFakeHost& fake, const std::string& name, TTempProgram& program) {
  fake.TempName = name;
  TTempFailure failure;
  EXPECT_TRUE(fake.CreateTempProgram("INS", program, failure));
  TFileChannel out;
  EXPECT_FALSE(fake.OpenTempWriter(program, out));
  return out;
}

}  // namespace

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

  TTempProgram program;
  TFileChannel out = Writer(fake, "out", program);
  WriteExact(out, ten.data(), 10);
  CloseChannel(out);
  EXPECT_EQ(fake.Files["out"], ten);

  fake.DiskCapacity = 4;
  TTempProgram full;
  fake.RemoveTempProgram(program);
  out = Writer(fake, "full", full);
  EXPECT_EQ(FailureOf([&] { WriteExact(out, ten.data(), 10); }), "Disk full");
  CloseChannel(out);
  EXPECT_EQ(fake.Files["full"], std::vector<uint8_t>(ten.begin(), ten.begin() + 4));
}

// What fails names its file: the one the channel was opened as, also once it is closed.
TEST(FileServices, AFaultNamesTheChannelsFile) {
  TFakeHost fake;
  THostScope scope(fake);
  fake.Files["/dist/setup.exe"] = {1, 2};
  TFileChannel in;
  OpenForRead(in, "/dist/setup.exe", TFaultFile::SetupFile);
  uint8_t b[4];
  TFault f = FaultOf([&] { ReadExact(in, b, 4); });
  EXPECT_EQ(f.Kind, TFaultKind::InOutError);
  EXPECT_EQ(f.Io.Code, TIoCode::ReadBeyondEnd);
  EXPECT_EQ(f.File, TFaultFile::SetupFile);
  EXPECT_EQ(f.Name.view(), "/dist/setup.exe");
  CloseChannel(in);
  f = FaultOf([&] { SeekTo(in, 0); });
  EXPECT_EQ(f.Io.Code, TIoCode::NotOpen);
  EXPECT_EQ(f.File, TFaultFile::SetupFile);

  f = FaultOf([&] { TFileChannel missing; OpenForRead(missing, "/nowhere"); });
  EXPECT_EQ(f.Io.Code, TIoCode::FileNotFound);
  EXPECT_EQ(f.File, TFaultFile::Named);
  EXPECT_EQ(f.Name.view(), "/nowhere");

  TTempProgram program;
  TFileChannel out = Writer(fake, "/tmp/run/INS1.tmp", program);
  fake.FailOn("write", 1, IoFault(TIoCode::AccessDenied));
  f = FaultOf([&] { WriteExact(out, b, 1); });
  EXPECT_EQ(f.Io.Code, TIoCode::AccessDenied);
  EXPECT_EQ(f.File, TFaultFile::TempFile);
  CloseChannel(out);
}
