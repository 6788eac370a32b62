// Objects of the C numerical libraries (GSL, NLopt), freed by their own
// function however the scope is left.
#pragma once

#include <memory>

namespace generators {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace generators
