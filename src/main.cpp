#include <csignal>
#include <span>

#include "command_line.hpp"
#include "driver/run.hpp"

int main(int argc, char** argv) {
  const auto arguments = argc > 1 ? std::span(argv + 1, static_cast<std::size_t>(argc - 1)) : std::span<char*>();
  if (const auto status = command_line::answer(arguments)) return *status;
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
