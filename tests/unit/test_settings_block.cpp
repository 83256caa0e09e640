// The settings block: its byte layout, round trip, frames of unknown versions,
// damaged input.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/class_identities.h"
#include "model/settings.h"
#include "platform_paths.h"

namespace mv {
namespace {

// Builds a record whose values all follow from the seed, so a test can make the expected record
// again instead of keeping a copy. Number fields get different offsets and the flags different
// remainders. Seed 3, for example, gives keyColumn 4, text3Column -7, separator '$',
// skipLinesAtStart 21, hasKeyColumn false, and tabSeparated and loaded true.
AVADefFileRec DefFile(int seed) {
  AVADefFileRec d;
  d.fileLocation = Location(test::PlatformPathOf(UniString::Printf("/data/items-%d.txt", seed)));
  d.hasKeyColumn = seed % 2 == 0;
  d.keyColumn = static_cast<int16_t>(seed + 1);
  d.text1Column = static_cast<int16_t>(seed + 2);
  d.text2Column = static_cast<int16_t>(seed + 3);
  // Negative for the seeds used here, so a column that loses its sign between writing and reading
  // shows.
  d.text3Column = static_cast<int16_t>(-seed - 4);
  d.factorColumn = static_cast<int16_t>(seed + 5);
  d.separator = static_cast<char>('!' + seed);
  d.tabSeparated = seed % 3 == 0;
  d.skipLinesAtStart = static_cast<int16_t>(seed * 7);
  // Starts at the top of the int16_t range: seed 0 gives 32767 itself. A negative seed would go
  // past that range, so seeds have to be 0 or more.
  d.skipLinesAtEnd = static_cast<int16_t>(32767 - seed);
  d.loaded = seed % 2 == 1;
  return d;
}

// Compares field by field with EXPECT, so one run reports each field that differs. A field added
// to the record needs a line here, otherwise the round trip and failure tests will not notice when
// it is lost.
void ExpectSameDefFile(const AVADefFileRec& a, const AVADefFileRec& b) {
  EXPECT_EQ(a.fileLocation.FullPath(), b.fileLocation.FullPath());
  // The status is compared besides the path, so a location with the right text but another status
  // fails too.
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

// Writes both records into memory and returns the bytes. The sign sets the byte order of the
// channel, and a caller must hand the same sign to ReadSettingsBlock.
std::vector<uint8_t> Block(const LinkCostPropertiesRec& cost, const LinkAVAPropertiesRec& ava,
                           uint16_t sign = kPlatformSignLittleEndian) {
  MemoryOutputChannel out(sign);
  // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot stand
  // in a function that returns one. After a failed write the test goes on with the bytes the
  // channel holds.
  EXPECT_EQ(WriteSettingsBlock(out, cost, ava), kChannelOk);
  return out.Bytes();
}

// A block spelled out byte by byte (little-endian, as the platform sign 0x5757
// asks): every field of both records and of two definition file records, each
// with a value of its own, so that two fields read or written in each other's
// place show here.
const std::vector<uint8_t> kGoldenBlockPosix = {
    // frame LinkCostPropertiesRec {896FC5E7-860F-4B3D-B7BA-C84BF9269096} 1.0
    0xE7, 0xC5, 0x6F, 0x89, 0x0F, 0x86, 0x3D, 0x4B, 0xB7, 0xBA, 0xC8, 0x4B, 0xF9, 0x26, 0x90, 0x96, 0x01, 0x00,
    0x0B, 0x00, 0x00, 0x00,                          // block of 11 bytes
    0x01, 0x03, 0x00, 0x00, 0x00,                    // dataFolder: valid, 3 units
    0x2F, 0x00, 0x4B, 0x00, 0xAC, 0x20,              //   "/K\u20ac"
    // frame LinkAVAPropertiesRec {C012D015-0AD2-42FF-AE75-7B80FEA90CB8} 1.0
    0x15, 0xD0, 0x12, 0xC0, 0xD2, 0x0A, 0xFF, 0x42, 0xAE, 0x75, 0x7B, 0x80, 0xFE, 0xA9, 0x0C, 0xB8, 0x01, 0x00,
    0x7F, 0x00, 0x00, 0x00,                          // block of 127 bytes
    0x01, 0x02, 0x00, 0x00, 0x00, 0x2F, 0x00, 0x41, 0x00,  // dataFolder "/A"
    // array frame {5A0B7C2E-3D41-4F6A-9B21-6E804C17D395} 1.0, no block
    0x2E, 0x7C, 0x0B, 0x5A, 0x41, 0x3D, 0x6A, 0x4F, 0x9B, 0x21, 0x6E, 0x80, 0x4C, 0x17, 0xD3, 0x95, 0x01, 0x00,
    0x02, 0x00, 0x00, 0x00,                          // 2 elements
    // frame AVADefFileRec {C542B586-5BB0-44A7-A22C-66A56C33E7B9} 1.0
    0x86, 0xB5, 0x42, 0xC5, 0xB0, 0x5B, 0xA7, 0x44, 0xA2, 0x2C, 0x66, 0xA5, 0x6C, 0x33, 0xE7, 0xB9, 0x01, 0x00,
    0x1D, 0x00, 0x00, 0x00,                          // block of 29 bytes
    0x01, 0x03, 0x00, 0x00, 0x00, 0x2F, 0x00, 0x64, 0x00, 0x31, 0x00,  // fileLocation "/d1"
    0x01,                                            // hasKeyColumn
    0x01, 0x00,                                      // keyColumn 1
    0x02, 0x00,                                      // text1Column 2
    0x03, 0x00,                                      // text2Column 3
    0x04, 0x00,                                      // text3Column 4
    0x05, 0x00,                                      // factorColumn 5
    0x3B,                                            // separator ';'
    0x00,                                            // tabSeparated
    0x06, 0x00,                                      // skipLinesAtStart 6
    0x2C, 0x01,                                      // skipLinesAtEnd 300
    0x01,                                            // loaded
    // frame AVADefFileRec 1.0
    0x86, 0xB5, 0x42, 0xC5, 0xB0, 0x5B, 0xA7, 0x44, 0xA2, 0x2C, 0x66, 0xA5, 0x6C, 0x33, 0xE7, 0xB9, 0x01, 0x00,
    0x17, 0x00, 0x00, 0x00,                          // block of 23 bytes
    0x00, 0x00, 0x00, 0x00, 0x00,                    // fileLocation: empty
    0x00,                                            // hasKeyColumn
    0xFF, 0xFF,                                      // keyColumn -1
    0x07, 0x00,                                      // text1Column 7
    0x08, 0x00,                                      // text2Column 8
    0x09, 0x00,                                      // text3Column 9
    0x0A, 0x00,                                      // factorColumn 10
    0x2C,                                            // separator ','
    0x01,                                            // tabSeparated
    0x0B, 0x00,                                      // skipLinesAtStart 11
    0x0C, 0x00,                                      // skipLinesAtEnd 12
    0x01,                                            // loaded
};

// The same block as the Windows module stores it: a drive path, a UNC path.
const std::vector<uint8_t> kGoldenBlockWindows = {
    // frame LinkCostPropertiesRec {896FC5E7-860F-4B3D-B7BA-C84BF9269096} 1.0
    0xE7, 0xC5, 0x6F, 0x89, 0x0F, 0x86, 0x3D, 0x4B, 0xB7, 0xBA, 0xC8, 0x4B, 0xF9, 0x26, 0x90, 0x96, 0x01, 0x00,
    0x0F, 0x00, 0x00, 0x00,                          // block of 15 bytes
    0x01, 0x05, 0x00, 0x00, 0x00,                    // dataFolder: valid, 5 units
    0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00, 0x4B, 0x00, 0xAC, 0x20,  //   "C:\K\u20ac"
    // frame LinkAVAPropertiesRec {C012D015-0AD2-42FF-AE75-7B80FEA90CB8} 1.0
    0x15, 0xD0, 0x12, 0xC0, 0xD2, 0x0A, 0xFF, 0x42, 0xAE, 0x75, 0x7B, 0x80, 0xFE, 0xA9, 0x0C, 0xB8, 0x01, 0x00,
    0x8D, 0x00, 0x00, 0x00,                          // block of 141 bytes
    0x01, 0x07, 0x00, 0x00, 0x00,                    // dataFolder: valid, 7 units
    0x5C, 0x00, 0x5C, 0x00, 0x73, 0x00, 0x5C, 0x00, 0x70, 0x00, 0x5C, 0x00, 0x41, 0x00,  //   "\\s\p\A"
    // array frame {5A0B7C2E-3D41-4F6A-9B21-6E804C17D395} 1.0, no block
    0x2E, 0x7C, 0x0B, 0x5A, 0x41, 0x3D, 0x6A, 0x4F, 0x9B, 0x21, 0x6E, 0x80, 0x4C, 0x17, 0xD3, 0x95, 0x01, 0x00,
    0x02, 0x00, 0x00, 0x00,                          // 2 elements
    // frame AVADefFileRec {C542B586-5BB0-44A7-A22C-66A56C33E7B9} 1.0
    0x86, 0xB5, 0x42, 0xC5, 0xB0, 0x5B, 0xA7, 0x44, 0xA2, 0x2C, 0x66, 0xA5, 0x6C, 0x33, 0xE7, 0xB9, 0x01, 0x00,
    0x21, 0x00, 0x00, 0x00,                          // block of 33 bytes
    0x01, 0x05, 0x00, 0x00, 0x00,                    // fileLocation: valid, 5 units
    0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00, 0x64, 0x00, 0x31, 0x00,  //   "C:\d1"
    0x01,                                            // hasKeyColumn
    0x01, 0x00,                                      // keyColumn 1
    0x02, 0x00,                                      // text1Column 2
    0x03, 0x00,                                      // text2Column 3
    0x04, 0x00,                                      // text3Column 4
    0x05, 0x00,                                      // factorColumn 5
    0x3B,                                            // separator ';'
    0x00,                                            // tabSeparated
    0x06, 0x00,                                      // skipLinesAtStart 6
    0x2C, 0x01,                                      // skipLinesAtEnd 300
    0x01,                                            // loaded
    // frame AVADefFileRec 1.0
    0x86, 0xB5, 0x42, 0xC5, 0xB0, 0x5B, 0xA7, 0x44, 0xA2, 0x2C, 0x66, 0xA5, 0x6C, 0x33, 0xE7, 0xB9, 0x01, 0x00,
    0x17, 0x00, 0x00, 0x00,                          // block of 23 bytes
    0x00, 0x00, 0x00, 0x00, 0x00,                    // fileLocation: empty
    0x00,                                            // hasKeyColumn
    0xFF, 0xFF,                                      // keyColumn -1
    0x07, 0x00,                                      // text1Column 7
    0x08, 0x00,                                      // text2Column 8
    0x09, 0x00,                                      // text3Column 9
    0x0A, 0x00,                                      // factorColumn 10
    0x2C,                                            // separator ','
    0x01,                                            // tabSeparated
    0x0B, 0x00,                                      // skipLinesAtStart 11
    0x0C, 0x00,                                      // skipLinesAtEnd 12
    0x01,                                            // loaded
};

// The golden block of the system the tests run on, and the paths it holds: a
// path of the other system is no full path here.
struct GoldenBlock {
  // A reference, not a copy: it is bound to one of the vectors above, which live as long as the
  // program.
  const std::vector<uint8_t>& bytes;
  // The UTF-16 text that the location bytes spell out. Whoever changes a path in the bytes must
  // change it here too, along with its unit count and the lengths of the blocks around it.
  std::u16string_view costFolder, avaFolder, firstFile;
};
#if defined(_WIN32)
// The longer paths explain the larger blocks. The first definition file takes 5 + 5 * 2 bytes for
// its location and 18 for the other fields, 33 in all. The AVA block is 19 for its folder, 22 for
// array frame and count, 55 and 45 for the two elements with their frames: 141.
const GoldenBlock kGolden{kGoldenBlockWindows, u"C:\\K\u20ac", u"\\\\s\\p\\A", u"C:\\d1"};
#else
// The same sum with the shorter paths: 9 for the folder, 22 for array frame and count, 51 and 45
// for the elements, 127 in all.
const GoldenBlock kGolden{kGoldenBlockPosix, u"/K\u20ac", u"/A", u"/d1"};
#endif

// Checks the reader against fixed bytes first, then writes the records just read. A round trip
// alone would pass if reader and writer exchanged the same two fields; the field checks here would
// not.
TEST(SettingsBlock, GoldenBlockReadsFieldByFieldAndWritesBackTheSameBytes) {
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  ASSERT_TRUE(ReadSettingsBlock(kGolden.bytes.data(), kGolden.bytes.size(), kPlatformSignLittleEndian, cost, ava));
  EXPECT_EQ(cost.dataFolder.Status(), LocationStatus::Valid);
  EXPECT_EQ(cost.dataFolder.FullPath(), UniString(std::u16string(kGolden.costFolder)));
  EXPECT_EQ(ava.dataFolder.Status(), LocationStatus::Valid);
  EXPECT_EQ(ava.dataFolder.FullPath(), UniString(std::u16string(kGolden.avaFolder)));
  // Has to stop the test on failure, since both elements are taken by index below.
  ASSERT_EQ(ava.defFiles.size(), 2u);

  const AVADefFileRec& d1 = ava.defFiles[0];
  EXPECT_EQ(d1.fileLocation.Status(), LocationStatus::Valid);
  EXPECT_EQ(d1.fileLocation.FullPath(), UniString(std::u16string(kGolden.firstFile)));
  EXPECT_TRUE(d1.hasKeyColumn);
  EXPECT_EQ(d1.keyColumn, 1);
  EXPECT_EQ(d1.text1Column, 2);
  EXPECT_EQ(d1.text2Column, 3);
  EXPECT_EQ(d1.text3Column, 4);
  EXPECT_EQ(d1.factorColumn, 5);
  EXPECT_EQ(d1.separator, ';');
  EXPECT_FALSE(d1.tabSeparated);
  EXPECT_EQ(d1.skipLinesAtStart, 6);
  // 300 is stored as 2C 01. A value above 255 is needed to show that both bytes are read, and in
  // the right order.
  EXPECT_EQ(d1.skipLinesAtEnd, 300);
  EXPECT_TRUE(d1.loaded);

  const AVADefFileRec& d2 = ava.defFiles[1];
  EXPECT_TRUE(d2.fileLocation.IsEmpty());
  EXPECT_FALSE(d2.hasKeyColumn);
  // The bytes FF FF must come back as -1, not 65535: columns are signed.
  EXPECT_EQ(d2.keyColumn, -1);
  EXPECT_EQ(d2.text1Column, 7);
  EXPECT_EQ(d2.text2Column, 8);
  EXPECT_EQ(d2.text3Column, 9);
  EXPECT_EQ(d2.factorColumn, 10);
  EXPECT_EQ(d2.separator, ',');
  EXPECT_TRUE(d2.tabSeparated);
  EXPECT_EQ(d2.skipLinesAtStart, 11);
  EXPECT_EQ(d2.skipLinesAtEnd, 12);
  // Over the two elements the flags read true/false for hasKeyColumn, false/true for tabSeparated
  // and true/true for loaded, so exchanging two of them fails in at least one element.
  EXPECT_TRUE(d2.loaded);

  // Made without a sign, so the comparison below also requires that a channel writes little-endian
  // by default.
  MemoryOutputChannel out;
  ASSERT_EQ(WriteSettingsBlock(out, cost, ava), kChannelOk);
  // Covers what the field checks cannot see: class identities, versions, block lengths and the
  // element count.
  EXPECT_EQ(out.Bytes(), kGolden.bytes);
}

// Writes and reads in both byte orders, with the same sign on each side. No bytes are compared
// here, so a layout change made alike in reader and writer passes this test and shows only in the
// golden block.
TEST(SettingsBlock, RoundTripKeepsEveryFieldInOrder) {
  for (uint16_t sign : {kPlatformSignLittleEndian, kPlatformSignBigEndian}) {
    LinkCostPropertiesRec cost;
    LinkAVAPropertiesRec ava;
    // Holds characters outside ASCII because their units show the byte order: the euro sign 20AC
    // is stored as AC 20 in little-endian and 20 AC in big-endian.
    cost.dataFolder = Location(test::PlatformPath(u"/projekt/Kosten \u00e4\u20ac"));
    ava.dataFolder = Location(test::PlatformPath(u"/projekt/AVA"));
    for (int i = 0; i < 4; ++i) ava.defFiles.push_back(DefFile(i));
    ava.defFiles[1].fileLocation = Location();  // an empty location survives too
    std::vector<uint8_t> bytes = Block(cost, ava, sign);

    // Fresh records, so a field the reader does not set keeps its default and differs from what
    // was written.
    LinkCostPropertiesRec cost2;
    LinkAVAPropertiesRec ava2;
    ASSERT_TRUE(ReadSettingsBlock(bytes.data(), bytes.size(), sign, cost2, ava2));
    EXPECT_EQ(cost2.dataFolder.FullPath(), cost.dataFolder.FullPath());
    EXPECT_EQ(ava2.dataFolder.FullPath(), ava.dataFolder.FullPath());
    ASSERT_EQ(ava2.defFiles.size(), ava.defFiles.size());
    // Compares by position. Each seed gives other values, so elements that come back in another
    // order fail.
    for (size_t i = 0; i < ava.defFiles.size(); ++i) ExpectSameDefFile(ava2.defFiles[i], ava.defFiles[i]);
  }
}

TEST(SettingsBlock, EmptyTableReadsBackEmpty) {
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  std::vector<uint8_t> bytes = Block(cost, ava);
  LinkAVAPropertiesRec ava2;
  // Puts an element in the target beforehand: reading a count of 0 has to empty the table, not
  // just add nothing to it.
  ava2.defFiles.push_back(DefFile(1));
  ASSERT_TRUE(ReadSettingsBlock(bytes.data(), bytes.size(), kPlatformSignLittleEndian, cost, ava2));
  EXPECT_TRUE(ava2.defFiles.empty());
  EXPECT_TRUE(ava2.dataFolder.IsEmpty());
}

// The reader can pass over content it does not know because the block length behind the frame
// header tells where the next frame starts. The test does this at two levels: a whole top-level
// frame, and one element inside the array.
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
  out.WriteLocation(Location(test::PlatformPath(u"/ava")));
  // The array frame has no block of its own; the element count follows its header directly, so no
  // OpenBlock stands here.
  out.WriteFrameHeader(kArrayClassIdentity);
  out.WriteU32(1);
  ClassIdentity futureDef = kAVADefFileRecClass;
  futureDef.mainVersion = 3;
  out.WriteFrameHeader(futureDef);
  out.OpenBlock();
  // A single byte, far less than the 23 bytes a version 1.0 element needs even with an empty
  // location. A reader that tried to parse it as a known element could not fill the record from
  // it.
  out.WriteU8(7);
  out.CloseBlock();
  // Blocks nest: the close before this one ends the element's block, this one the AVA block around
  // it.
  out.CloseBlock();

  LinkCostPropertiesRec cost;
  // A value set before reading, to prove that a skipped frame leaves its record as it was rather
  // than resetting it.
  cost.dataFolder = Location(test::PlatformPath(u"/kept"));
  LinkAVAPropertiesRec ava;
  ASSERT_TRUE(ReadSettingsBlock(out.Bytes().data(), out.Bytes().size(), kPlatformSignLittleEndian, cost, ava));
  EXPECT_EQ(cost.dataFolder.FullPath(), test::PlatformPath(u"/kept"));
  EXPECT_EQ(ava.dataFolder.FullPath(), test::PlatformPath(u"/ava"));
  // The skipped element still takes its place in the table, so the size agrees with the count in
  // the array frame.
  ASSERT_EQ(ava.defFiles.size(), 1u);
  ExpectSameDefFile(ava.defFiles[0], AVADefFileRec());  // skipped element keeps its defaults
}

// Reading is all or nothing: both records change only if the whole block reads. That includes a
// cut right behind a complete cost frame, where the cost folder could be read but must not be
// handed over.
TEST(SettingsBlock, ABlockThatFailsPartWayChangesNothing) {
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  cost.dataFolder = Location(test::PlatformPath(u"/stored-cost"));
  ava.dataFolder = Location(test::PlatformPath(u"/stored-ava"));
  for (int i = 0; i < 3; ++i) ava.defFiles.push_back(DefFile(i + 1));
  const std::vector<uint8_t> good = Block(cost, ava);
  std::vector<std::vector<uint8_t>> bad;
  // Cuts of length 0 up to one byte short of the whole. The first is an empty vector, whose data()
  // may be null, so the reader must refuse size 0 without touching the pointer.
  for (size_t cut = 0; cut < good.size(); ++cut) bad.emplace_back(good.begin(), good.begin() + cut);
  // The class identity of the last element's frame damaged.
  std::vector<uint8_t> wrongClass = good;
  // The first four bytes of the AVADefFileRec identity as stored: C542B586 in little-endian order.
  const uint8_t guidStart[4] = {0x86, 0xB5, 0x42, 0xC5};
  // The last match is wanted, not the first: the cost frame and two elements then read well before
  // the third fails, which is the latest point to leave something half changed.
  auto last = std::find_end(wrongClass.begin(), wrongClass.end(), guidStart, guidStart + 4);
  ASSERT_NE(last, wrongClass.end());
  *last ^= 0xFF;
  bad.push_back(wrongClass);

  for (const std::vector<uint8_t>& bytes : bad) {
    // The size names the case: a cut has its own length, and only the block with the damaged
    // identity has the full one.
    SCOPED_TRACE(bytes.size());
    LinkCostPropertiesRec c;
    LinkAVAPropertiesRec a;
    c.dataFolder = Location(test::PlatformPath(u"/found"));
    a.dataFolder = Location(test::PlatformPath(u"/found"));
    // Seed 7 is not among the stored seeds 1 to 3, so a table that was replaced or appended to
    // cannot pass for the old one.
    a.defFiles = {DefFile(7)};
    EXPECT_FALSE(ReadSettingsBlock(bytes.data(), bytes.size(), kPlatformSignLittleEndian, c, a));
    EXPECT_EQ(c.dataFolder.FullPath(), test::PlatformPath(u"/found"));
    EXPECT_EQ(a.dataFolder.FullPath(), test::PlatformPath(u"/found"));
    ASSERT_EQ(a.defFiles.size(), 1u);
    ExpectSameDefFile(a.defFiles[0], DefFile(7));
  }
}

// The cost frame is well formed, so the reader gets as far as the array, whose block ends right
// behind the count.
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
  // Claims 4294967295 elements with no byte left for even one. The count has to be checked against
  // the bytes left before the table is sized by it.
  out.WriteU32(0xFFFFFFFF);
  out.CloseBlock();
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  EXPECT_FALSE(ReadSettingsBlock(out.Bytes().data(), out.Bytes().size(), kPlatformSignLittleEndian, cost, ava));
  EXPECT_TRUE(ava.defFiles.empty());
}

// Changes one byte at a time in a good block, so lengths, counts, identities and contents are each
// hit in turn.
TEST(SettingsBlock, EveryChangedByteIsSafe) {
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  cost.dataFolder = Location(test::PlatformPath(u"/c"));
  ava.dataFolder = Location(test::PlatformPath(u"/a"));
  ava.defFiles = {DefFile(1), DefFile(2)};
  const std::vector<uint8_t> good = Block(cost, ava);
  for (size_t at = 0; at < good.size(); ++at) {
    // Flips the lowest bit, the highest bit and all bits. The low byte of the element count, 2,
    // becomes 3, 130 and 253; in its top byte 0x80 makes the count 2147483650.
    for (uint8_t x : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> bad = good;
      bad[at] ^= x;
      LinkCostPropertiesRec c;
      LinkAVAPropertiesRec a;
      // A damaged block may or may not read; only the bound on what it allocates matters here.
      static_cast<void>(ReadSettingsBlock(bad.data(), bad.size(), kPlatformSignLittleEndian, c, a));
      // An element needs at least a frame header and a block length, 18 and 4 bytes in the golden
      // blocks, so the input size divided by their sum is the most a table can hold. A block of
      // 182 bytes allows 8. The limit also applies when the read fails.
      EXPECT_LE(a.defFiles.size(), bad.size() / (kFrameHeaderBytes + kBlockLengthBytes)) << "byte " << at;
    }
  }
}

}  // namespace
}  // namespace mv
