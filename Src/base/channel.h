// Memory channels of the base library: typed values, class frames and blocks
// in a byte buffer.
//
// Encoding (written once here, read once here):
// - integers in the byte order of the platform protocol (little-endian for the
//   platform sign 0x5757, big-endian for 0x4D4D); bool and 8-bit characters as
//   one byte; double as its IEEE-754 bits in a 64-bit integer;
// - a UniString as a u32 unit count and the UTF-16 units;
// - a Location as one status byte (0 empty, 1 valid, 2 invalid) and its path
//   as a UniString;
// - a class frame header as the class GUID (16 bytes), main and minor version
//   (one byte each);
// - a block as a u32 byte length followed by its content, so that a reader can
//   skip the block of a frame version it does not know.
//
// Readers check every length against the bytes that are left, so a truncated
// or corrupted buffer gives an error, never an over-read or a huge allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "guid.h"
#include "location.h"

namespace mv {

enum ChannelResult : int32_t {
  kChannelOk = 0,
  kChannelEndOfData = -30001,
  kChannelBadData = -30002,
  kChannelWrongClass = -30003,
};

// The platform sign of this platform, used when the host reports none.
constexpr uint16_t kPlatformSignLittleEndian = 0x5757;
constexpr uint16_t kPlatformSignBigEndian = 0x4D4D;

struct ClassIdentity {
  const char* name;
  Guid guid;
  uint8_t mainVersion;
  uint8_t minorVersion;
};

// The class registry: identities registered at module load.
void RegisterClassIdentity(const ClassIdentity& identity);
const ClassIdentity* FindClassIdentity(const Guid& guid);

// The base library's identity of arrays, framing a counted array of records.
extern const ClassIdentity kArrayClassIdentity;

// Byte length of a frame header and of a block's length word: the least an
// element of a framed array occupies.
constexpr uint32_t kFrameHeaderBytes = 18;
constexpr uint32_t kBlockLengthBytes = 4;

struct FrameHeader {
  Guid guid{};
  uint8_t mainVersion = 0;
  uint8_t minorVersion = 0;
};

class MemoryOutputChannel {
 public:
  explicit MemoryOutputChannel(uint16_t platformSign = kPlatformSignLittleEndian);

  int32_t WriteU8(uint8_t v);
  int32_t WriteBool(bool v) { return WriteU8(v ? 1 : 0); }
  int32_t WriteChar(char v) { return WriteU8(static_cast<uint8_t>(v)); }
  int32_t WriteU16(uint16_t v);
  int32_t WriteI16(int16_t v) { return WriteU16(static_cast<uint16_t>(v)); }
  int32_t WriteU32(uint32_t v);
  int32_t WriteU64(uint64_t v);
  int32_t WriteDouble(double v);
  int32_t WriteString(const UniString& s);
  int32_t WriteLocation(const Location& location);
  int32_t WriteFrameHeader(const ClassIdentity& identity);
  // A block: OpenBlock right after a frame header, CloseBlock after its content.
  int32_t OpenBlock();
  int32_t CloseBlock();

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Put(uint64_t v, int width);
  std::vector<uint8_t> bytes_;
  std::vector<size_t> openBlocks_;
  bool bigEndian_;
};

class MemoryInputChannel {
 public:
  MemoryInputChannel(const uint8_t* data, size_t size);
  // Chooses the byte order from the sign of the platform that wrote the data.
  void SetPlatformProtocol(uint16_t platformSign);

  int32_t ReadU8(uint8_t& v);
  int32_t ReadBool(bool& v);
  int32_t ReadChar(char& v);
  int32_t ReadU16(uint16_t& v);
  int32_t ReadI16(int16_t& v);
  int32_t ReadU32(uint32_t& v);
  int32_t ReadU64(uint64_t& v);
  int32_t ReadDouble(double& v);
  int32_t ReadString(UniString& s);
  int32_t ReadLocation(Location& location);
  // Reads a frame header; kChannelWrongClass when it names another class.
  int32_t ReadFrameHeader(const ClassIdentity& expected, FrameHeader& header);
  int32_t ReadBlockLength(uint32_t& length);
  int32_t Skip(uint64_t count);

  size_t Remaining() const { return size_ - pos_; }

 private:
  bool Take(uint64_t& v, int width);
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool bigEndian_ = false;
};

}  // namespace mv
