#pragma once
// The rows of a pass trace the game wrote (KJ_GL_PASS_TRACE, KJ_GL_PASS_TRACE_FRAMES): each line but
// the comments and the empty ones, split at its tabs. For the GL tests and the benchmarks that
// read the trace.
#include <sstream>
#include <string>
#include <vector>

namespace kjtest {

inline std::vector<std::vector<std::string>> passTraceRows(const std::string& table)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string>& cells = rows.emplace_back();
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t'))
            cells.push_back(cell);
    }
    return rows;
}

} // namespace kjtest
