// Writing compiled resources: the binary file and its C++ source form.
#ifndef MERIVO_RC_OUTPUT_H
#define MERIVO_RC_OUTPUT_H

#include <string>
#include <vector>

#include "rc_source.h"

namespace merivo::rc {

// The complete compiled file: header, directory, payloads.
std::vector<unsigned char> AssembleBinary(const ResourceTable& table);

// A C++ translation unit defining `extern const unsigned char NAME[]` and
// `extern const unsigned int NAMESize` with the given bytes.
std::string EmitCpp(const std::string& name, const std::vector<unsigned char>& bytes,
                    const std::vector<std::string>& sourceNames);

bool IsCppIdentifier(const std::string& name);

}  // namespace merivo::rc

#endif
