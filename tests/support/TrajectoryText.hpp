#pragma once
// Reading a trajectory file back: the header lines (starting with '%'), the data lines as text and as numbers, and
// the lines after the data (the empty line and the end marker).

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace trajectory {

struct Text {
    std::string contents; // the whole file
    std::vector<std::string> header;
    std::vector<std::string> lines;
    std::vector<std::vector<double>> rows;
    std::vector<std::string> trailer;
};

inline Text read(const std::string& path) {
    Text text;
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    text.contents = whole.str();

    enum { HEADER, DATA, TRAILER } part = HEADER;
    std::istringstream lines(text.contents);
    std::string line;
    while (std::getline(lines, line)) {
        if (part == HEADER && !line.empty() && line[0] == '%') {
            text.header.push_back(line);
            continue;
        }
        if (part != TRAILER && line.empty())
            part = TRAILER;
        if (part == TRAILER) {
            text.trailer.push_back(line);
            continue;
        }
        part = DATA;
        text.lines.push_back(line);
        std::istringstream fields(line);
        std::vector<double> row;
        for (double value; fields >> value;)
            row.push_back(value);
        text.rows.push_back(row);
    }
    return text;
}

} // namespace trajectory
