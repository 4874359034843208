// Named resources of the libraries in the process (a palette bitmap, say): bytes found by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vcl/sysutils.h"

namespace vcl {

// Makes Data findable as Name (case-insensitive). Data must outlive the registration: it is
// a library's own static data. A name registered again refers to the newer data.
void RegisterResource(const AnsiString& Name, std::span<const std::uint8_t> Data);
// The bytes of the resource Name; empty when there is none.
std::span<const std::uint8_t> FindResource(const AnsiString& Name);

// Registers a resource for the life of the program, from a library's static initialisation.
struct TResourceRegistration {
    TResourceRegistration(const char* Name, std::span<const std::uint8_t> Data) { RegisterResource(Name, Data); }
};

}  // namespace vcl
