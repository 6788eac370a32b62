// The unit table: every byte the program reads or writes goes through here.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edit_output.hpp"
#include "failure.hpp"
#include "list_input.hpp"
#include "units.hpp"

namespace textio {

// The descriptors that stand for the console (standard input, output and error).
struct Console {
  int input = 0;
  int output = 1;
  int error = 2;
};

class Io {
 public:
  explicit Io(Console console = Console{});
  ~Io();
  Io(const Io&) = delete;
  Io& operator=(const Io&) = delete;

  // Open-or-create: an existing file keeps its content until the first record
  // written cuts it; a file that can only be read is connected read-only.
  void open(int unit, std::string_view name);
  void close(int unit);
  void rewind(int unit);
  // True when the bytes consumed reach the file's current size, or a read
  // has met its end.
  bool at_end(int unit);

  void read_list(int unit, std::span<double> items);
  void write_list(int unit, std::initializer_list<ListItem> items);
  void write_formatted(int unit, Format format, std::initializer_list<Value> items);

  // One line of the program's own on standard error.
  void diagnostic(std::string_view line);

  // Completes and closes every unit, then ends the run with status 0.
  [[noreturn]] void stop();
  // Ends the run with one line on standard error and the given status.
  [[noreturn]] void abort_run(int status, std::string_view line);
  // The failure message for a unit, the call trace, then the end of the run.
  [[noreturn]] void fail(Failure failure, int unit);

  // Names one level of the call trace printed after a failure message.
  class Routine {
   public:
    Routine(Io& io, const char* name) : io_(io) { io_.trace_.push_back(name); }
    ~Routine() { io_.trace_.pop_back(); }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

   private:
    Io& io_;
  };

 private:
  struct Unit {
    int fd = -1;
    std::string path;  // full path name, for messages
    bool connected = false;
    bool read_only = false;
    bool cut_pending = false;
    bool owns_fd = true;
    std::uint64_t known_size = 0;
    std::unique_ptr<RecordReader> reader;
    std::string pending;  // records not yet handed to the system
  };

  Unit& unit_for(int unit);
  Unit& writable(int unit);
  void after_write(int unit, Unit& u);
  bool flush(Unit& u);
  void flush_or_fail(int unit, Unit& u);
  void close_unit(Unit& u);
  void close_all_quietly();
  void write_error_stream(std::string_view text);

  Console console_;
  std::array<Unit, 10> files_;
  Unit console_in_;
  Unit console_out_;
  std::vector<const char*> trace_;
  bool ending_ = false;
};

}  // namespace textio
