// Location and Name: the file library's file-system location and file name.
//
// A Location is a full path held as UTF-16 with the system's separator: "/..."
// on POSIX; "C:\..." or "\\server\share\..." on Windows, where '/' is taken
// as '\' too. It is empty (the default), valid, or invalid (made from a text
// that is not a full path, or the result of an operation that failed). Paths
// and names compare as the system's file systems do: unit for unit on POSIX,
// regardless of letter case on Windows.
//
// A valid path is used only when it is plain: a name after the root is never
// empty, "." or ".." (on Windows, never only dots and blanks, which the system
// trims to one of those or to nothing). The host's dialogs give plain paths; one that climbs
// through ".." came from elsewhere (a settings block) and is not followed:
// every operation refuses it, while its text is kept, shown and stored back as
// it was. So whether a path lies in a folder is a question of its text.
#pragma once

#include <functional>

#include "uni_string.h"

namespace mv {

class Name {
 public:
  Name() = default;
  explicit Name(UniString text) : text_(std::move(text)) {}
  const UniString& Text() const { return text_; }
  bool IsEmpty() const { return text_.IsEmpty(); }
  bool operator==(const Name& other) const;

  // True for a plain file name, one that names a file on every system that
  // may share a data folder: not empty, not "." or "..", none of
  // '/' '\\' ':' '"' '<' '>' '|' '?' '*', no control character, not ending in
  // a dot or a blank, and not a device name of Windows (CON, PRN, AUX, NUL,
  // COM0-9, LPT0-9, also with an extension). Only such a name may be appended
  // to a folder when the name comes from outside (files, settings, the user).
  bool IsPlainFileName() const;

  // Whether the name is within the limit of one name on every system that
  // may share a folder: at most 255 UTF-16 units (Windows) and at most 255
  // bytes as UTF-8 (POSIX file systems store names so; NAME_MAX). A name of
  // umlauts passes the first at 255 units but the second only up to 127.
  bool FitsEverySystem() const;

 private:
  UniString text_;
};

enum class LocationStatus { Empty, Valid, Invalid };

class Location {
 public:
  Location() = default;
  // A full path of this system; anything else gives an invalid location.
  explicit Location(const UniString& fullPath);
  static Location FromUtf8Path(std::string_view path);

  LocationStatus Status() const { return status_; }
  bool IsEmpty() const { return status_ == LocationStatus::Empty; }
  // Valid and plain (and so never empty): the test every user of a data
  // folder makes.
  bool IsUsable() const { return status_ == LocationStatus::Valid && plain_; }

  const UniString& FullPath() const { return path_; }
  // The path as UTF-8, as the calls of file_native.h take it.
  std::string NativePath() const { return path_.ToUtf8(); }

  // Appends one local name; false (and no change) for an empty name, a name
  // that would make the path not plain ("." or ".."), a name with a separator
  // of the system or NUL, or an unusable location.
  bool AppendToLocal(const Name& name);
  // The last local name; false for the root or an unusable location.
  bool GetLastLocalName(Name& name) const;
  // Removes the last local name (gives the parent folder).
  bool DeleteLastLocalName();

  bool Exists() const;
  bool IsFolder() const;
  bool IsFile() const;
  // Makes this location a folder when nothing is there yet (its parent must
  // exist). true when it is a folder afterwards, also one that was there.
  bool CreateFolder() const;
  // Calls fn for every entry of this folder until fn answers false. false when
  // the folder cannot be read.
  bool EnumerateFolder(const std::function<bool(const Name& name, bool isFolder)>& fn) const;
  // Whether the folder directly holds an entry of that name; false in
  // `answered` when the folder cannot tell (not a folder, unreadable).
  bool Contains(const Name& name, bool& answered) const;
  // Whether an entry of that name in this folder can be made: the name fits
  // every system (Name::FitsEverySystem) and the whole path this system's
  // limit of a path (location_native.h). false for an unusable location.
  bool CanHold(const Name& name) const;

  // Whether this location is `folder` or lies below it, by their texts; false
  // when either is not usable. A link inside the folder counts as inside: it
  // is part of the folder, whatever it points to.
  bool IsWithin(const Location& folder) const;

  bool operator==(const Location& other) const;
  // Whether both name one existing entry: equal locations, or paths that the
  // file system resolves to one file (a disk that ignores letter case, a link).
  bool IsSameEntry(const Location& other) const;

 private:
  LocationStatus status_ = LocationStatus::Empty;
  bool plain_ = false;
  UniString path_;
};

}  // namespace mv
