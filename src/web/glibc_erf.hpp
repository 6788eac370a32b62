// The GNU C Library's erf (glibc 2.36, x86_64), ported so that the
// WebAssembly module computes the same bits as the native program; the port is
// glibc_erf.cpp, which says where it comes from.
#pragma once

namespace glibc {

double erf(double x) noexcept;

}  // namespace glibc
