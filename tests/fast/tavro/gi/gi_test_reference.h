/*
 * Runs a python3 script through a shell pipe and turns printed text into rows of doubles. Check
 * the status before parsing, since std::stod throws on a field that is not a number.
 */
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace gi_test {

struct ReferenceOutput {
    std::string text;
    // Stays -1 when the pipe cannot be opened. Otherwise it holds what pclose returns, a wait
    // status and not a plain exit code.
    int status = -1;
};

// Runs one of the python3 reference scripts beside the tests and returns its standard output.
inline ReferenceOutput RunReference(const std::string& script, const std::string& arguments = "") {
    ReferenceOutput result;
    const std::string command = std::string(TAVRO_PYTHON3) + " " + GI_TEST_DIR + "/" + script + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.text.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// The whitespace-separated numbers of each line.
inline std::vector<std::vector<double>> NumberRows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<double> row;
        std::string field;
        while (fields >> field) row.push_back(std::stod(field));
        // Blank lines add no row, so a row's index can differ from its line number.
        if (!row.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace gi_test
