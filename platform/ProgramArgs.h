#pragma once
// Command lines of the program and its tools: each answers "--help" (or "-h") with its usage on
// standard output and refuses an option it does not know, never taking it for a file name.
#include <cstdio>
#include <cstring>

namespace platform {

inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// For a tool whose arguments are all positional: after "--help" its usage (exit code 0); for
// any other argument starting with "-" a refusal with the usage (2); otherwise -1: go on.
inline int AnswerHelpOrRefuseOptions(const char* program, const char* usage, int argc,
                                     char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(usage, stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n%s", program, argv[i], usage);
      return 2;
    }
  }
  return -1;
}

}  // namespace platform
