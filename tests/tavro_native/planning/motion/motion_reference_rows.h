/*
 * Loads the reference rows that the motion tests compare against. ReadReference splits each line
 * into four fields and turns the numeric ones into doubles through ParseNumbers. Malformed input
 * is reported as a test failure while reading goes on, so the test fails but still sees the
 * remaining rows.
 */
#pragma once

// Rows of motion_reference.csv (kind, t, input numbers, expected numbers), written by
// motion_reference.py from scipy and numpy.

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

namespace tavro_test::motion {

struct ReferenceRow {
    std::string kind;
    double t = 0.0;
    std::vector<double> input;
    std::vector<double> expected;
};

// Space-separated numbers.
inline std::vector<double> ParseNumbers(const std::string& text) {
    std::vector<double> values;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        double value = 0.0;
        // std::from_chars does not skip leading spaces, which is why the loop steps over them
        // itself. `next` points just behind the number that was read.
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc{}) {
            ADD_FAILURE() << "bad number in: " << text;
            break;
        }
        values.push_back(value);
        at = next;
    }
    return values;
}

// A file that cannot be opened yields no rows and no failure here, so callers have to check how
// many rows they got.
inline std::vector<ReferenceRow> ReadReference(const char* path) {
    std::ifstream file(path);
    std::vector<ReferenceRow> rows;
    std::string line;
    std::getline(file, line);  // header
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
            fields.push_back(line.substr(start, comma - start));
        }
        // The text after the last comma is added separately, so an empty last field still counts:
        // "a,,1 2," gives four fields.
        fields.push_back(line.substr(start));
        if (fields.size() != 4) {
            ADD_FAILURE() << "bad row: " << line;
            continue;
        }
        ReferenceRow row{fields[0], fields[1].empty() ? 0.0 : ParseNumbers(fields[1]).at(0), ParseNumbers(fields[2]),
                         ParseNumbers(fields[3])};
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tavro_test::motion
