/*
 * Length and ';' are tested first, so Name sees only bounded text.
 */
#include "object_names.h"

#include "base/location.h"

namespace mv {

bool IsUsableObjectName(const UniString& name) {
  return name.Length() <= kMaxObjectNameLength && name.FindFirst(u';') < 0 && Name(name).IsPlainFileName();
}

}  // namespace mv
