#include "web_main.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#include "web_bridge.h"
#include "web_server.h"

namespace merivo::host::web {
namespace {

constexpr const char* kDataFolder = "Merivo Data";

// The first interrupt ends the session as the page's end does (the open
// dialogs are cancelled, the add-on unloaded); a second one ends the process.
extern "C" void StopOnSignal(int signal) {
  WebBridge::RequestStop();
  std::signal(signal, SIG_DFL);
}

}  // namespace

int RunServed(SessionOptions options, int port) {
  // The page is the session's keyboard; each line read is echoed to the
  // terminal's transcript.
  options.interactive = true;
  options.echoInput = true;
  WebBridge bridge(std::cout);
  // The module keeps its data folders in its own settings, which the host
  // does not read; the page offers the files of the data folder the sample
  // project's layout has, which both sides use there.
  const std::filesystem::path data = options.project / kDataFolder;
  WebServer server(bridge, DataFolders{data, data});
  std::string error;
  if (!server.Listen(port, &error)) {
    std::cerr << "error: " << error << '\n';
    return kExitError;
  }
  // The address carries the session's token: only who sees this terminal
  // can open the page.
  std::cout << "merivo-host: the page is at " << server.Url() << " (open it in a browser; end the session there or "
            << "with Ctrl-C)" << std::endl;
  std::signal(SIGINT, StopOnSignal);
  std::signal(SIGTERM, StopOnSignal);
  int exitCode = kExitError;
  {
    Session session(options, bridge.Out(), std::cerr, &bridge.In());
    bridge.Attach(session);
    exitCode = session.Run();
    bridge.Finish(exitCode);
  }
  server.Stop();
  return exitCode;
}

}  // namespace merivo::host::web
