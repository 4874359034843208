// The benchmark cases on a PostgreSQL server: the component's way against a bare libpq loop
// running the same statements on its own connection.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace bench {

struct TServerShape {
    std::vector<int> ExpandCounts{1000, 10000};  // the details of the masters expanded
    int Moved = 100;                             // the records of one move
};

// Runs the server cases on a database of their own, made and dropped on the server whose
// socket folder SocketFolder names, and appends their rows to Results.
void RunServerCases(const std::string& SocketFolder, const TServerShape& Shape, int Repeat, std::vector<TResult>& Results);

}  // namespace bench
