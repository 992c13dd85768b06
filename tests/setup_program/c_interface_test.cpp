// The C interface: the same reading behind an opaque handle, codes and texts for every failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup_program/setup_program.h"
#include "tests/setup_program/setup_program_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace setup_program_test;

int Collect(void* context, const void* data, size_t size) {
  auto& out = *static_cast<TBytes*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
  return 0;
}
int StopAtOnce(void*, const void*, size_t) { return 1; }

TEST(SetupProgramC, ReadsTheHeaderBlocksAndFileDataAndSaysWhatFailed) {
  TTempDir dir;
  const TSample s = Sample();
  const TBytes file = Signed(writer::BuildDistribution(s.Plan));
  const std::string path = dir.File("setup.exe");
  writer::WriteFileBytes(path, file);
  const setup_program::TSetupCommandLine c = CommandLineFor(path, file);
  const std::string o0 = std::to_string(c.Offset0), o1 = std::to_string(c.Offset1);
  const char* argv[] = {"INS1.tmp", "/SL", path.c_str(), o0.c_str(), o1.c_str(), "/SP-"};

  setup_program_file* f = nullptr;
  ASSERT_EQ(setup_program_open(6, argv, &f), SETUP_PROGRAM_OK);
  EXPECT_EQ(setup_program_handed_over(f), 0);
  EXPECT_STREQ(setup_program_dist_path(f), path.c_str());
  ASSERT_EQ(setup_program_param_count(f), 1);
  EXPECT_STREQ(setup_program_param(f, 0), "/SP-");
  EXPECT_EQ(setup_program_param(f, 1), nullptr);
  size_t length = 0;
  EXPECT_STREQ(setup_program_header_string(f, 0, &length), "Sample App");
  EXPECT_EQ(length, 10u);
  setup_program_header_string(f, 1, &length);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(setup_program_header_string(f, 6, nullptr), nullptr);
  EXPECT_EQ(setup_program_disable_startup_prompt(f), 1);

  setup_program_block block;
  ASSERT_EQ(setup_program_next_block(f, &block), SETUP_PROGRAM_OK);
  ASSERT_EQ(block.present, 1);
  EXPECT_EQ(block.stored, 1);
  uint8_t small[16];
  size_t got = 0;
  ASSERT_EQ(setup_program_read_block_into(f, small, sizeof small, &got), SETUP_PROGRAM_OK);
  EXPECT_EQ(TBytes(small, small + got), s.Contents[0]);
  ASSERT_EQ(setup_program_next_block(f, &block), SETUP_PROGRAM_OK);
  ASSERT_EQ(setup_program_next_block(f, &block), SETUP_PROGRAM_OK);
  EXPECT_EQ(block.size, 200000u);
  EXPECT_EQ(setup_program_read_block_into(f, small, sizeof small, &got), SETUP_PROGRAM_E_TOO_LARGE);
  // Refused before anything was read: the same block can still be streamed, once.
  TBytes big;
  ASSERT_EQ(setup_program_read_block(f, Collect, &big), SETUP_PROGRAM_OK);
  EXPECT_EQ(big, s.Contents[2]);
  EXPECT_EQ(setup_program_read_block(f, Collect, &big), SETUP_PROGRAM_E_ARGUMENT) << "read twice";
  ASSERT_EQ(setup_program_rewind_blocks(f), SETUP_PROGRAM_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(setup_program_next_block(f, &block), SETUP_PROGRAM_OK);
  big.clear();
  ASSERT_EQ(setup_program_read_block(f, Collect, &big), SETUP_PROGRAM_OK);
  EXPECT_EQ(big, s.Contents[2]);
  ASSERT_EQ(setup_program_next_block(f, &block), SETUP_PROGRAM_OK);
  EXPECT_EQ(setup_program_read_block(f, StopAtOnce, nullptr), SETUP_PROGRAM_E_STOPPED);
  ASSERT_EQ(setup_program_next_block(f, &block), SETUP_PROGRAM_OK);
  EXPECT_EQ(block.present, 0) << "the setup data has ended";

  ASSERT_EQ(setup_program_file_data_size(f), s.FileData.size());
  uint8_t data[4];
  ASSERT_EQ(setup_program_read_file_data(f, 100, data, 4), SETUP_PROGRAM_OK);
  EXPECT_EQ(TBytes(data, data + 4), TBytes(s.FileData.begin() + 100, s.FileData.begin() + 104));
  EXPECT_EQ(setup_program_read_file_data(f, s.FileData.size() - 2, data, 4), SETUP_PROGRAM_E_RANGE);
  EXPECT_NE(std::string(setup_program_last_message(f)).find("beyond the end of the file-data area"), std::string::npos)
      << setup_program_last_message(f);
  EXPECT_EQ(setup_program_read_file_data(nullptr, 0, data, 1), SETUP_PROGRAM_E_ARGUMENT);
  setup_program_close(f);
  setup_program_close(nullptr);

  // A failure to open: no handle, the code and a message that names the cause.
  const char* wrong[] = {"INS1.tmp", "/SL", path.c_str(), o0.c_str(), "7"};
  char message[512];
  f = reinterpret_cast<setup_program_file*>(&message);
  EXPECT_EQ(setup_program_open_ex(5, wrong, &f, message, sizeof message), SETUP_PROGRAM_E_NOT_DISTRIBUTION);
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(std::string(message).find("are not those of the distribution file"), std::string::npos) << message;
  char tiny[8];
  EXPECT_EQ(setup_program_open_ex(2, wrong, &f, tiny, sizeof tiny), SETUP_PROGRAM_E_COMMAND_LINE);
  EXPECT_EQ(std::strlen(tiny), 7u);
  EXPECT_EQ(setup_program_open(5, wrong, nullptr), SETUP_PROGRAM_E_ARGUMENT);
  for (int code = SETUP_PROGRAM_OK; code <= SETUP_PROGRAM_E_ARGUMENT; ++code)
    EXPECT_STRNE(setup_program_error_text(code), setup_program_error_text(-1)) << code;
}

}  // namespace
