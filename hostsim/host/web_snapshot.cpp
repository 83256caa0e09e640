/*
 * Turns the current state of the dialogs, the add-on's menu and service, and a question the host
 * waits on into JSON, and checks a path given in answer. DialogsJson descends from the open
 * dialogs through ItemJson into the lists and pop-ups of the innermost one, while HostJson reads
 * the session. QuestionJson offers paths relative to the project folder, and CheckAnswerPath takes
 * them back in that form, with the same test of file types. Nothing is kept between calls and no
 * lock is taken here, so the caller must see to it that the state holds still meanwhile.
 */
#include "web_snapshot.h"

#include <merivo/dialog_api.h>

#include <algorithm>
#include <cwctype>
#include <system_error>
#include <vector>

#include "resource_store.h"
#include "session.h"

namespace merivo::host::web {
namespace fs = std::filesystem;
using nlohmann::json;
using platform::DialogItemKind;
using platform::DialogItemState;

namespace {

// The most files or folders a question offers to pick from, and how deep it
// looks for them in the project folder.
constexpr std::size_t kMaxCandidates = 200;
// Entries directly in the project folder have depth 0. A folder at depth 4 is still offered but
// not entered, so a/b/c/d/e.txt is the deepest kind of file found.
constexpr int kMaxCandidateDepth = 4;

std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }

std::string KindName(DialogItemKind kind) {
  auto name = rsrc::DialogItemKindToName(kind);
  return name.empty() ? "item" : std::string(name);
}

json IconJson(MvResModule module, int32_t iconId) {
  json icon = {{"id", iconId}};
  // An icon that is not found still gets both keys: id 128 gives the glyph "[#128]" and an empty
  // name, so a reader needs no special case.
  if (auto found = platform::FindIcon(module, iconId)) {
    icon["glyph"] = U8(found->glyph);
    icon["name"] = U8(found->name);
  } else {
    icon["glyph"] = "[#" + std::to_string(iconId) + "]";
    icon["name"] = "";
  }
  return icon;
}

json ListJson(const platform::ListState& list) {
  // Starts as an array rather than a default json, which would be null: a list without rows is
  // then written as [].
  json rows = json::array();
  for (const platform::ListRow& row : list.rows) {
    json cells = json::array();
    for (const platform::ListCell& cell : row.cells) {
      json c = {{"text", U8(cell.text)}};
      if (cell.hasIcon) c["icon"] = IconJson(cell.icon.module, cell.icon.iconId);
      cells.push_back(std::move(c));
    }
    rows.push_back({{"cells", std::move(cells)}, {"style", row.style}, {"selected", row.selected}});
  }
  json tabs = json::array();
  // Two numbers in braces become the array [begin, end]; only pairs that start with a string are
  // read as an object's keys.
  for (const MvListTabData& tab : list.tabs) tabs.push_back({tab.begin, tab.end});
  json editors = json::array();
  for (const platform::ListEditor& editor : list.editors)
    editors.push_back({{"column", editor.column}, {"item", editor.item}});
  return {{"rows", std::move(rows)},
          {"tabs", std::move(tabs)},
          {"rowHeight", list.rowHeight},
          {"selected", list.SelectedRow()},
          {"editors", std::move(editors)}};
}

// The first test that holds decides, so the order matters. The text flag is compared with the
// whole flags value: an entry with further bits set that passes no earlier test is "other".
const char* EntryKind(const platform::IconPopupEntryState& entry) {
  if (entry.IsSeparator()) return "separator";
  if (entry.IsGreyed()) return "greyed";
  if (entry.IsIcon()) return "icon";
  if (entry.flags == MV_ICON_POPUP_FLAGS_TEXT) return "text";
  return "other";
}

json IconPopupJson(const platform::IconPopupState& popup) {
  json entries = json::array();
  for (const platform::IconPopupEntryState& entry : popup.entries) {
    json e = {{"kind", EntryKind(entry)}, {"flags", entry.flags}, {"text", Utf16ToUtf8(popup.Text(entry))}, {"value", entry.value}};
    // Asked apart from the kind, so an entry reported as "greyed" keeps its icon if it has one.
    if (entry.IsIcon()) e["icon"] = IconJson(entry.module, entry.iconId);
    entries.push_back(std::move(e));
  }
  return {{"type", popup.type}, {"style", popup.style}, {"entries", std::move(entries)}, {"selected", popup.selected}};
}

// The item's own fields come from the view passed in, but shown, text and value are asked of the
// platform by dialog id and item number; both must mean the same dialog.
json ItemJson(int16_t dialogId, const DialogItemState& item) {
  json j = {{"number", item.number},
            {"kind", KindName(item.kind)},
            {"rect", {item.rect.left, item.rect.top, item.rect.right, item.rect.bottom}},
            {"enabled", item.enabled},
            {"shown", platform::ItemShown(dialogId, item.number)},
            // As the add-on reads it: a number field's text, a pop-up's chosen entry.
            {"text", U8(platform::ItemText(dialogId, item.number))},
            {"value", platform::ItemLong(dialogId, item.number)}};
  if (item.placedOverList != 0) j["over"] = {{"list", item.placedOverList}, {"column", item.placedOverColumn}};
  // Only these kinds add a key of their own; an item of another kind is described by the common
  // fields alone.
  switch (item.kind) {
    case DialogItemKind::RealEdit:
      j["real"] = item.realValue;
      break;
    case DialogItemKind::List:
      j["list"] = ListJson(item.list);
      break;
    case DialogItemKind::Popup: {
      json entries = json::array();
      for (const std::u16string& entry : item.popup.entries) entries.push_back(U8(entry));
      j["popup"] = {{"entries", std::move(entries)}, {"selected", item.popup.selected}};
      break;
    }
    case DialogItemKind::IconPopup:
      j["iconPopup"] = IconPopupJson(item.iconPopup);
      break;
    default:
      break;
  }
  return j;
}

// Folds one UTF-16 unit at a time under the current C locale, so a character made of two units is
// not folded as a pair.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// No types at all means every file is offered. The extension is compared without its dot and
// without regard to case: "Plan.TXT" matches the type "txt", and a file without an extension
// matches "*".
bool OfferedType(const std::vector<platform::FileType>& types, const fs::path& path) {
  if (types.empty()) return true;
  std::u16string extension = Lower(path.extension().u16string());
  if (!extension.empty()) extension.erase(0, 1);
  return std::any_of(types.begin(), types.end(), [&](const platform::FileType& type) {
    return type.extension == u"*" || Lower(type.extension) == extension;
  });
}

// Files of an offered type, or folders, below the project folder, without
// following links out of it.
json Candidates(const fs::path& project, const Question& question) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(project, fs::directory_options::skip_permission_denied, ec), end;
  // An error of the walk ends it and keeps what was found so far. The limit applies before the
  // sort, so in a large project the walk's order decides which 200 are offered.
  for (; !ec && it != end && found.size() < kMaxCandidates; it.increment(ec)) {
    if (it.depth() >= kMaxCandidateDepth) it.disable_recursion_pending();
    // A separate error code: an entry whose kind cannot be read is passed over without ending the
    // walk through ec.
    std::error_code kind;
    const bool folder = it->is_directory(kind) && !it->is_symlink(kind);
    const bool file = it->is_regular_file(kind);
    bool wanted =
        question.kind == Question::Kind::Folder ? folder : file && OfferedType(question.file.types, it->path());
    if (wanted) found.push_back(Utf16ToUtf8(it->path().lexically_relative(project).generic_u16string()));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Works on the text alone: "a/../b.txt" becomes b.txt in the project folder, with no look at the
// disk and no link resolved. An absolute path would come through unjoined, which is why
// CheckAnswerPath refuses those first.
fs::path Resolve(const fs::path& project, const std::string& utf8Path) {
  fs::path path(Utf8ToUtf16(utf8Path));
  if (path.is_relative()) path = project / path;
  return path.lexically_normal();
}

}  // namespace

json DialogsJson() {
  json open = json::array();
  for (int16_t id : platform::OpenDialogIds()) {
    auto view = platform::QueryDialog(id);
    // A dialog that cannot be queried stays in the list with an empty title.
    open.push_back({{"id", id}, {"title", view ? U8(view->title) : std::string()}});
  }
  // Stays null when no dialog is open or the innermost one cannot be queried.
  json dialog = nullptr;
  if (auto id = platform::InnermostDialogId()) {
    if (auto view = platform::QueryDialog(*id)) {
      json items = json::array();
      for (const DialogItemState& item : view->items) items.push_back(ItemJson(*id, item));
      dialog = {{"id", view->id},
                {"title", U8(view->title)},
                {"width", view->width},
                {"height", view->height},
                {"items", std::move(items)}};
      if (auto status = platform::StatusLine(*id)) dialog["status"] = U8(*status);
    }
  }
  return {{"open", std::move(open)}, {"dialog", std::move(dialog)}};
}

json QuestionJson(const Question& question, const fs::path& project) {
  switch (question.kind) {
    case Question::Kind::Alert: {
      json buttons = json::array();
      for (const std::u16string& button : question.alert.buttons) buttons.push_back(U8(button));
      return {{"kind", "alert"},
              {"id", question.alert.alertId},
              {"text", U8(question.alert.text)},
              {"buttons", std::move(buttons)},
              // The first button is the default; no answer is the last one,
              // which Escape gives on the page.
              {"defaultButton", 1},
              {"cancelButton", question.alert.buttons.size()}};
    }
    case Question::Kind::OpenFile: {
      json types = json::array();
      for (const platform::FileType& type : question.file.types)
        types.push_back({{"description", U8(type.description)}, {"extension", U8(type.extension)}});
      return {{"kind", "file"},
              {"title", U8(question.file.title)},
              {"start", U8(question.file.startFolder)},
              {"types", std::move(types)},
              {"candidates", Candidates(project, question)}};
    }
    case Question::Kind::Folder:
      return {{"kind", "folder"}, {"preset", U8(question.presetFolder)}, {"candidates", Candidates(project, question)}};
  }
  return nullptr;
}

json HostJson(Session& session) {
  HostServices& host = session.Host();
  json menu = nullptr;
  if (const MenuState* state = host.Menu(kAddOnMenu)) {
    json items = json::array();
    for (std::size_t i = 0; i < state->items.size(); ++i) {
      // Items are numbered from 1, so index 0 is item 1; the same number is used to ask for the
      // flags.
      const auto number = static_cast<int32_t>(i + 1);
      items.push_back({{"number", number},
                       {"text", U8(state->items[i])},
                       {"checked", (host.ItemFlags(kAddOnMenu, number) & MV_MENU_FLAG_CHECKED) != 0}});
    }
    menu = {{"id", kAddOnMenu}, {"title", U8(state->title)}, {"items", std::move(items)}};
  }
  const ServiceState* service = host.Service(kAddOnService);
  // A service that does not exist reads "unset", like one whose state was not set yet.
  const char* enabled = !service || service->enabled == ServiceEnabled::Unset ? "unset"
                        : service->enabled == ServiceEnabled::On              ? "on"
                                                                              : "off";
  json last = nullptr;
  if (auto result = session.LastResult("HandleServiceCall")) {
    last = {{"result", *result}, {"resultText", ResultText(*result)}, {"text", U8(session.ServiceText())}};
  }
  json mode = nullptr;
  if (auto m = session.Mode()) mode = *m;
  return {{"menu", std::move(menu)},
          {"service", {{"id", kAddOnService}, {"registered", service && service->registered}, {"enabled", enabled}}},
          {"mode", std::move(mode)},
          {"lastService", std::move(last)}};
}

// Returns an empty string when the path is accepted, otherwise the message why not.
std::string CheckAnswerPath(const Question& question, const fs::path& project, const std::string& utf8Path) {
  // The page is a person's at this project: it reaches nothing outside it,
  // by an absolute path, by ".." or through a link.
  const fs::path given(Utf8ToUtf16(utf8Path));
  // Both tests are needed on Windows, where "C:x" has a drive but no root directory and "\x" the
  // reverse; neither counts as absolute there.
  if (given.has_root_name() || given.has_root_directory())
    return "'" + utf8Path + "' is an absolute path; give a path within the project folder";
  fs::path path = Resolve(project, utf8Path);
  std::error_code ec;
  // Resolves links in the part of the path that exists and accepts a missing rest, so a mistyped
  // name gets the "no file" answer below.
  const fs::path inside = fs::weakly_canonical(path, ec);
  const fs::path root = fs::weakly_canonical(project, ec);
  const fs::path relative = inside.lexically_relative(root);
  // The whole first component is compared: "../x" is refused, a file named "..x" is not. The
  // project folder itself gives "." and passes. An empty result means no relation could be formed,
  // and is tested before begin() is read.
  if (ec || relative.empty() || *relative.begin() == "..")
    return "'" + utf8Path + "' is outside the project folder";
  if (question.kind == Question::Kind::Folder) {
    return fs::is_directory(path, ec) ? std::string() : "no folder '" + utf8Path + "'";
  }
  if (!fs::is_regular_file(path, ec)) return "no file '" + utf8Path + "'";
  if (!OfferedType(question.file.types, path)) return "'" + utf8Path + "' is not of the offered file types";
  return "";
}

}  // namespace merivo::host::web
