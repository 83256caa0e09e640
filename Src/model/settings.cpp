/*
 * Turns the two data folders and the definition file table into framed bytes and back, and moves
 * those bytes to and from the host's preference store. Writing and reading mirror each other: a
 * cost frame, then an AVA frame that holds its folder and the nested table, so a change to either
 * side needs the same change in the other. Loading works on copies and hands them to costLinks and
 * avaLinks only after both frames were read. The version is compared on both ways, before anything
 * is stored or parsed.
 */
#include "settings.h"

#include <vector>

#include "class_identities.h"
#include "host/host_calls.h"

namespace mv {
namespace {

// The field order is the stored format and must stay equal to that of ReadDefFileContent. The
// first failing write stops the later ones through r, but the block is closed all the same, so
// that each OpenBlock has its CloseBlock.
int32_t WriteDefFile(MemoryOutputChannel& out, const AVADefFileRec& d) {
  out.WriteFrameHeader(kAVADefFileRecClass);
  out.OpenBlock();
  int32_t r = out.WriteLocation(d.fileLocation);
  if (r == kChannelOk) r = out.WriteBool(d.hasKeyColumn);
  if (r == kChannelOk) r = out.WriteI16(d.keyColumn);
  if (r == kChannelOk) r = out.WriteI16(d.text1Column);
  if (r == kChannelOk) r = out.WriteI16(d.text2Column);
  if (r == kChannelOk) r = out.WriteI16(d.text3Column);
  if (r == kChannelOk) r = out.WriteI16(d.factorColumn);
  if (r == kChannelOk) r = out.WriteChar(d.separator);
  if (r == kChannelOk) r = out.WriteBool(d.tabSeparated);
  if (r == kChannelOk) r = out.WriteI16(d.skipLinesAtStart);
  if (r == kChannelOk) r = out.WriteI16(d.skipLinesAtEnd);
  if (r == kChannelOk) r = out.WriteBool(d.loaded);
  out.CloseBlock();
  return r;
}

// Reads one record frame: its header, its block length, then `content` within
// the block. A frame of another main version is skipped whole.
template <typename Content>
int32_t ReadFrame(MemoryInputChannel& in, const ClassIdentity& identity, Content content) {
  FrameHeader header;
  int32_t r = in.ReadFrameHeader(identity, header);
  if (r != kChannelOk) return r;
  uint32_t length = 0;
  int32_t lengthResult = in.ReadBlockLength(length);
  // The length is read before this test because skipping needs it. Since content does not run for
  // a skipped frame, the caller's values stay as they were and the result is still that of a good
  // read.
  if (header.mainVersion != identity.mainVersion) {
    if (lengthResult != kChannelOk) return lengthResult;
    return in.Skip(length);
  }
  if (lengthResult != kChannelOk) return lengthResult;
  size_t before = in.Remaining();
  r = content(in);
  if (r != kChannelOk) return r;
  size_t used = before - in.Remaining();
  // The content reader does not know the block length, so an overrun shows only here: with length
  // 40, using 50 bytes is corrupt, while using 36 leaves 4 to skip. Without this test the unsigned
  // subtraction below would wrap around.
  if (used > length) return kChannelBadData;
  // Later minor versions may add fields at the end of the block.
  return in.Skip(length - used);
}

int32_t ReadDefFileContent(MemoryInputChannel& in, AVADefFileRec& d) {
  int32_t r = in.ReadLocation(d.fileLocation);
  if (r == kChannelOk) r = in.ReadBool(d.hasKeyColumn);
  if (r == kChannelOk) r = in.ReadI16(d.keyColumn);
  if (r == kChannelOk) r = in.ReadI16(d.text1Column);
  if (r == kChannelOk) r = in.ReadI16(d.text2Column);
  if (r == kChannelOk) r = in.ReadI16(d.text3Column);
  if (r == kChannelOk) r = in.ReadI16(d.factorColumn);
  if (r == kChannelOk) r = in.ReadChar(d.separator);
  if (r == kChannelOk) r = in.ReadBool(d.tabSeparated);
  if (r == kChannelOk) r = in.ReadI16(d.skipLinesAtStart);
  if (r == kChannelOk) r = in.ReadI16(d.skipLinesAtEnd);
  if (r == kChannelOk) r = in.ReadBool(d.loaded);
  return r;
}

// Empties the table before reading, so a failure leaves it empty or partly filled;
// ReadSettingsBlock therefore passes a copy.
int32_t ReadDefFileTable(MemoryInputChannel& in, std::vector<AVADefFileRec>& table) {
  std::vector<AVADefFileRec>().swap(table);
  FrameHeader header;
  int32_t r = in.ReadFrameHeader(kArrayClassIdentity, header);
  if (r != kChannelOk) return r;
  uint32_t count = 0;
  r = in.ReadU32(count);
  if (r != kChannelOk) return r;
  // Every element takes at least a frame header and a block length, so a
  // count beyond what the remaining bytes can hold is corrupt.
  if (count > in.Remaining() / (kFrameHeaderBytes + kBlockLengthBytes)) return kChannelBadData;
  // All rows are allocated before the first is read, which is why the count is bounded first. An
  // element skipped for its main version keeps its place as a default row.
  table.resize(count);
  for (AVADefFileRec& d : table) {
    r = ReadFrame(in, kAVADefFileRecClass, [&](MemoryInputChannel& c) { return ReadDefFileContent(c, d); });
    if (r != kChannelOk) return r;
  }
  return kChannelOk;
}

}  // namespace

int32_t WriteSettingsBlock(MemoryOutputChannel& out, const LinkCostPropertiesRec& cost,
                           const LinkAVAPropertiesRec& ava) {
  out.WriteFrameHeader(kLinkCostPropertiesRecClass);
  out.OpenBlock();
  int32_t r = out.WriteLocation(cost.dataFolder);
  out.CloseBlock();
  if (r != kChannelOk) return r;

  out.WriteFrameHeader(kLinkAVAPropertiesRecClass);
  out.OpenBlock();
  r = out.WriteLocation(ava.dataFolder);
  if (r == kChannelOk) {
    // The array header and count lie inside the AVA block and have no block length of their own,
    // so skipping the AVA frame skips the table too.
    out.WriteFrameHeader(kArrayClassIdentity);
    r = out.WriteU32(static_cast<uint32_t>(ava.defFiles.size()));
    for (size_t i = 0; r == kChannelOk && i < ava.defFiles.size(); ++i) r = WriteDefFile(out, ava.defFiles[i]);
  }
  out.CloseBlock();
  return r;
}

bool ReadSettingsBlock(const uint8_t* data, size_t size, uint16_t platformSign, LinkCostPropertiesRec& cost,
                       LinkAVAPropertiesRec& ava) {
  // Read into copies, so that a block failing part-way changes nothing; a
  // frame that is skipped keeps what the record held.
  Location costFolder = cost.dataFolder;
  Location avaFolder = ava.dataFolder;
  std::vector<AVADefFileRec> defFiles = ava.defFiles;
  MemoryInputChannel in(data, size);
  // Has to come before the first ReadFrame, since both frames are to be read under the protocol
  // they were stored with.
  in.SetPlatformProtocol(platformSign);
  int32_t r = ReadFrame(in, kLinkCostPropertiesRecClass,
                        [&](MemoryInputChannel& c) { return c.ReadLocation(costFolder); });
  if (r != kChannelOk) return false;
  r = ReadFrame(in, kLinkAVAPropertiesRecClass, [&](MemoryInputChannel& c) {
    int32_t rr = c.ReadLocation(avaFolder);
    if (rr == kChannelOk) rr = ReadDefFileTable(c, defFiles);
    return rr;
  });
  if (r != kChannelOk) return false;
  // From here on nothing can return false, so both records change together.
  cost.dataFolder = std::move(costFolder);
  ava.dataFolder = std::move(avaFolder);
  ava.defFiles = std::move(defFiles);
  return true;
}

int32_t StoreSettingsBlock(uint8_t mainVersion, uint8_t minorVersion) {
  // Another version stores nothing yet returns 0, which StoreSettings reports as true.
  if (mainVersion != kSettingsMainVersion || minorVersion != kSettingsMinorVersion) return 0;
  MemoryOutputChannel out;
  int32_t r = WriteSettingsBlock(out, costLinks, avaLinks);
  if (r != kChannelOk) return r;
  const std::vector<uint8_t>& bytes = out.Bytes();
  int32_t version = (kSettingsMainVersion << 8) | kSettingsMinorVersion;
  return SetPreferences(version, static_cast<uint32_t>(bytes.size()), bytes.data());
}

bool MVPrefsHandler::StoreSettings(uint8_t mainVersion, uint8_t minorVersion) const {
  return StoreSettingsBlock(mainVersion, minorVersion) == 0;
}

bool MVPrefsHandler::LoadSettings() const {
  int32_t version = 0;
  uint32_t size = 0;
  if (GetPreferencesInfo(version, size) != 0) return false;
  // Undoes the packing in StoreSettingsBlock: main 1 and minor 0 are stored as 256, which gives 1
  // and 0 again. Bits above the lowest 16 are ignored.
  if (((version >> 8) & 0xFF) != kSettingsMainVersion || (version & 0xFF) != kSettingsMinorVersion || size == 0)
    return false;
  std::vector<uint8_t> buffer(size);
  uint16_t platformSign = kPlatformSignLittleEndian;
  uint32_t got = size;
  if (GetPreferences(version, got, buffer.data(), platformSign) != 0) return false;
  // The reported size may differ from the one asked for; parsing must not go beyond the buffer
  // that was allocated.
  if (got > size) got = size;
  return ReadSettingsBlock(buffer.data(), got, platformSign, costLinks, avaLinks);
}

}  // namespace mv
