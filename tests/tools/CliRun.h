// Runs the korvalis-cli binary built alongside the tests and collects what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CliRun {
  int code = -1;
  std::string out;  // stdout and stderr together
};

// Runs `program` with `arguments` (shell words) and collects what it prints.
inline CliRun RunProgram(const std::string& program, const std::string& arguments) {
  CliRun r;
  const std::string command = program + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.out.append(chunk, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline CliRun RunCli(const std::string& arguments) {
  return RunProgram(KORVALIS_CLI_PATH, arguments);
}
