// Constants of the compiled resource format, shared by the resource compiler
// (which writes it) and the resource store (which reads it). The layout is
// described in docs/resources.md. Header-only, standard library only.
#ifndef MERIVO_HOSTSIM_RESOURCE_FORMAT_H
#define MERIVO_HOSTSIM_RESOURCE_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace merivo::rsrc {

inline constexpr std::array<unsigned char, 4> kMagic = {'M', 'V', 'R', 'S'};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr uint32_t kHeaderSize = 24;
inline constexpr uint32_t kEntrySize = 16;

// Resource ids and item numbers are positive signed 16-bit values.
inline constexpr int32_t kMinId = 1;
inline constexpr int32_t kMaxId = 32767;
inline constexpr uint32_t kMaxAlertButtons = 3;

enum class Kind : uint32_t {
  StringList = 1,
  Menu = 2,
  Icon = 3,
  ModuleId = 4,
  Dialog = 5,
  Alert = 6,
};

inline constexpr bool IsKnownKind(uint32_t k) { return k >= 1 && k <= 6; }

// Dialog item kinds; the values are stored in the file.
enum class DialogItemKind : uint16_t {
  Button = 1,
  StaticText = 2,
  Edit = 3,
  RealEdit = 4,
  IntegerEdit = 5,
  Popup = 6,
  IconPopup = 7,
  List = 8,
  CheckBox = 9,
  Radio = 10,
  Frame = 11,
  Label = 12,
};

struct DialogItemKindName {
  DialogItemKind kind;
  std::string_view name;
};

// The names used in resource sources.
inline constexpr std::array<DialogItemKindName, 12> kDialogItemKindNames = {{
    {DialogItemKind::Button, "button"},
    {DialogItemKind::StaticText, "text"},
    {DialogItemKind::Edit, "edit"},
    {DialogItemKind::RealEdit, "real"},
    {DialogItemKind::IntegerEdit, "integer"},
    {DialogItemKind::Popup, "popup"},
    {DialogItemKind::IconPopup, "iconpopup"},
    {DialogItemKind::List, "list"},
    {DialogItemKind::CheckBox, "checkbox"},
    {DialogItemKind::Radio, "radio"},
    {DialogItemKind::Frame, "frame"},
    {DialogItemKind::Label, "label"},
}};

inline constexpr bool IsKnownDialogItemKind(uint16_t k) { return k >= 1 && k <= 12; }

inline std::optional<DialogItemKind> DialogItemKindFromName(std::string_view name) {
  for (const auto& entry : kDialogItemKindNames) {
    if (entry.name == name) return entry.kind;
  }
  return std::nullopt;
}

inline std::string_view DialogItemKindToName(DialogItemKind kind) {
  for (const auto& entry : kDialogItemKindNames) {
    if (entry.kind == kind) return entry.name;
  }
  return {};
}

// CRC-32 (the IEEE polynomial, reflected, as zlib computes it).
namespace detail {
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
inline constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
}  // namespace detail

inline uint32_t Crc32(const unsigned char* data, std::size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = detail::kCrcTable[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace merivo::rsrc

#endif
