// The SQLite driver's entry point; only the driver registry sees it.
#pragma once

#include <memory>

#include "vcldb/driver.h"

namespace vcl::sqlite {

std::unique_ptr<TDriverConnection> Open(const TConnectionOptions& Options);

}  // namespace vcl::sqlite
