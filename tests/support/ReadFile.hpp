#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The whole content of a text file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}
