/*
 * Decides which object names can become files and when two spellings are one name, with the same
 * unit-by-unit upper case behind both the comparison and the key.
 */
#include "object_names.h"

#include "base/letter_case.h"
#include "base/location.h"

namespace mv {

bool IsUsableObjectName(const UniString& name) {
  return name.Length() <= kMaxObjectNameLength && name.FindFirst(u';') < 0 && Name(name).IsPlainFileName();
}

bool FitsDataFolder(const UniString& name, const Location& folder) {
  if (!IsUsableObjectName(name)) return false;
  // The extension counts towards the limits: a name of 255 units is tested as one of 259.
  Name file(UniString::Printf("%T.lpo", &name));
  return folder.IsUsable() ? folder.CanHold(file) : file.FitsEverySystem();
}

bool SameObjectName(const UniString& a, const UniString& b) {
  const size_t n = a.Length();
  if (n != b.Length()) return false;
  // Unit by unit, whatever the texts' storage.
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = a[i], y = b[i];
    if (x != y && UpperCaseUnit(x) != UpperCaseUnit(y)) return false;
  }
  return true;
}

// Two names get equal keys exactly when SameObjectName holds for them.
std::u16string ObjectNameKey(const UniString& name) {
  std::u16string key(name.Length(), u'\0');
  for (size_t i = 0; i < key.size(); ++i) key[i] = UpperCaseUnit(name[i]);
  return key;
}

}  // namespace mv
