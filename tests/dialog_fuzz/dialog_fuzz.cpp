#include "dialog_fuzz.h"

#include <merivo/result_codes.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <streambuf>
#include <random>
#include <stdexcept>
#include <utility>

#include "dialog_user.h"
#include "resource_store.h"
#include "files/definition_files.h"
#include "frame/addon_state.h"
#include "frame/entry_points.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "model/item_index.h"
#include "model/project_settings.h"
#include "model/records.h"
#include "model/resource_texts.h"
#include "propertyobjects/popup_tables.h"
#include "propertyobjects/property_objects.h"
#include "service_table.h"
#include "text.h"
#include "table_invariants.h"

namespace mv::fuzz {
namespace fs = std::filesystem;
namespace plat = merivo::platform;
namespace host = merivo::host;
using plat::DialogEvent;
using plat::DialogItemKind;

namespace {

constexpr uint16_t kMenu = 32500;
constexpr uint16_t kService = 32620;
// Bounds of one session: host actions, the user's events in one link dialog,
// in one of the dialogs they open, and in all dialogs.
constexpr uint32_t kMaxActions = 6;
constexpr uint64_t kMaxDialogEvents = 40;
constexpr uint64_t kMaxInnerDialogEvents = 15;
// The closing click comes on top of these bounds. An inner dialog can see 15 drawn events and then
// a 16th that ends it, and a dialog that opens after event 160 still gets its OK or Cancel.
constexpr uint64_t kMaxEvents = 160;

// What the user types: names the project knows, new ones, names that are no
// file names, numbers of every kind, and texts that are too long.
const std::vector<std::u16string>& Texts() {
  static const std::vector<std::u16string> texts = {u"",         u"Außenwand EG",
                                                    u"Wohnraum", u"LV Außenwand EG",
                                                    u"Wand",     u"Dach",
                                                    u"__MV_0__", u"__MV_1__",
                                                    u" Wand ",   u"a;b",
                                                    u"../Wand",  u"..",
                                                    u"a\\b",     u"a/b",
                                                    u"Größe €",  std::u16string(300, u'w'),
                                                    u"0",        u"1",
                                                    u"2",        u"3",
                                                    u"5",        u"-1",
                                                    u"2,5",      u"1.5",
                                                    u"1e9",      u"abc",
                                                    u";",        u"\t",
                                                    u"32767",    u"99999"};
  return texts;
}

const double kReals[] = {0.0, 1.0, 0.5, 2.5, -1.0, 1e9, 1e-9, 123456.789};
const int32_t kIntegers[] = {0, 1, 2, 3, 5, -1, 100, 32767};

// The relation lists a project may start with: both sides, with the links
// the demo makes, and a cost list with lines a reader must skip.
const char kCostList[] =
    "DIN 276\r\nAu\xDF"
    "enwand EG;3;3;1.00\r\nAu\xDF"
    "enwand EG;4;4;0.50\r\nWohnraum;2;17;1.00\r\n";
// The literals break off after \xDF because a hex escape takes in every hex digit that follows:
// the e of "enwand" would become part of the number.
const char kAvaList[] =
    "DIN 276\r\nLV Au\xDF"
    "enwand EG;3;01.0020;Ausbau.txt\r\nLV Au\xDF"
    "enwand EG;4;01.0010;Ausbau.txt\r\n"
    "LV Au\xDF"
    "enwand EG;3;Au\xDF"
    "enmauerwerk;Rohbau.txt\r\n";
// One line of the usual form, then one without separators, one with the number 9999, one with a
// letter in a number's place, one with an empty name and one whose last field is no number.
const char kDamagedCostList[] =
    "DIN 276\r\nDach;7;23;1.50\r\nkein Feld\r\nDach;1;9999;1.00\r\nDach;x;3;1\r\n;1;3;1.00\r\nWand;2;3;nan\r\n";

std::string Utf8(const std::u16string& text) { return UniString(text).ToUtf8(); }

// TMPDIR wins when it is set, since temp_directory_path reads it. Otherwise the shared memory
// folder is taken where there is one, which keeps the project copy of each session off the disk.
fs::path ScratchBase() {
  std::error_code ec;
  if (!std::getenv("TMPDIR") && fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path();
}

// Replaces the whole file. The folders come first because an ofstream does not create them. The
// bytes go out as given, so the lists keep their \r\n and their single-byte characters.
void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// ---- Choices -----------------------------------------------------------------------

Choices Choices::FromBytes(const uint8_t* data, std::size_t size) {
  Choices c;
  c.bytes_.assign(data, data + size);
  return c;
}

Choices Choices::FromSeed(uint64_t seed, std::size_t length) {
  Choices c;
  // The standard fixes this generator's output, so a seed and a length name the same bytes on
  // every machine. A greater length keeps the earlier bytes and only lets the session run on for
  // longer.
  std::mt19937_64 random(seed);
  c.bytes_.resize(length);
  for (uint8_t& b : c.bytes_) b = static_cast<uint8_t>(random());
  return c;
}

// Takes the next bytes as a big-endian number and reduces it modulo n. Pick(30) on the byte 200
// gives 20; Pick(400) on the bytes 0x02 0x05 reads 517 and gives 117. With n of 0 or 1 no byte is
// used, which also keeps the modulo from dividing by zero.
uint32_t Choices::Pick(uint32_t n) {
  if (n <= 1) return 0;
  // One byte for a small choice, two for a bigger one.
  uint32_t value = 0;
  const int bytes = n <= 256 ? 1 : 2;
  for (int i = 0; i < bytes; ++i) {
    value = (value << 8) | (next_ < bytes_.size() ? bytes_[next_] : 0);
    ++next_;
  }
  return value % n;
}

// ---- The user --------------------------------------------------------------------------

class DialogFuzzer::User : public plat::DialogUser {
 public:
  User(DialogFuzzer& fuzzer, Choices& choices, const fs::path& project, const Listing& listing)
      : fuzzer_(fuzzer), choices_(choices), project_(project), folders_(listing.folders), files_(listing.files) {}

  std::optional<DialogEvent> NextEvent(int16_t dialog) override {
    const std::size_t depth = plat::OpenDialogCount();
    if (depth > open_.size()) ++fuzzer_.totals_.dialogs;
    open_.resize(depth);
    OpenDialog& open = open_[depth - 1];
    fuzzer_.Check("before an event in dialog", dialog);
    fuzzer_.CheckLinksAfterReading(dialog);
    fuzzer_.SettleForeignLineTakenIn();
    if (!fuzzer_.problems_.empty()) return std::nullopt;
    const uint64_t budget = dialog == 32501 || dialog == 32502 ? kMaxDialogEvents : kMaxInnerDialogEvents;
    if (events_ >= kMaxEvents || open.events >= budget || choices_.UsedUp()) {
      // The end: OK or Cancel once, then no more input (the dialog manager's
      // Cancel) if the dialog stays open.
      if (open.ended) return Note(dialog, std::nullopt);
      open.ended = true;
      return Note(dialog, DialogEvent::Click(choices_.Pick(2) == 0 ? 1 : 2));
    }
    ++open.events;
    return Note(dialog, MakeEvent(dialog));
  }

  int16_t AnswerAlert(const plat::AlertRequest& alert) override {
    ++fuzzer_.totals_.answers;
    // Buttons count from 1. An alert with a single button costs no byte, and used-up choices press
    // the first one.
    auto button = static_cast<int16_t>(1 + choices_.Pick(static_cast<uint32_t>(alert.buttons.size())));
    fuzzer_.trace_.push_back("  alert " + std::to_string(alert.alertId) + ": button " + std::to_string(button));
    return button;
  }

  std::optional<std::u16string> AnswerOpenFile(const plat::OpenFileRequest&) override {
    return Answer("open-file dialog", files_);
  }

  std::optional<std::u16string> AnswerFolder(const std::u16string&) override {
    return Answer("folder dialog", folders_);
  }

  void Rejected(const std::string& reason) override {
    ++fuzzer_.totals_.rejected;
    fuzzer_.trace_.push_back("    rejected: " + reason);
  }

 private:
  // Each event passes through here on its way to the dialog manager, so its line stands in the
  // trace ahead of any alert or rejection it leads to. The end of input is logged but not counted
  // as an event.
  std::optional<DialogEvent> Note(int16_t dialog, std::optional<DialogEvent> event) {
    if (!event) {
      fuzzer_.trace_.push_back("  " + std::to_string(dialog) + ": no more input");
      return event;
    }
    ++events_;
    ++fuzzer_.totals_.events;
    ++fuzzer_.totals_.eventsByDialog[dialog];
    fuzzer_.trace_.push_back("  " + std::to_string(dialog) + ": " + plat::DescribeEvent(*event));
    return event;
  }

  std::optional<std::u16string> Answer(const char* what, const std::vector<fs::path>& paths) {
    ++fuzzer_.totals_.answers;
    // One value more than there are paths: 0 cancels, and with three paths a pick of 2 gives
    // paths[1]. An empty list or used-up choices thus cancel.
    uint32_t pick = choices_.Pick(static_cast<uint32_t>(paths.size()) + 1);
    if (pick == 0) {
      fuzzer_.trace_.push_back(std::string("  ") + what + ": cancelled");
      return std::nullopt;
    }
    const fs::path& path = paths[pick - 1];
    // Relative to the project, because the scratch folder's name holds the process id: the traces
    // of one seed then match from run to run.
    fuzzer_.trace_.push_back(std::string("  ") + what + ": " + path.lexically_relative(project_).generic_string());
    return path.u16string();
  }

  DialogEvent MakeEvent(int16_t dialog) {
    const plat::DialogView* view = plat::ViewDialog(dialog);
    std::vector<const plat::DialogItemState*>& items = items_;
    items.clear();
    if (view) {
      // OK and Cancel end the dialog: chosen now and then only, so that a
      // run gets far into it.
      const bool endingAllowed = choices_.Pick(12) == 0;
      for (const plat::DialogItemState& item : view->items) {
        if (!item.enabled || !plat::ItemShown(dialog, item.number)) continue;
        if ((item.number == 1 || item.number == 2) && !endingAllowed) continue;
        switch (item.kind) {
          case DialogItemKind::StaticText:
          case DialogItemKind::Frame:
          case DialogItemKind::Label:
            break;
          default:
            items.push_back(&item);
        }
      }
    }
    if (items.empty() || choices_.Pick(64) == 0) return DialogEvent::CloseBox();
    const plat::DialogItemState& item = *items[choices_.Pick(static_cast<uint32_t>(items.size()))];
    const int16_t n = item.number;
    switch (item.kind) {
      case DialogItemKind::List: {
        const auto rows = static_cast<uint32_t>(item.list.rows.size());
        const auto row = static_cast<int16_t>(choices_.Pick(rows + 1));  // 0 now and then
        switch (choices_.Pick(3)) {
          case 0:
            return DialogEvent::ClickRow(n, row == 0 ? -1 : row);
          case 1:
            return DialogEvent::SelectRow(n, row);
          default:
            return DialogEvent::Click(n);
        }
      }
      case DialogItemKind::Popup: {
        const auto entries = static_cast<uint32_t>(item.popup.entries.size());
        return DialogEvent::SetLong(n, static_cast<int32_t>(choices_.Pick(entries + 2)));  // 0 and n + 1 are refused
      }
      case DialogItemKind::IconPopup: {
        const auto& entries = item.iconPopup.entries;
        if (entries.empty()) return DialogEvent::SetLong(n, 0);
        return DialogEvent::SetLong(
            n, static_cast<int32_t>(entries[choices_.Pick(static_cast<uint32_t>(entries.size()))].value));
      }
      case DialogItemKind::Edit:
        return DialogEvent::SetText(n, Texts()[choices_.Pick(static_cast<uint32_t>(Texts().size()))]);
      case DialogItemKind::IntegerEdit:
        if (choices_.Pick(2) == 0) return DialogEvent::SetLong(n, kIntegers[choices_.Pick(std::size(kIntegers))]);
        return DialogEvent::SetText(n, Texts()[choices_.Pick(static_cast<uint32_t>(Texts().size()))]);
      case DialogItemKind::RealEdit:
        if (choices_.Pick(2) == 0) return DialogEvent::SetDouble(n, kReals[choices_.Pick(std::size(kReals))]);
        return DialogEvent::SetText(n, Texts()[choices_.Pick(static_cast<uint32_t>(Texts().size()))]);
      default:
        return DialogEvent::Click(n);
    }
  }

  DialogFuzzer& fuzzer_;
  Choices& choices_;
  const fs::path& project_;
  const std::vector<fs::path>& folders_;
  const std::vector<fs::path>& files_;
  struct OpenDialog {
    uint64_t events = 0;
    bool ended = false;  // OK or Cancel sent
  };
  std::vector<OpenDialog> open_;  // by depth
  uint64_t events_ = 0;
  std::vector<const plat::DialogItemState*> items_;  // the items an event may go to, kept for the next
};

// ---- Sessions --------------------------------------------------------------------------------

DialogFuzzer::DialogFuzzer(fs::path binDir, fs::path sampleProject)
    : binDir_(std::move(binDir)), sample_(std::move(sampleProject)) {
  folder_ = ScratchBase() / ("merivo-dialog-fuzz-" + std::to_string(::getpid()));
  // The sample project's folders and files, kept in memory: each session
  // lays them out again over what the session before left.
  for (auto it = fs::recursive_directory_iterator(sample_); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(sample_);
    if (it->is_directory()) {
      sampleFolders_.push_back(relative);
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      sampleFiles_.emplace_back(relative, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  // A host that keeps a module loaded keeps its resources open: once for all
  // sessions, as the module's own exports open them once per process.
  SetResourceModule(OpenModuleResources(UniString::FromUtf8((binDir_ / "merivo.so").string())));
}

DialogFuzzer::~DialogFuzzer() {
  CloseModuleResources(ResourceModule());
  SetResourceModule(MV_NO_RES_MODULE);
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void DialogFuzzer::LayOutProject() {
  // Made anew, in the same order every time: the folder's listing, and so
  // the host calls a session makes, are those of the session before; a
  // finding replays alone as it ran.
  std::error_code ec;
  fs::remove_all(folder_, ec);
  fs::create_directories(folder_);
  for (const fs::path& relative : sampleFolders_) fs::create_directories(folder_ / relative);
  for (const auto& [relative, bytes] : sampleFiles_) {
    std::ofstream out(folder_ / relative, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot lay out the project file " + relative.generic_string());
  }
}

const DialogFuzzer::Listing& DialogFuzzer::ProjectListing(uint32_t variant) {
  auto [at, added] = listings_.try_emplace(variant);
  Listing& listing = at->second;
  if (!added) return listing;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec)) listing.folders.push_back(it->path());
    // Any text file may be chosen as a definition file, but for the
    // relation lists: a list that is its own definition file gets other
    // items with each save, which moves its links by design.
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && it->path().extension() == ".txt" && name != "CostRelations.txt" &&
        name != "AvaRelations.txt") {
      listing.files.push_back(it->path());
    }
  }
  listing.folders.push_back(folder_);
  std::sort(listing.folders.begin(), listing.folders.end());
  std::sort(listing.files.begin(), listing.files.end());
  return listing;
}

void DialogFuzzer::Check(const char* where, int16_t dialog) {
  ++totals_.invariantChecks;
  std::vector<std::string> found = check::TableProblems();
  for (std::string& problem : check::DialogProblems()) found.push_back(std::move(problem));
  for (std::string& problem : check::MissingItems()) found.push_back(std::move(problem));
  if (found.empty()) return;
  const std::string prefix = std::string(where) + (dialog ? " " + std::to_string(dialog) : std::string()) + ": ";
  for (const std::string& problem : found) problems_.push_back(prefix + problem);
}

void DialogFuzzer::ChangeDefinitionFiles(Choices& choices) {
  const fs::path folder = folder_ / "Definitionsdateien";
  static const char* const kChanges[] = {"an item inserted at the top of Rohbau.txt", "Ausbau.txt deleted",
                                         "Ausbau.txt holding no item", "both files as in the sample project"};
  const uint32_t change = choices.Pick(4);
  std::error_code ec;
  switch (change) {
    case 0: {
      std::ifstream in(folder / "Rohbau.txt", std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      // After the header line, as a new export would put a new item first.
      const std::size_t at = bytes.find('\n');
      bytes.insert(at == std::string::npos ? bytes.size() : at + 1, "Neue Position\tNachtrag\tm\xB2\t1,00\r\n");
      WriteFile(folder / "Rohbau.txt", bytes);
      break;
    }
    case 1:
      fs::remove(folder / "Ausbau.txt", ec);
      break;
    case 2:
      WriteFile(folder / "Ausbau.txt", "OZ;Kurztext\r\n");
      break;
    default:
      for (const char* name : {"Rohbau.txt", "Ausbau.txt"})
        fs::copy_file(sample_ / "Definitionsdateien" / name, folder / name, fs::copy_options::overwrite_existing, ec);
      break;
  }
  ++totals_.definitionFileChanges;
  trace_.push_back(std::string("another program: ") + kChanges[change]);
  // Checked only where the lists were read and no fault may strike in the
  // reading: a link must then keep its item through the next reading.
  const bool listsRead = !addOn.firstUsePending && !addOn.firstUseFailed && !addOn.definitionFilesPending;
  if (listsRead && host::Census().struck == 0 && !linkLines_) linkLines_ = check::AVALinkLines();
}

void DialogFuzzer::SettleForeignLineTakenIn() {
  if (!foreign_) return;
  const host::FaultsPaused paused;
  if (!check::ForeignNameTakenIn(foreign_->costSide, foreign_->file, foreign_->name)) return;
  ++totals_.foreignSettled;
  foreign_.reset();
}

void DialogFuzzer::CheckLinksAfterReading(int16_t dialog) {
  if (!linkLines_ || (dialog != 32502 && dialog != 32504)) return;
  // Dialog 32504 first: the user may change the files' settings themselves.
  if (dialog == 32502 && host::Census().struck == 0) {
    ++totals_.readingsChecked;
    const std::vector<std::string> now = check::AVALinkLines();
    if (now != *linkLines_) {
      std::string was, is;
      for (const std::string& line : *linkLines_) was += " [" + line + "]";
      for (const std::string& line : now) is += " [" + line + "]";
      problems_.push_back("the definition files were read again and links moved: before" + was + ", now" + is);
    }
  }
  linkLines_.reset();
}

std::vector<std::string> DialogFuzzer::Run(Choices& choices, std::optional<host::FaultPlan> fault) {
  ++totals_.sessions;
  setAside_ = false;
  semicolonItems_ = 0;
  trace_.clear();
  problems_.clear();
  linkLines_.reset();
  foreign_.reset();
  plat::TakeRefusedCalls();  // those of an earlier session were its own

  // The project.
  std::error_code ec;
  LayOutProject();
  // The sample project as it is; with both relation lists; with lines a
  // reader skips; without the set the lists name (the set chooser comes up,
  // the lists cannot be read); without a data folder (the folder dialog).
  const uint32_t variant = choices.Pick(5);
  static const char* const kVariants[] = {"", " with both relation lists", " with damaged lines",
                                          " whose set has another name", " without a data folder"};
  if (variant >= 1 && variant <= 3) {
    WriteFile(folder_ / "Merivo Data" / "CostRelations.txt", variant == 2 ? kDamagedCostList : kCostList);
    WriteFile(folder_ / "Merivo Data" / "AvaRelations.txt", kAvaList);
  }
  if (variant == 3) {
    std::ifstream in(folder_ / "listdata.txt", std::ios::binary);
    std::string listData((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = listData.find("set DIN 276");
    if (at != std::string::npos) listData.replace(at, 11, "set DIN 276 (2008)");
    WriteFile(folder_ / "listdata.txt", listData);
  }
  if (variant == 4) fs::remove_all(folder_ / "Merivo Data", ec);
  trace_.push_back(std::string("project: the sample project") + kVariants[variant]);

  // The fault.
  host::FaultPlan plan;
  if (fault) {
    plan = *fault;
  } else {
    switch (choices.Pick(4)) {
      case 1:
        plan.call = host::CallFault{1 + choices.Pick(400), "", MV_ERR_GENERAL};
        break;
      case 2:
        plan.allocation = 1 + choices.Pick(8);
        break;
      default:
        break;
    }
  }
  const bool storeFails = !fault && choices.Pick(8) == 0;
  trace_.push_back("faults: " + (plan.Empty() ? std::string("none") : plan.Describe()) +
                   (storeFails ? "; the preference store fails" : ""));

  // A freshly loaded module on a host of its own.
  ForgetModuleState();
  // The fault's own line goes into the steps where it strikes.
  struct TraceLog : std::streambuf {
    std::vector<std::string>& trace;
    std::string line;
    explicit TraceLog(std::vector<std::string>& t) : trace(t) {}
    int overflow(int c) override {
      if (c == '\n') {
        trace.push_back("  " + line);
        line.clear();
      } else if (c != EOF) {
        line.push_back(static_cast<char>(c));
      }
      return c;
    }
  } traceLog(trace_);
  std::ostream faultLog(&traceLog);
  host::InstallFaults(plan, &faultLog);
  auto services = std::make_unique<host::HostServices>(folder_);
  services->MakeCurrent();
  services->SetFailPreferencesStore(storeFails);
  ReceiveHostTable(host::HostServices::Table());
  // The host builds the add-on's menu from the module's resources.
  services->SetMenuTextSource(
      [](uint16_t menuId, uint16_t promptId, std::string* missing) -> std::optional<host::MenuTexts> {
        std::optional<plat::MenuResource> menu = plat::FindMenu(ResourceModule(), menuId);
        std::optional<std::vector<std::u16string>> prompts = plat::FindStringList(ResourceModule(), promptId);
        if (!menu || !prompts) {
          *missing = "the module lacks its menu resources";
          return std::nullopt;
        }
        return host::MenuTexts{menu->title, menu->items, *prompts};
      });
  user_ = std::make_unique<User>(*this, choices, folder_, ProjectListing(variant));
  plat::DialogUser* previous = plat::SetDialogUser(user_.get());

  bool loaded = CheckAddOnEnvironment(nullptr) == MV_ENVIRONMENT_OK && RegisterAddOnInterface(0) == 0;
  if (loaded && InitializeAddOn(services->Context()) != 0) {
    UnloadAddOn();
    loaded = false;
  }
  trace_.push_back(loaded ? "loaded" : "the load stops");
  const uint32_t actions = loaded ? 1 + choices.Pick(kMaxActions) : 0;
  for (uint32_t a = 0; a < actions && problems_.empty(); ++a) {
    const uint32_t what = choices.Pick(10);
    if (what == 8) {
      ChangeDefinitionFiles(choices);
      continue;
    } else if (what == 9) {
      // Another workstation saves a side's list with a name of its own.
      const bool costSide = choices.Pick(2) == 0;
      const bool listsRead = !addOn.firstUsePending && !addOn.firstUseFailed && !addOn.definitionFilesPending;
      if (foreign_ || !listsRead) continue;
      const host::FaultsPaused paused;
      const std::string name = "Fremd " + std::to_string(1 + choices.Pick(9));
      Location file;
      const std::string line = check::WriteForeignLine(costSide, name, file);
      if (line.empty()) continue;
      ++totals_.foreignSaves;
      trace_.push_back(std::string("another workstation saves the ") + (costSide ? "cost" : "AVA") + " list with [" +
                       line + "]");
      foreign_ = ForeignLine{costSide, file, name, line};
      continue;
    } else if (what <= 1) {
      const int32_t item = static_cast<int32_t>(what + 1);
      const host::MenuState* menu = services->Menu(kMenu);
      if (!menu || !menu->handler) continue;
      MvMenuCommandRecord command{};
      command.menuListId = kMenu;
      command.itemNumber = item;
      trace_.push_back("menu " + std::to_string(item));
      menu->handler(&command);
    } else {
      const host::ServiceState* service = services->Service(kService);
      // The host does not call a disabled service.
      if (!service || !service->handler || service->enabled == host::ServiceEnabled::Off) continue;
      MvServiceRequestBlock block{};
      block.kind = what == 7 ? 0 : 1;
      const std::u16string& text = Texts()[choices.Pick(static_cast<uint32_t>(Texts().size()))];
      for (std::size_t i = 0; i < text.size() && i < MV_SERVICE_TEXT_UNITS - 1; ++i) block.text[i] = text[i];
      trace_.push_back("service " + std::to_string(block.kind) + " '" + Utf8(text) + "'");
      const bool costMode = addOn.workingMode == kCostMode;
      const uint64_t struckBefore = host::Census().struck;
      int32_t result = service->handler(&block);
      trace_.push_back("  -> " + std::to_string(result));
      // OK on the cost side generated the chosen name's property object from
      // its relations: its script reads back as them. Not after a fault in
      // the call: a cost entry the host does not give adds no line, by rule.
      if (result == 0 && costMode && host::Census().struck == struckBefore) {
        const host::FaultsPaused paused;
        std::u16string chosen(reinterpret_cast<const char16_t*>(block.text));
        for (const host::LibPart& part : services->LibParts()) {
          if (part.name != chosen) continue;
          for (const host::LibPartSection& section : part.sections) {
            if (section.type != MV_SECTION_PROPERTY_SCRIPT) continue;
            ++totals_.scriptsReadBack;
            for (const std::string& problem : check::CostScriptProblems(chosen, host::Utf16ToCp1252(section.text))) {
              problems_.push_back("after OK: " + problem);
            }
          }
        }
      }
    }
    Check("after the host's call");
    // The relation lists are read by the first service call after a first use.
    const bool listsRead = !addOn.firstUsePending && !addOn.firstUseFailed && !addOn.definitionFilesPending;
    if (problems_.empty() && listsRead) {
      const host::FaultsPaused paused;
      for (bool costSide : {true, false}) {
        if (foreign_ && foreign_->costSide == costSide) {
          bool current = false, settled = false;
          for (const std::string& problem :
               check::ForeignLineProblems(costSide, foreign_->file, foreign_->name, foreign_->line, current, settled))
            problems_.push_back("after the host's call: " + problem);
          if (settled) {
            ++totals_.foreignSettled;
            foreign_.reset();
          }
          // The list holds what the session has not read yet.
          if (!current) continue;
        }
        bool setAside = false;
        for (const std::string& problem : check::FileProblems(costSide, &setAside, &semicolonItems_)) {
          problems_.push_back("after the host's call: " + problem);
        }
        if (setAside) setAside_ = true;
      }
    }
  }
  if (loaded) {
    UnloadAddOn();
    trace_.push_back("unloaded");
    Check("after the unload");
  }
  // Whatever failed, the add-on gives back every host object it took.
  for (const std::string& line : services->Breaches()) problems_.push_back("the host's rules: " + line);
  for (const std::string& line : plat::TakeRefusedCalls()) problems_.push_back("the dialog manager: " + line);
  for (const std::string& line : services->Leaks()) problems_.push_back("a leak: " + line);

  plat::SetDialogUser(previous);
  user_.reset();
  totals_.faultsStruck += host::Census().struck;
  lastCalls_ = host::Census().calls;
  host::InstallFaults(host::FaultPlan{}, nullptr);
  services.reset();
  ResetHostTable();
  if (!problems_.empty()) ++totals_.findings;
  if (setAside_) ++totals_.listsSetAside;
  if (semicolonItems_) ++totals_.semicolonItemSessions;
  // What the module kept goes with the session (the next one starts from
  // nothing anyway): a session then gives back what it took, and a leak
  // checker that counts blocks sees its own.
  ForgetModuleState();
  linkLines_.reset();
  foreign_.reset();
  return problems_;
}

namespace {

// A fresh value in place, the old one's memory given back: an assignment from
// a fresh value keeps a string's block (an empty string is copied into it),
// which the next session would free, and a leak checker counting blocks
// would run that session twice.
template <typename T>
void MakeFresh(T& value) {
  (void)std::exchange(value, T());
}

}  // namespace

void DialogFuzzer::ForgetModuleState() {
  MakeFresh(addOn);
  MakeFresh(resourceTexts);
  MakeFresh(settingsFitted);
  ResetAddOnState();
  nameCounter = 0;
  MakeFresh(costLinks);
  MakeFresh(avaLinks);
  ReleaseAVAItemIndex();
  ReleaseDefinitionFileBlock();
  std::vector<DeletedPORec>().swap(deletedObjects);
  std::vector<MengenfeldRec>().swap(quantityFields);
  std::string().swap(currentGroupText);
}

void DialogFuzzer::ForgetSession() {
  std::vector<std::string>().swap(trace_);
  std::vector<std::string>().swap(problems_);
}

}  // namespace mv::fuzz
