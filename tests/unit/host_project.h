// A project folder of its own for one test, and the simulated host's services
// on it, in-process: the add-on's code under test reaches them through the
// host table as it would in a real session.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/host_calls.h"
#include "base/location.h"
#include "host/resources.h"
#include "platform_paths.h"
#include "service_table.h"

namespace mv::test {

class HostProject {
 public:
  HostProject() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps parallel test runs of several build trees apart.
    folder_ = std::filesystem::temp_directory_path() / ("merivo-" + name + "-" + std::to_string(::getpid()));
    Reset();
  }
  ~HostProject() {
    host_.reset();
    ResetHostTable();
    std::filesystem::remove_all(folder_);
  }
  HostProject(const HostProject&) = delete;
  HostProject& operator=(const HostProject&) = delete;

  // Empties the folder (stopping the host).
  void Reset() {
    host_.reset();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void Write(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories((folder_ / relative).parent_path());
    std::ofstream(folder_ / relative, std::ios::binary) << content;
  }
  void MakeFolder(const std::string& relative) { std::filesystem::create_directories(folder_ / relative); }

  // Starts (or restarts) the host on the folder and hands its table to the
  // add-on's code; `table` replaces the host's own when given.
  merivo::host::HostServices& Start(const MvHostFunctionTable* table = nullptr) {
    host_.reset();
    host_ = std::make_unique<merivo::host::HostServices>(folder_);
    ReceiveHostTable(table ? table : merivo::host::HostServices::Table());
    SetHostContext(host_->Context());
    return *host_;
  }
  merivo::host::HostServices& Host() { return *host_; }

  const std::filesystem::path& Folder() const { return folder_; }
  Location At(const std::string& relative) const { return LocationOfPath(folder_ / relative); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<merivo::host::HostServices> host_;
};

// Makes the resources of a module file (its localised resource file beside
// it, and the built-in ones) the add-on's resources, closing the previous.
inline void UseModuleResources(const std::filesystem::path& modulePath) {
  CloseModuleResources(ResourceModule());
  SetResourceModule(OpenModuleResources(UniString::FromUtf8(PathUtf8(std::filesystem::absolute(modulePath)))));
}

inline void CloseResources() {
  CloseModuleResources(ResourceModule());
  SetResourceModule(MV_NO_RES_MODULE);
}

}  // namespace mv::test
