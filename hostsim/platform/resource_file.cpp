// Decoding of compiled resource files. Every read is bounds-checked; the first
// inconsistency rejects the whole file.
#include <algorithm>
#include <fstream>

#include "resource_store.h"

namespace merivo::platform {
namespace {

// Files above this size are not resource files of ours.
constexpr std::uintmax_t kMaxFileSize = 64u * 1024u * 1024u;

// Little-endian cursor over a buffer it does not own, which must outlive it. Failure is sticky:
// after the first read that does not fit, further reads give zero or empty text and the position
// stays put, so a caller can read several fields and ask ok() once. The position never passes the
// size, which keeps the subtraction in Remaining from wrapping.
class ByteReader {
 public:
  ByteReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == size_; }
  std::size_t Remaining() const { return size_ - pos_; }

  uint16_t U16() {
    if (!Need(2)) return 0;
    // Low byte first: 0x34 0x12 reads as 0x1234.
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    if (!Need(4)) return 0;
    // The bytes are widened to unsigned before shifting, as a top byte of 0x80 or more would not
    // fit a signed int.
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  std::u16string Text() {
    uint32_t units = U32();
    // Checked before the string is allocated, and by halving the remainder because doubling units
    // could wrap. With 9 bytes left, 4 units pass and 5 fail.
    if (!ok_ || units > Remaining() / 2) {
      ok_ = false;
      return {};
    }
    std::u16string s(units, u'\0');
    for (uint32_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(U16());
    return s;
  }
  // A count of elements that each take at least minBytes; guards allocations.
  uint32_t Count(std::size_t minBytes) {
    uint32_t n = U32();
    // With 10 bytes left and minBytes 4, at most 2 elements pass. minBytes must not be zero.
    if (ok_ && n > Remaining() / minBytes) ok_ = false;
    return ok_ ? n : 0;
  }
  std::vector<std::u16string> Texts(uint32_t n) {
    std::vector<std::u16string> v;
    v.reserve(n);
    // Stops at the first failure, so the result can be shorter than n; callers must check ok()
    // before relying on it.
    for (uint32_t i = 0; i < n && ok_; ++i) v.push_back(Text());
    return v;
  }
  void Fail() { ok_ = false; }

 private:
  bool Need(std::size_t n) {
    // Written as a subtraction because pos_ + n could overflow.
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Decodes one payload into the map for its kind. On failure a partly read resource may already be
// stored in the set, so the caller has to discard the whole set, as ParseResourceSet does.
bool ParsePayload(rsrc::Kind kind, int32_t id, ByteReader& r, ResourceSet& set) {
  switch (kind) {
    case rsrc::Kind::StringList: {
      // Four bytes is the smallest text: the length word of an empty string.
      uint32_t n = r.Count(4);
      set.stringLists[id] = r.Texts(n);
      break;
    }
    case rsrc::Kind::Menu: {
      MenuResource m;
      m.title = r.Text();
      uint32_t n = r.Count(4);
      m.items = r.Texts(n);
      set.menus[id] = std::move(m);
      break;
    }
    case rsrc::Kind::Icon: {
      IconResource icon;
      icon.glyph = r.Text();
      icon.name = r.Text();
      set.icons[id] = std::move(icon);
      break;
    }
    case rsrc::Kind::ModuleId: {
      ModuleIdResource m;
      m.first = r.U32();
      m.second = r.U32();
      set.moduleIds[id] = m;
      break;
    }
    case rsrc::Kind::Dialog: {
      DialogResource d;
      d.title = r.Text();
      d.width = r.I16();
      d.height = r.I16();
      // Also catches a failed read, which gives 0.
      if (d.width <= 0 || d.height <= 0) return false;
      // Number 2, kind 2, four rectangle edges 8 and the length word of an empty text 4 make 16.
      constexpr std::size_t kMinItemBytes = 16;
      uint32_t n = r.Count(kMinItemBytes);
      if (n > static_cast<uint32_t>(rsrc::kMaxId)) return false;
      d.items.reserve(n);
      for (uint32_t i = 0; i < n && r.ok(); ++i) {
        DialogItemResource item;
        item.number = r.I16();
        uint16_t k = r.U16();
        item.rect.left = r.I16();
        item.rect.top = r.I16();
        item.rect.right = r.I16();
        item.rect.bottom = r.I16();
        item.text = r.Text();
        if (!r.ok()) return false;
        // Items must be numbered 1, 2, 3 and so on without gaps, so that an item's number is its
        // index plus one. The kind is checked here, before the cast below.
        if (item.number != static_cast<int32_t>(i + 1) || !rsrc::IsKnownDialogItemKind(k)) return false;
        // Equal edges pass, so a rectangle may have no width or height.
        if (item.rect.left > item.rect.right || item.rect.top > item.rect.bottom) return false;
        item.kind = static_cast<DialogItemKind>(k);
        d.items.push_back(std::move(item));
      }
      set.dialogs[id] = std::move(d);
      break;
    }
    case rsrc::Kind::Alert: {
      AlertResource a;
      a.text = r.Text();
      uint32_t n = r.Count(4);
      if (n < 1 || n > rsrc::kMaxAlertButtons) return false;
      a.buttons = r.Texts(n);
      set.alerts[id] = std::move(a);
      break;
    }
  }
  // The payload must be used up exactly; leftover bytes reject it just as a short read does.
  return r.ok() && r.AtEnd();
}

uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool ResourceSet::Empty() const {
  return stringLists.empty() && menus.empty() && icons.empty() && moduleIds.empty() && dialogs.empty() &&
         alerts.empty();
}

// Checks the header, size and checksum first, then walks the directory and decodes each payload.
// The set is returned only if every entry passes.
std::optional<ResourceSet> ParseResourceSet(const void* data, std::size_t size) {
  if (data == nullptr || size < rsrc::kHeaderSize) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(data);

  if (!std::equal(rsrc::kMagic.begin(), rsrc::kMagic.end(), bytes)) return std::nullopt;
  // The fields after the magic take 2 + 2 + 4 * 4 = 20 bytes, exactly what is left of the header,
  // so these reads cannot fail and ok() is not asked.
  ByteReader h(bytes + 4, rsrc::kHeaderSize - 4);
  uint16_t version = h.U16();
  uint16_t headerSize = h.U16();
  uint32_t fileSize = h.U32();
  uint32_t count = h.U32();
  uint32_t crc = h.U32();
  uint32_t reserved = h.U32();
  if (version != rsrc::kFormatVersion || headerSize != rsrc::kHeaderSize || reserved != 0) return std::nullopt;
  if (fileSize != size) return std::nullopt;
  if (rsrc::Crc32(bytes + rsrc::kHeaderSize, size - rsrc::kHeaderSize) != crc) return std::nullopt;
  // Bounds the directory before it is walked: a 60-byte file has room for (60 - 24) / 16 = 2
  // entries.
  if (count > (size - rsrc::kHeaderSize) / rsrc::kEntrySize) return std::nullopt;

  const std::size_t payloadStart = rsrc::kHeaderSize + static_cast<std::size_t>(count) * rsrc::kEntrySize;
  ResourceSet set;
  uint64_t previousKey = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* e = bytes + rsrc::kHeaderSize + static_cast<std::size_t>(i) * rsrc::kEntrySize;
    uint32_t kind = ReadU32(e);
    uint32_t id = ReadU32(e + 4);
    uint32_t offset = ReadU32(e + 8);
    uint32_t length = ReadU32(e + 12);
    if (!rsrc::IsKnownKind(kind)) return std::nullopt;
    if (id < static_cast<uint32_t>(rsrc::kMinId) || id > static_cast<uint32_t>(rsrc::kMaxId)) return std::nullopt;
    // Kind in the high half and id in the low half order entries by kind, then id: kind 2 with id
    // 1 sorts after kind 1 with id 32767.
    uint64_t key = (static_cast<uint64_t>(kind) << 32) | id;
    if (i > 0 && key <= previousKey) return std::nullopt;  // sorted, no duplicates
    previousKey = key;
    // A payload may not reach into the header or directory. Testing offset against size first
    // keeps size - offset from wrapping.
    if (offset < payloadStart || offset > size || length > size - offset) return std::nullopt;
    ByteReader r(bytes + offset, length);
    if (!ParsePayload(static_cast<rsrc::Kind>(kind), static_cast<int32_t>(id), r, set)) return std::nullopt;
  }
  return set;
}

// The error_code overloads turn a bad path into nullopt instead of an exception. An empty file
// gets as far as ParseResourceSet, which refuses it as shorter than a header.
std::optional<ResourceSet> ReadResourceFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  // A file that shrank since it was measured gives a short read, which fails here.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return std::nullopt;
  }
  return ParseResourceSet(bytes.data(), bytes.size());
}

}  // namespace merivo::platform
