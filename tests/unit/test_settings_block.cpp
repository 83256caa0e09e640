// The settings block: round trip, frames of unknown versions, damaged input.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/class_identities.h"
#include "model/settings.h"

namespace mv {
namespace {

AVADefFileRec DefFile(int seed) {
  AVADefFileRec d;
  d.fileLocation = Location(UniString::Printf("/data/items-%d.txt", seed));
  d.hasKeyColumn = seed % 2 == 0;
  d.keyColumn = static_cast<int16_t>(seed + 1);
  d.text1Column = static_cast<int16_t>(seed + 2);
  d.text2Column = static_cast<int16_t>(seed + 3);
  d.text3Column = static_cast<int16_t>(-seed - 4);
  d.factorColumn = static_cast<int16_t>(seed + 5);
  d.separator = static_cast<char>('!' + seed);
  d.tabSeparated = seed % 3 == 0;
  d.skipLinesAtStart = static_cast<int16_t>(seed * 7);
  d.skipLinesAtEnd = static_cast<int16_t>(32767 - seed);
  d.loaded = seed % 2 == 1;
  return d;
}

void ExpectSameDefFile(const AVADefFileRec& a, const AVADefFileRec& b) {
  EXPECT_EQ(a.fileLocation.FullPath(), b.fileLocation.FullPath());
  EXPECT_EQ(a.fileLocation.Status(), b.fileLocation.Status());
  EXPECT_EQ(a.hasKeyColumn, b.hasKeyColumn);
  EXPECT_EQ(a.keyColumn, b.keyColumn);
  EXPECT_EQ(a.text1Column, b.text1Column);
  EXPECT_EQ(a.text2Column, b.text2Column);
  EXPECT_EQ(a.text3Column, b.text3Column);
  EXPECT_EQ(a.factorColumn, b.factorColumn);
  EXPECT_EQ(a.separator, b.separator);
  EXPECT_EQ(a.tabSeparated, b.tabSeparated);
  EXPECT_EQ(a.skipLinesAtStart, b.skipLinesAtStart);
  EXPECT_EQ(a.skipLinesAtEnd, b.skipLinesAtEnd);
  EXPECT_EQ(a.loaded, b.loaded);
}

std::vector<uint8_t> Block(const LinkCostPropertiesRec& cost, const LinkAVAPropertiesRec& ava,
                           uint16_t sign = kPlatformSignLittleEndian) {
  MemoryOutputChannel out(sign);
  EXPECT_EQ(WriteSettingsBlock(out, cost, ava), kChannelOk);
  return out.Bytes();
}

TEST(SettingsBlock, RoundTripKeepsEveryFieldInOrder) {
  for (uint16_t sign : {kPlatformSignLittleEndian, kPlatformSignBigEndian}) {
    LinkCostPropertiesRec cost;
    LinkAVAPropertiesRec ava;
    cost.dataFolder = Location(UniString(u"/projekt/Kosten \u00e4\u20ac"));
    ava.dataFolder = Location(UniString(u"/projekt/AVA"));
    for (int i = 0; i < 4; ++i) ava.defFiles.push_back(DefFile(i));
    ava.defFiles[1].fileLocation = Location();  // an empty location survives too
    std::vector<uint8_t> bytes = Block(cost, ava, sign);

    LinkCostPropertiesRec cost2;
    LinkAVAPropertiesRec ava2;
    ASSERT_TRUE(ReadSettingsBlock(bytes.data(), bytes.size(), sign, cost2, ava2));
    EXPECT_EQ(cost2.dataFolder.FullPath(), cost.dataFolder.FullPath());
    EXPECT_EQ(ava2.dataFolder.FullPath(), ava.dataFolder.FullPath());
    ASSERT_EQ(ava2.defFiles.size(), ava.defFiles.size());
    for (size_t i = 0; i < ava.defFiles.size(); ++i) ExpectSameDefFile(ava2.defFiles[i], ava.defFiles[i]);
  }
}

TEST(SettingsBlock, EmptyTableReadsBackEmpty) {
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  std::vector<uint8_t> bytes = Block(cost, ava);
  LinkAVAPropertiesRec ava2;
  ava2.defFiles.push_back(DefFile(1));
  ASSERT_TRUE(ReadSettingsBlock(bytes.data(), bytes.size(), kPlatformSignLittleEndian, cost, ava2));
  EXPECT_TRUE(ava2.defFiles.empty());
  EXPECT_TRUE(ava2.dataFolder.IsEmpty());
}

TEST(SettingsBlock, FrameOfUnknownMainVersionIsSkipped) {
  // A cost frame of version 2.0 with content this reader does not know,
  // followed by a normal AVA frame.
  ClassIdentity future = kLinkCostPropertiesRecClass;
  future.mainVersion = 2;
  MemoryOutputChannel out;
  out.WriteFrameHeader(future);
  out.OpenBlock();
  out.WriteU32(0xDEADBEEF);
  out.WriteString(UniString(u"something new"));
  out.CloseBlock();
  out.WriteFrameHeader(kLinkAVAPropertiesRecClass);
  out.OpenBlock();
  out.WriteLocation(Location(UniString(u"/ava")));
  out.WriteFrameHeader(kArrayClassIdentity);
  out.WriteU32(1);
  ClassIdentity futureDef = kAVADefFileRecClass;
  futureDef.mainVersion = 3;
  out.WriteFrameHeader(futureDef);
  out.OpenBlock();
  out.WriteU8(7);
  out.CloseBlock();
  out.CloseBlock();

  LinkCostPropertiesRec cost;
  cost.dataFolder = Location(UniString(u"/kept"));
  LinkAVAPropertiesRec ava;
  ASSERT_TRUE(ReadSettingsBlock(out.Bytes().data(), out.Bytes().size(), kPlatformSignLittleEndian, cost, ava));
  EXPECT_EQ(cost.dataFolder.FullPath(), UniString(u"/kept"));
  EXPECT_EQ(ava.dataFolder.FullPath(), UniString(u"/ava"));
  ASSERT_EQ(ava.defFiles.size(), 1u);
  ExpectSameDefFile(ava.defFiles[0], AVADefFileRec());  // skipped element keeps its defaults
}

TEST(SettingsBlock, FailingElementLeavesDefaultsFromThereOn) {
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  for (int i = 0; i < 3; ++i) ava.defFiles.push_back(DefFile(i + 1));
  std::vector<uint8_t> bytes = Block(cost, ava);
  // Damage the class identity of the last element's frame.
  const uint8_t guidStart[4] = {0x86, 0xB5, 0x42, 0xC5};
  auto last = std::find_end(bytes.begin(), bytes.end(), guidStart, guidStart + 4);
  ASSERT_NE(last, bytes.end());
  *last ^= 0xFF;
  LinkAVAPropertiesRec ava2;
  EXPECT_FALSE(ReadSettingsBlock(bytes.data(), bytes.size(), kPlatformSignLittleEndian, cost, ava2));
  ASSERT_EQ(ava2.defFiles.size(), 3u);
  ExpectSameDefFile(ava2.defFiles[0], ava.defFiles[0]);
  ExpectSameDefFile(ava2.defFiles[1], ava.defFiles[1]);
}

TEST(SettingsBlock, CountBeyondTheBytesLeftIsRefusedBeforeAllocating) {
  MemoryOutputChannel out;
  out.WriteFrameHeader(kLinkCostPropertiesRecClass);
  out.OpenBlock();
  out.WriteLocation(Location());
  out.CloseBlock();
  out.WriteFrameHeader(kLinkAVAPropertiesRecClass);
  out.OpenBlock();
  out.WriteLocation(Location());
  out.WriteFrameHeader(kArrayClassIdentity);
  out.WriteU32(0xFFFFFFFF);
  out.CloseBlock();
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  EXPECT_FALSE(ReadSettingsBlock(out.Bytes().data(), out.Bytes().size(), kPlatformSignLittleEndian, cost, ava));
  EXPECT_TRUE(ava.defFiles.empty());
}

TEST(SettingsBlock, EveryCutAndEveryChangedByteIsSafe) {
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  cost.dataFolder = Location(UniString(u"/c"));
  ava.dataFolder = Location(UniString(u"/a"));
  ava.defFiles = {DefFile(1), DefFile(2)};
  const std::vector<uint8_t> good = Block(cost, ava);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    LinkCostPropertiesRec c;
    LinkAVAPropertiesRec a;
    EXPECT_FALSE(ReadSettingsBlock(good.data(), cut, kPlatformSignLittleEndian, c, a)) << "cut " << cut;
    EXPECT_LE(a.defFiles.size(), 2u);
  }
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t x : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> bad = good;
      bad[at] ^= x;
      LinkCostPropertiesRec c;
      LinkAVAPropertiesRec a;
      ReadSettingsBlock(bad.data(), bad.size(), kPlatformSignLittleEndian, c, a);
      EXPECT_LE(a.defFiles.size(), bad.size() / (kFrameHeaderBytes + kBlockLengthBytes)) << "byte " << at;
    }
  }
}

}  // namespace
}  // namespace mv
