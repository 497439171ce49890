/*
 * Prints the error for state requested without a World, using the readable type name, or the raw
 * one if demangling fails.
 */
#include "engine/per_world.h"

#include <cxxabi.h>

#include <cstdlib>

namespace engine::detail {

void ReportNoWorld(const char* typeName) {
    int status = 0;
    char* readable = abi::__cxa_demangle(typeName, nullptr, nullptr, &status);
    std::fprintf(stderr, "[error] per-World state %s asked for with no World current; it is not kept\n",
                 status == 0 && readable ? readable : typeName);
    std::free(readable);
}

}  // namespace engine::detail
