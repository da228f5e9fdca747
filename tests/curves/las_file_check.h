#pragma once
// Checks of a written LAS file: its structure as LAS 2.0 asks for it, and what an independent
// reader (las-js, under Node) takes from it.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lascheck {

// The first fault found in the file's bytes, empty when there is none: ~V first with VERS and
// WRAP; ~W with STRT, STOP, STEP, NULL, COMP, WELL, FLD, LOC, CTRY, SRVC, DATE and UWI; ~C;
// ~A last; every line ended by CR LF; no blank line; every ~A field a number, as many as curves.
std::string StructureFault(const std::string& bytes);

// What las-js read from a file.
struct Reading {
    std::string failure;  // empty when the reader ran and read the file
    std::string version;
    std::string wrap;
    std::vector<std::string> curves;
    std::map<std::string, std::string> well;
    std::vector<std::vector<std::string>> rows;
};
Reading ReadWithLasJs(const std::filesystem::path& path);

// gtest checks: the structure holds, and las-js reads version 2, no wrap, the curve names of
// ~C in order, STRT, STOP and STEP as written, and every ~A line's numbers (-999.25 for null).
void ExpectSoundLasFile(const std::filesystem::path& path);

}  // namespace lascheck
