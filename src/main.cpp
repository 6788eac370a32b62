#include <csignal>

#include "driver/run.hpp"

int main() {
  // A closed pipe on standard output is a write error of the console unit,
  // reported like any other, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  textio::Io io;
  try {
    driver::run(io);
  } catch (const textio::RunEnd& end) {
    return end.status;
  }
}
