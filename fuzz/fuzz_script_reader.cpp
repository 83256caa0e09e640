// Reads arbitrary bytes as a property script against the simulated host's
// list data, and checks what the reader lets through.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "host/host_calls.h"
#include "service_table.h"
#include "model/records.h"
#include "propertyobjects/script_reader.h"

namespace {

// The static pointer keeps the host alive for the whole process, as its context stays registered,
// and also marks the setup as done.
void SetUpHost() {
  static std::unique_ptr<merivo::host::HostServices> host;
  if (host) return;
  std::filesystem::path project = mv::fuzz::ScratchPath("project");
  std::filesystem::create_directories(project);
  // The temporary stream closes at the end of this statement, so the list data is complete on disk
  // before the host is made from the folder.
  std::ofstream(project / "listdata.txt") << "set DIN 276\n1 310 A\n1 320 B\n3 310.10 310\nset S\n1 1 x\n";
  host = std::make_unique<merivo::host::HostServices>(project);
  mv::ReceiveHostTable(merivo::host::HostServices::Table());
  mv::SetHostContext(host->Context());
  mv::MengenfeldRec field;
  field.number = 3;
  // Two rows, numbered 3 and 22, so a valid quantityField is 0 or 1.
  mv::quantityFields = {field, field};
  mv::quantityFields[1].number = 22;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpHost();
  // The table and the set number survive from one input to the next and would otherwise be checked
  // as results of this one.
  mv::costLinks.relations.clear();
  mv::costLinks.listDataSet = 0;
  mv::ReadCostRelationsFromScript(std::string_view(reinterpret_cast<const char*>(data), size), u"P");
  for (const mv::CostRelationRec& r : mv::costLinks.relations) {
    if (r.quantityField >= mv::quantityFields.size() || !std::isfinite(r.factor) || r.costEntry < 1 ||
        r.costEntry > 2)
      __builtin_trap();
  }
  // The host has two sets, numbered from 1. Without relations the set number is left unchecked.
  if (!mv::costLinks.relations.empty() && mv::costLinks.listDataSet != 1 && mv::costLinks.listDataSet != 2)
    __builtin_trap();
  return 0;
}
