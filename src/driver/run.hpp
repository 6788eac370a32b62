// One run: the reaction from the console, its barrier, Q value, width factor,
// excitation function and Bass barrier.
#pragma once

#include "textio/io.hpp"

namespace driver {

// Ends by throwing textio::RunEnd, normally with status 0.
[[noreturn]] void run(textio::Io& io);

}  // namespace driver
