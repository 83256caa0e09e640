#include "object_names.h"

namespace mv {

bool IsUsableObjectName(const UniString& name) {
  return name.Length() <= kMaxObjectNameLength && name.FindFirst(u';') < 0 && Name(name).IsPlainFileName();
}

bool FitsDataFolder(const UniString& name, const Location& folder) {
  if (!IsUsableObjectName(name)) return false;
  Name file(UniString::Printf("%T.lpo", &name));
  return folder.IsUsable() ? folder.CanHold(file) : file.FitsEverySystem();
}

}  // namespace mv
