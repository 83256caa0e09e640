// What the host hands out and takes back: location objects, which the
// add-on destroys through their own destroy(), and text handles, which it
// disposes with DisposeHandle; what is still alive at the end is a leak.
#include "service_table.h"

#include <merivo/result_codes.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "faults.h"
#include "service_common.h"

namespace merivo::host {
namespace {

// Host-made location objects, by the address handed out. A destroyed object
// keeps its memory (with an empty path), so that a second destroy() is
// reported instead of touching freed memory.
struct HostLocation {
  MvLocationObject object{};
  std::u16string path;
  bool alive = true;
  HostServices* owner = nullptr;  // the host that made it; null once that host is gone
  std::string what;               // "'PATH' from SERVICE", for the reports
};
struct LocationRegistry {
  std::map<MvLocationObject*, std::unique_ptr<HostLocation>> objects;
  std::size_t live = 0;
};
LocationRegistry& Locations() {
  static LocationRegistry registry;
  return registry;
}

constexpr MvChar16 kNoPath[1] = {0};

void DestroyLocation(MvLocationObject* self) {
  auto& registry = Locations();
  auto it = registry.objects.find(self);
  if (it == registry.objects.end() || !it->second->alive) {
    HostServices* owner = it != registry.objects.end() ? it->second->owner : CurrentHost();
    std::string what = it == registry.objects.end() ? "destroy() of an object that is not a host location object"
                                                    : "location object " + it->second->what + " destroyed twice";
    if (owner) {
      owner->NoteBreach(what);
    } else {
      std::fprintf(stderr, "warning: %s\n", what.c_str());
    }
    return;
  }
  HostLocation& loc = *it->second;
  // Destroying calls into the host as well: outside the entry points and
  // handlers, or after unload, it is a breach, though the object is gone.
  if (loc.owner && (loc.owner->Phase() == AddOnPhase::Outside || loc.owner->Phase() == AddOnPhase::Unloaded)) {
    loc.owner->NoteBreach("location object " + loc.what + " destroyed " + PhaseText(loc.owner->Phase()));
  }
  loc.alive = false;
  loc.object.path = kNoPath;
  std::u16string().swap(loc.path);
  --registry.live;
}

}  // namespace

std::size_t HostServices::LiveLocationObjects() { return Locations().live; }

MvLocationObject* HostServices::NewLocation(std::u16string_view path, const HostServices* owner, std::string origin) {
  auto loc = std::make_unique<HostLocation>();
  loc->path = std::u16string(path);
  loc->owner = const_cast<HostServices*>(owner);
  loc->what = Quote(U8(path)) + (origin.empty() ? "" : " from " + origin);
  loc->object.path = reinterpret_cast<const MvChar16*>(loc->path.c_str());
  loc->object.destroy = &DestroyLocation;
  MvLocationObject* handle = &loc->object;
  auto& registry = Locations();
  registry.objects.emplace(handle, std::move(loc));
  ++registry.live;
  return handle;
}

void HostServices::ReleaseMemory() {
  for (const auto& [handle, what] : textHandles_) std::free(handle);
  for (void* handle : keptHandles_) std::free(handle);
  // The objects it made that were destroyed go with the host: a host that
  // runs one session after the other keeps no memory of the earlier ones.
  // Those still alive stay known, as someone still holds them.
  auto& objects = Locations().objects;
  for (auto it = objects.begin(); it != objects.end();) {
    if (it->second->owner == this && !it->second->alive) {
      it = objects.erase(it);
      continue;
    }
    if (it->second->owner == this) it->second->owner = nullptr;
    ++it;
  }
}

std::vector<std::string> HostServices::Leaks() const {
  std::vector<std::string> leaks;
  for (const auto& [address, loc] : Locations().objects) {
    if (loc->alive && loc->owner == this) leaks.push_back("location object " + loc->what + " never destroyed");
  }
  for (const auto& [handle, what] : textHandles_) leaks.push_back("text handle of " + what + " never disposed");
  return leaks;
}

int32_t HostServices::DisposeHandle(void* handle) {
  auto it = textHandles_.find(handle);
  if (it == textHandles_.end()) return Breach("DisposeHandle", "not a handle the host holds (disposed already?)");
  std::free(handle);
  textHandles_.erase(it);
  return MV_NO_ERROR;
}

void HostServices::KeepHandleOfFailedDispose(void* handle) {
  auto it = textHandles_.find(handle);
  if (it == textHandles_.end()) return;
  keptHandles_.insert(handle);
  textHandles_.erase(it);
}

int32_t HostServices::GetSpecialLocation(int32_t number, MvLocationObject** location) {
  if (number != 2 || !location) return MV_ERR_GENERAL;
  if (!AllocationSucceeds("location object of GetSpecialLocation")) return MV_ERR_GENERAL;
  *location = NewLocation(PathToU16(SettingsFolder()), this, "GetSpecialLocation 2");
  return MV_NO_ERROR;
}

}  // namespace merivo::host
