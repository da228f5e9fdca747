#pragma once
// Starting a companion program: by absolute path from our own folder, as an argument vector
// (no shell, no search path), with our current directory and environment, detached so that it
// outlives us and never stays behind as a zombie.

#include <string>
#include <vector>

namespace platform {

// The folder of the running executable, from /proc/self/exe; empty when it cannot be read.
std::string OwnProgramFolder();

// Starts folder/program with the arguments (argv[0] is the path). False with an error text when
// the program is missing, not executable or could not be started; nothing is shown.
bool StartProgram(const std::string& path, const std::vector<std::string>& arguments,
                  std::string* error = nullptr);

// StartProgram(OwnProgramFolder() + "/" + program, arguments). The program is a bare file name.
bool StartCompanion(const std::string& program, const std::vector<std::string>& arguments,
                    std::string* error = nullptr);

}  // namespace platform
