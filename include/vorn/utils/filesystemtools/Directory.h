#pragma once

#include <string>
#include <vector>

class Directory {
public:
    // Every file below the directory at any depth, spelled with "/" and starting with the given
    // text; links to directories are neither listed nor followed. Empty when the directory does
    // not exist; empty with the reason in error when it cannot be listed.
    static std::vector<std::string> ListFiles(const std::string& dir, std::string* error = nullptr);
    // Creates the directory and its missing parents; a failure is logged.
    static void CreateDirectory(const std::string& path);
};
