#include "web_main.h"

#include <csignal>
#include <filesystem>
#include <system_error>
#include <iostream>

#include "web_bridge.h"
#include "web_server.h"

namespace merivo::host::web {
namespace {

// The data folder of the sample project's layout, which both sides use
// there: its default name in English or German, the one that is there when
// only one is, else the one of the session's language.
std::filesystem::path DataFolderOf(const SessionOptions& options) {
  const std::filesystem::path english = options.project / "Merivo Data", german = options.project / "Merivo Daten";
  std::error_code error;
  const bool hasEnglish = std::filesystem::is_directory(english, error);
  const bool hasGerman = std::filesystem::is_directory(german, error);
  if (hasEnglish != hasGerman) return hasEnglish ? english : german;
  return options.language == "de" ? german : english;
}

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
  // project's layout has.
  const std::filesystem::path data = DataFolderOf(options);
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
