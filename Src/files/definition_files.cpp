#include "definition_files.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "model/item_index.h"
#include "text_lines.h"

namespace mv {
namespace {

enum Target { kNone = -1, kKey, kText1, kText2, kFactor, kText3, kTargetCount };

// Which text a column fills: the first rule that names it.
class ColumnMap {
 public:
  explicit ColumnMap(const AVADefFileRec& def) {
    Add(kKey, def.hasKeyColumn ? def.keyColumn : 0);
    Add(kText1, def.text1Column);
    Add(kText2, def.text2Column);
    Add(kFactor, def.factorColumn);
    Add(kText3, def.text3Column);
  }
  // Target of column n (from 1).
  Target Of(int n) const {
    for (int k = 0; k < count_; ++k)
      if (columns_[k] == n) return targets_[k];
    return kNone;
  }
  int LastColumn() const { return last_; }

 private:
  void Add(Target t, int column) {
    if (column < 1) return;
    for (int k = 0; k < count_; ++k)
      if (columns_[k] == column) return;
    columns_[count_] = column;
    targets_[count_] = t;
    ++count_;
    last_ = std::max(last_, column);
  }
  int columns_[kTargetCount] = {};
  Target targets_[kTargetCount] = {};
  int count_ = 0;
  int last_ = 0;
};

// Room for `more` items; without it (memory short) the table grows as usual.
void ReserveMore(size_t more) {
  try {
    AVAItemTable& items = avaLinks.items;
    const size_t needed = items.size() + more;
    // Grows by half at least, so that many small files stay linear.
    if (needed > items.capacity()) items.reserve(std::max(needed, items.capacity() + items.capacity() / 2));
  } catch (const std::exception&) {
  }
}

bool ReadFile(const AVADefFileRec& def) {
  std::optional<TextBuffer> buffer = ReadWholeFile(def.fileLocation);
  if (!buffer) return false;
  const LineEndCounts counts = CountLineEnds(buffer->View());
  const int64_t lineCount = 1 + static_cast<int64_t>(std::max(counts.lf, counts.cr));
  const int64_t limit = lineCount - def.skipLinesAtEnd;

  LineCursor lines(*buffer);
  // The items' texts are slices of the file's bytes: one shared block, no
  // text of its own per item. The cursor zeroes only line ends, which no
  // slice covers.
  const size_t size = buffer->Length() + 1;
  const CodePageBlock block(buffer->Release(), size);
  std::string_view line;
  int64_t i = 0;
  for (int k = 0; k < def.skipLinesAtStart && lines.Next(line); ++k) ++i;

  const char separator = def.tabSeparated ? '\t' : def.separator;
  Name lastName;
  def.fileLocation.GetLastLocalName(lastName);
  // One text that all items of the file share.
  const UniString fileName = lastName.Text();
  const ColumnMap columns(def);
  const bool needKey = def.hasKeyColumn;

  bool foundComplete = false;
  std::string_view fields[kTargetCount];
  while (i < limit && lines.Next(line)) {
    ++i;
    for (std::string_view& f : fields) f = std::string_view();
    const char* p = line.data();
    const char* end = p + line.size();
    for (int n = 1; n <= columns.LastColumn(); ++n) {
      const char* sep = static_cast<const char*>(std::memchr(p, separator, static_cast<size_t>(end - p)));
      const char* fieldEnd = sep ? sep : end;
      Target t = columns.Of(n);
      if (t != kNone) fields[t] = std::string_view(p, static_cast<size_t>(fieldEnd - p));
      if (!sep) break;
      p = sep + 1;
    }
    if (!foundComplete) {
      bool complete = !fields[kText1].empty() && !fields[kText2].empty() && !fields[kText3].empty() &&
                      !fields[kFactor].empty() && (!needKey || !fields[kKey].empty());
      if (!complete) continue;
      foundComplete = true;
      // Every line from here on up to the limit becomes an item.
      const int64_t rest = std::min(limit - i + 1, static_cast<int64_t>(counts.lines) - i + 1);
      ReserveMore(static_cast<size_t>(std::max<int64_t>(rest, 0)));
    }
    const auto slice = [&block](std::string_view f) { return block.Slice(f.data(), f.size()); };
    avaLinks.items.push_back(AVAItemRec{fileName, needKey ? slice(fields[kKey]) : UniString(), slice(fields[kText1]),
                                        slice(fields[kText2]), slice(fields[kText3]), slice(fields[kFactor])});
  }
  AVAItemsChanged();
  return foundComplete;
}

}  // namespace

bool ReadAVADefinitionFile(const AVADefFileRec& def) {
  try {
    return ReadFile(def);
  } catch (const std::bad_alloc&) {
    // Out of memory: the items read so far stay.
    AVAItemsChanged();
    return false;
  }
}

bool ReadAllAVADefinitionFiles() {
  avaLinks.items.clear();
  AVAItemsChanged();
  bool all = true;
  for (AVADefFileRec& def : avaLinks.defFiles) {
    def.loaded = ReadAVADefinitionFile(def);
    all = all && def.loaded;
  }
  return all;
}

}  // namespace mv
