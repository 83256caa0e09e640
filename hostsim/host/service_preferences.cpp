// The host's preference store: one block of the add-on's settings with its
// version, kept in <project>/host/preferences.bin behind a header of 24
// bytes (magic, format, version, platform sign, two zero bytes, size).
#include "service_table.h"

#include <merivo/result_codes.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "file_replace.h"
#include "host_paths.h"
#include "service_common.h"

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

// Packs one settings block into a fixed little-endian layout on disk and mirrors it in prefs_,
// from which both getters answer without touching the file. Loading fills prefs_ once the file has
// passed the size and header checks. Storing writes the file first and replaces prefs_ only after
// that succeeded, so a refused or failed store leaves the earlier block readable. An empty prefs_
// means that no block is held, which differs from a held block of zero bytes.
constexpr char kPrefsMagic[8] = {'M', 'V', 'H', 'P', 'R', 'E', 'F', 'S'};
constexpr uint32_t kPrefsFormat = 1;
// Magic at 0, format at 8, version at 12, platform sign at 16, two zero bytes at 18, size at 20: 8
// + 4 + 4 + 2 + 2 + 4 = 24. SetPreferences appends the fields in this order and LoadPreferences
// reads them at these offsets, so a change to one needs the same change in the other.
constexpr std::size_t kPrefsHeader = 24;

// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
// Starts at the highest byte and shifts it up as the lower ones follow. The cast to unsigned char
// keeps a byte such as 0x80 from being sign-extended over the others. The caller must make sure
// that four bytes exist from `at` on.
uint32_t GetU32(const std::string& in, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return v;
}
uint16_t GetU16(const std::string& in, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) | (static_cast<unsigned char>(in[at + 1]) << 8));
}

}  // namespace

void HostServices::LoadPreferences() {
  std::error_code ec;
  fs::path file = PreferencesFile();
  // No file is the normal state of a project that has stored nothing: prefs_ stays empty and the
  // getters answer an error.
  if (!Exists(file)) return;
  // The host never writes a block beyond its bound; a bigger file is damaged.
  const auto fileSize = fs::file_size(file, ec);
  // Tested before the read, so that an oversized file is never pulled into memory. If the size
  // cannot be told, the read below decides.
  if (!ec && fileSize > kPrefsHeader + kMaxPreferenceBytes) {
    throw ProjectError("damaged preference file " + PathToUtf8(file) + ": " + std::to_string(fileSize) +
                       " bytes, more than the host stores");
  }
  const std::optional<std::string> bytes = ReadWholeFile(file);
  // The length test must come first, as the comparisons after it read inside the header. The size
  // field has to match the rest exactly: a file of 34 bytes must say 10.
  if (!bytes || bytes->size() < kPrefsHeader || std::memcmp(bytes->data(), kPrefsMagic, 8) != 0 ||
      GetU32(*bytes, 8) != kPrefsFormat || GetU32(*bytes, 20) != bytes->size() - kPrefsHeader) {
    throw ProjectError("damaged preference file " + PathToUtf8(file));
  }
  StoredPreferences p;
  p.version = static_cast<int32_t>(GetU32(*bytes, 12));
  p.platformSign = GetU16(*bytes, 16);
  p.bytes.assign(bytes->begin() + kPrefsHeader, bytes->end());
  prefs_ = std::move(p);
}

int32_t HostServices::GetPreferencesInfo(int32_t* version, uint32_t* size) {
  if (!version || !size) return MV_ERR_GENERAL;
  if (!prefs_) return MV_ERR_GENERAL;
  *version = prefs_->version;
  *size = static_cast<uint32_t>(prefs_->bytes.size());
  return MV_NO_ERROR;
}

// A short buffer gets what fits, and still an error: with 10 bytes stored and *size 4, four bytes
// are copied, *size becomes 10 and the caller can retry with enough room.
int32_t HostServices::GetPreferences(int32_t* version, uint32_t* size, void* buffer, uint16_t* platformSign) {
  if (!version || !size || !prefs_) return MV_ERR_GENERAL;
  const std::size_t stored = prefs_->bytes.size();
  if (*size > 0 && !buffer) return MV_ERR_GENERAL;
  const std::size_t n = std::min<std::size_t>(stored, *size);
  if (n > 0) std::memcpy(buffer, prefs_->bytes.data(), n);
  // Taken before *size is overwritten with the stored size, after which the caller's capacity is
  // lost.
  const bool complete = *size >= stored;
  *version = prefs_->version;
  *size = static_cast<uint32_t>(stored);
  if (platformSign) *platformSign = prefs_->platformSign;
  return complete ? MV_NO_ERROR : MV_ERR_GENERAL;
}

int32_t HostServices::SetPreferences(int32_t version, uint32_t size, const void* bytes) {
  // The add-on stores its settings after a service call and at unload, so
  // the host takes them inside a handler or UnloadAddOn only.
  if (phase_ != AddOnPhase::Unchecked && phase_ != AddOnPhase::MenuHandler && phase_ != AddOnPhase::ServiceHandler &&
      phase_ != AddOnPhase::Unload) {
    return Breach("SetPreferences",
                  std::string("preferences are stored only inside a handler or UnloadAddOn, not in ") + PhaseText(phase_));
  }
  if (size > 0 && !bytes) return MV_ERR_GENERAL;
  if (size > kMaxPreferenceBytes) {
    Log("host: SetPreferences refused: a block of " + std::to_string(size) + " bytes, more than the " +
        std::to_string(kMaxPreferenceBytes) + " the host stores");
    return MV_ERR_GENERAL;
  }
  if (failPreferencesStore_) {
    Log("preferences: cannot be stored (the store is set to fail)");
    return MV_ERR_GENERAL;
  }
  StoredPreferences p;
  p.version = version;
  p.platformSign = kPlatformSign;
  // With size 0 the pointer may be null; the block then stays empty and is stored as such.
  if (size > 0) p.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  std::string out(kPrefsMagic, 8);
  PutU32(out, kPrefsFormat);
  PutU32(out, static_cast<uint32_t>(p.version));
  PutU16(out, p.platformSign);
  PutU16(out, 0);
  PutU32(out, size);
  out.append(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size());
  std::string error;
  if (!ReplaceFileWhole(PreferencesFile(), out, &error)) {
    Log("preferences: " + error);
    return MV_ERR_GENERAL;
  }
  prefs_ = std::move(p);
  Log("preferences stored: version " + Hex(static_cast<uint32_t>(version)) + ", " + std::to_string(size) + " bytes");
  return MV_NO_ERROR;
}

}  // namespace merivo::host
