// Runs the korvalis-cli binary built alongside the tests and collects what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CliRun {
  int code = -1;
  std::string out;  // stdout and stderr together
};

inline CliRun RunCli(const std::string& arguments) {
  CliRun r;
  const std::string command = std::string(KORVALIS_CLI_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.out.append(chunk, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
