// The generated database the benchmarks run on, in a temporary file removed at the end:
// customers -> orders -> items, and masters whose details come in 1k, 10k, 100k and 1M.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct TShape {
    int Customers = 100, OrdersPerCustomer = 100, ItemsPerOrder = 10;
    std::vector<int> DetailCounts{1000, 10000, 100000, 1000000};  // master i + 1 has DetailCounts[i]
};

class TSalesDatabase {
public:
    explicit TSalesDatabase(const TShape& Shape);
    ~TSalesDatabase();
    TSalesDatabase(const TSalesDatabase&) = delete;
    TSalesDatabase& operator=(const TSalesDatabase&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FDir, FPath;
};

}  // namespace bench
