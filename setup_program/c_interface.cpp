// The C interface: the C++ classes behind an opaque handle, every exception turned into its
// code and message at this edge.
#include <cstring>
#include <new>

#include "setup_program/setup_file.h"
#include "setup_program/setup_program.h"

using namespace setup_program;

struct setup_program_file {
  TSetupCommandLine CommandLine;
  std::unique_ptr<TSetupFile> File;
  std::string Message;
};

namespace {

// The caller's sink asked to stop.
struct TSinkStopped {};

void CopyMessage(const std::string& text, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Runs Work, and turns what it throws into a code, its message kept in Message.
template <class TWork>
int Guarded(std::string& Message, TWork&& Work) {
  try {
    Work();
    Message.clear();
    return SETUP_PROGRAM_OK;
  } catch (const ESetupProgramError& e) {
    Message = e.what();
    return static_cast<int>(e.Code());
  } catch (const TSinkStopped&) {
    Message = setup_program_error_text(SETUP_PROGRAM_E_STOPPED);
    return SETUP_PROGRAM_E_STOPPED;
  } catch (const std::bad_alloc&) {
    Message = setup_program_error_text(SETUP_PROGRAM_E_OUT_OF_MEMORY);
    return SETUP_PROGRAM_E_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" {

const char* setup_program_error_text(int code) {
  switch (code) {
    case SETUP_PROGRAM_OK: return "no error";
    case SETUP_PROGRAM_E_COMMAND_LINE: return "not the setup loader's command line";
    case SETUP_PROGRAM_E_OPEN: return "the distribution file cannot be opened";
    case SETUP_PROGRAM_E_NOT_DISTRIBUTION: return "not the distribution file the command line describes";
    case SETUP_PROGRAM_E_CORRUPT: return "the distribution file is damaged";
    case SETUP_PROGRAM_E_IO: return "the distribution file cannot be read";
    case SETUP_PROGRAM_E_OUT_OF_MEMORY: return "out of memory";
    case SETUP_PROGRAM_E_RANGE: return "a read beyond the end of the file-data area";
    case SETUP_PROGRAM_E_STOPPED: return "stopped by the caller";
    case SETUP_PROGRAM_E_TOO_LARGE: return "a data block larger than the room given for it";
    case SETUP_PROGRAM_E_ARGUMENT: return "a null handle or pointer, or a call out of order";
    default: return "unknown error code";
  }
}

int setup_program_open_ex(int argc, const char* const* argv, setup_program_file** file, char* message,
                          size_t message_size) {
  if (file == nullptr) {
    CopyMessage(setup_program_error_text(SETUP_PROGRAM_E_ARGUMENT), message, message_size);
    return SETUP_PROGRAM_E_ARGUMENT;
  }
  *file = nullptr;
  std::string text;
  setup_program_file* made = nullptr;
  const int code = Guarded(text, [&] {
    auto handle = std::make_unique<setup_program_file>();
    handle->CommandLine = ParseSetupCommandLine(argc, argv);
    handle->File = TSetupFile::Open(handle->CommandLine);
    made = handle.release();
  });
  *file = made;
  CopyMessage(text, message, message_size);
  return code;
}

int setup_program_open(int argc, const char* const* argv, setup_program_file** file) {
  return setup_program_open_ex(argc, argv, file, nullptr, 0);
}

void setup_program_close(setup_program_file* file) { delete file; }

const char* setup_program_last_message(const setup_program_file* file) {
  return file != nullptr ? file->Message.c_str() : "";
}

int setup_program_handed_over(const setup_program_file* file) {
  return file != nullptr && file->File->Origin() == TFileOrigin::HandedOver ? 1 : 0;
}

const char* setup_program_dist_path(const setup_program_file* file) {
  return file != nullptr ? file->CommandLine.DistPath.c_str() : nullptr;
}
uint32_t setup_program_offset0(const setup_program_file* file) { return file != nullptr ? file->CommandLine.Offset0 : 0; }
uint32_t setup_program_offset1(const setup_program_file* file) { return file != nullptr ? file->CommandLine.Offset1 : 0; }
int setup_program_param_count(const setup_program_file* file) {
  return file != nullptr ? static_cast<int>(file->CommandLine.Params.size()) : 0;
}
const char* setup_program_param(const setup_program_file* file, int index) {
  if (file == nullptr || index < 0 || static_cast<size_t>(index) >= file->CommandLine.Params.size()) return nullptr;
  return file->CommandLine.Params[static_cast<size_t>(index)].c_str();
}

const char* setup_program_header_string(const setup_program_file* file, int index, size_t* length) {
  if (file == nullptr || index < 0 || index >= SETUP_PROGRAM_HEADER_STRINGS) return nullptr;
  const std::string& s = file->File->Header().Strings[index];
  if (length != nullptr) *length = s.size();
  return s.c_str();
}

const uint8_t* setup_program_header_fixed(const setup_program_file* file, size_t* length) {
  if (file == nullptr) return nullptr;
  const std::vector<uint8_t>& fixed = file->File->Header().Fixed;
  if (length != nullptr) *length = fixed.size();
  return fixed.data();
}

int setup_program_disable_startup_prompt(const setup_program_file* file) {
  return file != nullptr && file->File->Header().DisableStartupPrompt ? 1 : 0;
}

int setup_program_next_block(setup_program_file* file, setup_program_block* block) {
  if (file == nullptr || block == nullptr) return SETUP_PROGRAM_E_ARGUMENT;
  *block = setup_program_block{};
  return Guarded(file->Message, [&] {
    TBlockInfo info;
    if (!file->File->NextBlock(info)) return;
    block->present = 1;
    block->at = info.At;
    block->size = info.Size;
    block->stored = info.Stored ? 1 : 0;
    block->next_at = info.NextAt;
  });
}

int setup_program_rewind_blocks(setup_program_file* file) {
  if (file == nullptr) return SETUP_PROGRAM_E_ARGUMENT;
  file->File->RewindBlocks();
  return SETUP_PROGRAM_OK;
}

int setup_program_read_block(setup_program_file* file, setup_program_sink sink, void* context) {
  if (file == nullptr || sink == nullptr) return SETUP_PROGRAM_E_ARGUMENT;
  return Guarded(file->Message, [&] {
    file->File->ReadBlock([&](const uint8_t* data, size_t size) {
      if (sink(context, data, size) != 0) throw TSinkStopped();
    });
  });
}

int setup_program_read_block_into(setup_program_file* file, void* buffer, size_t capacity, size_t* size) {
  if (file == nullptr || (buffer == nullptr && capacity > 0)) return SETUP_PROGRAM_E_ARGUMENT;
  return Guarded(file->Message, [&] {
    const std::vector<uint8_t> content = file->File->ReadBlockContent(capacity);
    if (!content.empty()) std::memcpy(buffer, content.data(), content.size());
    if (size != nullptr) *size = content.size();
  });
}

uint32_t setup_program_file_data_size(const setup_program_file* file) {
  return file != nullptr ? file->File->FileDataSize() : 0;
}

int setup_program_read_file_data(setup_program_file* file, uint64_t pos, void* buffer, size_t count) {
  if (file == nullptr || (buffer == nullptr && count > 0)) return SETUP_PROGRAM_E_ARGUMENT;
  return Guarded(file->Message, [&] { file->File->ReadFileData(pos, buffer, count); });
}

}  // extern "C"
