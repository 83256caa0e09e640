/*
 * Turns typed values into a growing byte buffer and reads them back, and keeps a process-wide list
 * of class identities looked up by GUID. Integers pass through Put when written and Take when
 * read, which apply the byte order, so composite values such as strings and frame headers are
 * built from those two. Output blocks are bracketed by OpenBlock and CloseBlock, which share a
 * stack of positions. Reads move one position forward, so they must follow the order of the
 * writes, under the same platform sign.
 */
#include "channel.h"

#include <cstring>

namespace mv {
namespace {

std::vector<ClassIdentity>& Registry() {
  // Built on the first call, so registrations made during static initialisation of other source
  // files find a constructed vector.
  static std::vector<ClassIdentity> registry;
  return registry;
}

}  // namespace

const ClassIdentity kArrayClassIdentity = {
    "Array", {0x5A0B7C2Eu, 0x3D41, 0x4F6A, {0x9B, 0x21, 0x6E, 0x80, 0x4C, 0x17, 0xD3, 0x95}}, 1, 0};

void RegisterClassIdentity(const ClassIdentity& identity) {
  // The first identity registered for a GUID stays; a later one with the same GUID is ignored.
  if (!FindClassIdentity(identity.guid)) Registry().push_back(identity);
}

const ClassIdentity* FindClassIdentity(const Guid& guid) {
  // The result points into the vector, so it holds only until the next registration, which may
  // move the elements.
  for (const ClassIdentity& c : Registry())
    if (c.guid == guid) return &c;
  return nullptr;
}

MemoryOutputChannel::MemoryOutputChannel(uint16_t platformSign)
    : bigEndian_(platformSign == kPlatformSignBigEndian) {}

void MemoryOutputChannel::Put(uint64_t v, int width) {
  for (int i = 0; i < width; ++i) {
    // Put(0x1234, 2) appends 34 12 in little-endian order and 12 34 in big-endian order.
    int shift = bigEndian_ ? (width - 1 - i) * 8 : i * 8;
    bytes_.push_back(static_cast<uint8_t>(v >> shift));
  }
}

int32_t MemoryOutputChannel::WriteU8(uint8_t v) { Put(v, 1); return kChannelOk; }
int32_t MemoryOutputChannel::WriteU16(uint16_t v) { Put(v, 2); return kChannelOk; }
int32_t MemoryOutputChannel::WriteU32(uint32_t v) { Put(v, 4); return kChannelOk; }
int32_t MemoryOutputChannel::WriteU64(uint64_t v) { Put(v, 8); return kChannelOk; }

int32_t MemoryOutputChannel::WriteDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return WriteU64(bits);
}

int32_t MemoryOutputChannel::WriteString(const UniString& s) {
  // Checked before anything is written, so a refused string leaves the buffer unchanged.
  if (s.Length() > UINT32_MAX) return kChannelBadData;
  WriteU32(static_cast<uint32_t>(s.Length()));
  for (char16_t c : s.Units()) Put(c, 2);
  return kChannelOk;
}

int32_t MemoryOutputChannel::WriteLocation(const Location& location) {
  // A valid path that is not plain keeps its text: it is stored back as read.
  uint8_t status = location.IsEmpty() ? 0 : location.Status() == LocationStatus::Valid ? 1 : 2;
  WriteU8(status);
  return WriteString(location.FullPath());
}

int32_t MemoryOutputChannel::WriteFrameHeader(const ClassIdentity& identity) {
  const Guid& g = identity.guid;
  // The first three GUID fields follow the channel's byte order, while the eight bytes of data4
  // keep their sequence in either order.
  Put(g.data1, 4);
  Put(g.data2, 2);
  Put(g.data3, 2);
  for (uint8_t b : g.data4) Put(b, 1);
  WriteU8(identity.mainVersion);
  return WriteU8(identity.minorVersion);
}

int32_t MemoryOutputChannel::OpenBlock() {
  // Keeps an offset, not a pointer, because later writes may reallocate the buffer. The stack lets
  // blocks nest, with CloseBlock ending the innermost one.
  openBlocks_.push_back(bytes_.size());
  return WriteU32(0);
}

int32_t MemoryOutputChannel::CloseBlock() {
  if (openBlocks_.empty()) return kChannelBadData;
  size_t at = openBlocks_.back();
  openBlocks_.pop_back();
  // The length leaves out its own four bytes: a block opened at offset 18 with 10 bytes of content
  // ends at 32, and 32 - 18 - 4 = 10.
  uint64_t length = bytes_.size() - at - 4;
  if (length > UINT32_MAX) return kChannelBadData;
  for (int i = 0; i < 4; ++i) {
    int shift = bigEndian_ ? (3 - i) * 8 : i * 8;
    bytes_[at + i] = static_cast<uint8_t>(length >> shift);
  }
  return kChannelOk;
}

MemoryInputChannel::MemoryInputChannel(const uint8_t* data, size_t size)
    : data_(data), size_(data ? size : 0) {}

void MemoryInputChannel::SetPlatformProtocol(uint16_t platformSign) {
  // Any sign other than the big-endian one selects little-endian, and only reads after this call
  // are affected.
  bigEndian_ = platformSign == kPlatformSignBigEndian;
}

