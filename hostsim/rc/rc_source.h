// Parsing of resource source files into encoded resources.
#ifndef MERIVO_RC_SOURCE_H
#define MERIVO_RC_SOURCE_H

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "resource_format.h"

namespace merivo::rc {

// An error at a place in a source file.
class SourceError : public std::runtime_error {
 public:
  SourceError(std::string file, int line, const std::string& message)
      : std::runtime_error(message), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }

 private:
  std::string file_;
  int line_;
};

struct Resource {
  rsrc::Kind kind;
  int32_t id;
  std::vector<unsigned char> payload;  // encoded as in the compiled file
  std::string file;                    // where it was defined
  int line;
};

// All resources of one compilation, ordered by (kind, id) as the file's
// directory is.
using ResourceTable = std::map<std::pair<uint32_t, int32_t>, Resource>;

// Parses one source file (UTF-8 text) and adds its resources to `table`.
// Throws SourceError on the first error, a duplicate (kind, id) included.
void ParseSource(const std::string& fileName, const std::string& text, ResourceTable& table);

}  // namespace merivo::rc

#endif
