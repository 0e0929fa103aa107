#pragma once

// Runs one of the numpy reference scripts beside the tests on a JSON document and returns its answer.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace effects_test {

inline nlohmann::json RunReferenceScript(const std::string& script, const nlohmann::json& input) {
    tavro_test::TempDir dir;
    const auto in_path = dir.Path() / "input.json";
    const auto out_path = dir.Path() / "output.json";
    std::ofstream(in_path) << input.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " \"" + EFFECTS_TEST_DIR + "/" + script + "\" \"" +
                                in_path.string() + "\" \"" + out_path.string() + "\"";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "reference script failed: " << command;
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(std::ifstream(out_path));
}

}  // namespace effects_test
