/*
 * Holds the add-on's resource handle and reads strings through it. OpenModuleResources only
 * returns a handle, so the caller has to pass it to SetResourceModule before the string getters
 * find anything. Closing likewise leaves the stored handle as it is.
 */
#include "resources.h"

#include <vector>

namespace mv {
namespace {

// Starts as MV_NO_RES_MODULE, which makes the getters answer false until a handle is set.
MvResModule& Module() {
  static MvResModule module = MV_NO_RES_MODULE;
  return module;
}

}  // namespace

void SetResourceModule(MvResModule module) { Module() = module; }
MvResModule ResourceModule() { return Module(); }

bool GetResourceString(int32_t listId, int32_t index, UniString& text) {
  if (Module() == MV_NO_RES_MODULE) return false;
  // One lookup for the usual short texts; a longer one is asked for again
  // with room for all of it.
  MvChar16 small[256];
  int32_t length = MvRsrcGetStringU16(Module(), listId, index, small, 256);
  // Negative means missing and leaves `text` alone; length 0 is a string that exists but is empty,
  // and answers true.
  if (length < 0) return false;
  if (length < 256) {
    text = UniString(reinterpret_cast<const char16_t*>(small), static_cast<size_t>(length));
    return true;
  }
  // A text of 256 units or more needs its length plus one for the terminator, so 300 units take a
  // buffer of 301.
  std::vector<MvChar16> buffer(static_cast<size_t>(length) + 1);
  MvRsrcGetStringU16(Module(), listId, index, buffer.data(), static_cast<int32_t>(buffer.size()));
  text = UniString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(length));
  return true;
}

bool GetResourceString8(int32_t listId, int32_t index, std::string& text, size_t maxChars) {
  UniString u;
  if (!GetResourceString(listId, index, u)) return false;
  text = u.ToCodePage();
  // The limit counts bytes after conversion to the code page, not UTF-16 units.
  if (text.size() > maxChars) text.resize(maxChars);
  return true;
}

}  // namespace mv

// Declared outside the namespace so that the names match the global symbols linked into the
// module.
extern const unsigned char kMerivoBuiltinResources[];
extern const unsigned int kMerivoBuiltinResourcesSize;

namespace mv {

MvResModule OpenModuleResources(const UniString& modulePath) {
  return MvRsrcInitModule(reinterpret_cast<const MvChar16*>(modulePath.ToCStr()), kMerivoBuiltinResources,
                          kMerivoBuiltinResourcesSize);
}

void CloseModuleResources(MvResModule module) {
  if (module != MV_NO_RES_MODULE) MvRsrcExitModule(module);
}

}  // namespace mv