bool MemoryInputChannel::Take(uint64_t& v, int width) {
  // On a short buffer neither the position nor v changes.
  if (Remaining() < static_cast<size_t>(width)) return false;
  v = 0;
  for (int i = 0; i < width; ++i) {
    int shift = bigEndian_ ? (width - 1 - i) * 8 : i * 8;
    // The cast comes first because a byte promotes to int, too narrow for shifts of up to 56.
    v |= static_cast<uint64_t>(data_[pos_ + i]) << shift;
  }
  pos_ += width;
  return true;
}

int32_t MemoryInputChannel::ReadU8(uint8_t& v) {
  uint64_t x;
  if (!Take(x, 1)) return kChannelEndOfData;
  v = static_cast<uint8_t>(x);
  return kChannelOk;
}

int32_t MemoryInputChannel::ReadBool(bool& v) {
  uint8_t b;
  int32_t r = ReadU8(b);
  if (r == kChannelOk) v = b != 0;
  return r;
}

int32_t MemoryInputChannel::ReadChar(char& v) {
  uint8_t b;
  int32_t r = ReadU8(b);
  if (r == kChannelOk) v = static_cast<char>(b);
  return r;
}

int32_t MemoryInputChannel::ReadU16(uint16_t& v) {
  uint64_t x;
  if (!Take(x, 2)) return kChannelEndOfData;
  v = static_cast<uint16_t>(x);
  return kChannelOk;
}

int32_t MemoryInputChannel::ReadI16(int16_t& v) {
  uint16_t u;
  int32_t r = ReadU16(u);
  if (r == kChannelOk) v = static_cast<int16_t>(u);
  return r;
}

int32_t MemoryInputChannel::ReadU32(uint32_t& v) {
  uint64_t x;
  if (!Take(x, 4)) return kChannelEndOfData;
  v = static_cast<uint32_t>(x);
  return kChannelOk;
}

int32_t MemoryInputChannel::ReadU64(uint64_t& v) {
  return Take(v, 8) ? kChannelOk : kChannelEndOfData;
}

int32_t MemoryInputChannel::ReadDouble(double& v) {
  uint64_t bits;
  int32_t r = ReadU64(bits);
  if (r == kChannelOk) std::memcpy(&v, &bits, sizeof v);
  return r;
}

int32_t MemoryInputChannel::ReadString(UniString& s) {
  uint32_t count;
  int32_t r = ReadU32(count);
  if (r != kChannelOk) return r;
  // Multiplied in 64 bits, since a count of 0x80000000 would wrap to 0 in 32. Checking before the
  // allocation bounds the string by the bytes present.
  if (static_cast<uint64_t>(count) * 2 > Remaining()) return kChannelEndOfData;
  std::u16string units(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t x = 0;
    Take(x, 2);
    units[i] = static_cast<char16_t>(x);
  }
  s = UniString(std::move(units));
  return kChannelOk;
}

int32_t MemoryInputChannel::ReadLocation(Location& location) {
  uint8_t status;
  int32_t r = ReadU8(status);
  if (r != kChannelOk) return r;
  if (status > 2) return kChannelBadData;
  UniString path;
  r = ReadString(path);
  if (r != kChannelOk) return r;
  if (status == 0) {
    // An empty location must carry an empty path, so text here means the data is damaged.
    if (!path.IsEmpty()) return kChannelBadData;
    location = Location();
    return kChannelOk;
  }
  // A stored path that is not a full path gives an invalid location, which no
  // caller uses.
  location = Location(status == 1 ? path : UniString(u"?"));
  return kChannelOk;
}

int32_t MemoryInputChannel::ReadFrameHeader(const ClassIdentity& expected, FrameHeader& header) {
  uint64_t d1, d2, d3;
  if (!Take(d1, 4) || !Take(d2, 2) || !Take(d3, 2)) return kChannelEndOfData;
  Guid g{};
  g.data1 = static_cast<uint32_t>(d1);
  g.data2 = static_cast<uint16_t>(d2);
  g.data3 = static_cast<uint16_t>(d3);
  for (uint8_t& b : g.data4) {
    uint64_t x;
    if (!Take(x, 1)) return kChannelEndOfData;
    b = static_cast<uint8_t>(x);
  }
  uint8_t mainVersion, minorVersion;
  if (ReadU8(mainVersion) != kChannelOk || ReadU8(minorVersion) != kChannelOk) return kChannelEndOfData;
  // Filled in even when the class differs, so the caller can see what was found; a truncated
  // header leaves it untouched.
  header.guid = g;
  header.mainVersion = mainVersion;
  header.minorVersion = minorVersion;
  return g == expected.guid ? kChannelOk : kChannelWrongClass;
}

int32_t MemoryInputChannel::ReadBlockLength(uint32_t& length) {
  int32_t r = ReadU32(length);
  if (r == kChannelOk && length > Remaining()) return kChannelEndOfData;
  return r;
}

int32_t MemoryInputChannel::Skip(uint64_t count) {
  if (count > Remaining()) {
    // Moving to the end makes later value reads report the end of data too, rather than resume
    // inside the skipped range.
    pos_ = size_;
    return kChannelEndOfData;
  }
  pos_ += static_cast<size_t>(count);
  return kChannelOk;
}

}  // namespace mv
