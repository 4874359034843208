// How the driver registry puts a freshly opened connection under the fault injector's watch.
#pragma once

#include <memory>

#include "vcldb/driver.h"

namespace vcl::detail {

// Connection itself when no fault injector is installed, else a connection that counts and
// fails its operations as the injector says.
std::unique_ptr<TDriverConnection> WatchForFaults(std::unique_ptr<TDriverConnection> Connection);

}  // namespace vcl::detail
