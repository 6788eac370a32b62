/*
 * Loads the mass-excess and barrier tables from a file or from text into hash indexes keyed by
 * their leading values. Records are read list-directed, and each is stored with its record index;
 * only the first record of each key is kept, and keys containing NaN are dropped. If reading stops
 * early, the message is saved in broken and thrown only when a lookup misses, so keys read before
 * the break still answer. BarrierTable::find tries both orders of the nuclei, prefers the earlier
 * record, and classifies it as found, shallow or unavailable; lookup turns that into parameters or
 * a CaptureError.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "nucdata/records.hpp"
#include "quenrik4/capture.hpp"
#include "textio/edit_output.hpp"
#include "textio/failure.hpp"
#include "textio/list_input.hpp"

namespace quenrik4 {
namespace {

template <std::size_t N>
struct Key {
  std::array<double, N> values;
  bool operator==(const Key&) const = default;
};

template <std::size_t N>
struct KeyHash {
  std::size_t operator()(const Key<N>& key) const noexcept {
    std::size_t h = 0;
    // + 0.0 makes -0.0 into +0.0, which compares equal to it.
    for (const double v : key.values) h = h * 1000003u ^ std::hash<double>{}(v + 0.0);
    return h;
  }
};

template <std::size_t N>
bool comparable(const Key<N>& key) {
  for (const double v : key.values) {
    // NaN never compares equal, so a stored NaN key could never be found again; such keys are
    // neither stored nor looked up.
    if (v != v) return false;  // a NaN key matches nothing
  }
  return true;
}

// The records of a table up to its end or up to the record that broke it off,
// first occurrence of each key kept, and why it broke off.
template <std::size_t N, class Value>
struct Index {
  std::unordered_map<Key<N>, std::pair<std::size_t, Value>, KeyHash<N>> first;
  std::string broken;  // empty when the whole table was read

  void add(std::size_t record, const Key<N>& key, const Value& value) {
    // try_emplace leaves an existing entry in place, so a duplicate key keeps its first record's
    // index and value.
    if (comparable(key)) first.try_emplace(key, record, value);
  }
  const std::pair<std::size_t, Value>* find(const Key<N>& key) const {
    if (!comparable(key)) return nullptr;
    const auto it = first.find(key);
    return it == first.end() ? nullptr : &it->second;
  }
};

std::string failure_message(textio::Failure failure, const std::string& name) {
  return std::string(textio::failure_text(failure)) + ", file " + name;
}

// Reads list-directed records of N values until the end, as a run's scan
// does: the values of one record stay for the nulls of the next.
template <std::size_t N, class Store>
std::string read_records(textio::RecordReader& reader, std::uint64_t size, const std::string& name, Store&& store) {
  std::array<double, N> record{};
  // Reading stops at the byte size or at an end marker; index counts records from 0 in the order
  // they are read.
  for (std::size_t index = 0; reader.position() < size && !reader.met_end(); ++index) {
    switch (reader.read_list(record)) {
      case textio::RecordReader::Status::ok: store(index, record); break;
      // Each failure status becomes a message that is returned, not thrown, so the records already
      // stored are kept.
      case textio::RecordReader::Status::end_of_file: return failure_message(textio::Failure::end_of_file, name);
      case textio::RecordReader::Status::syntax_error: return failure_message(textio::Failure::syntax_error, name);
      case textio::RecordReader::Status::read_error: return failure_message(textio::Failure::read_error, name);
    }
  }
  return {};
}

template <std::size_t N, class Store>
std::string read_file(const std::string& path, Store&& store) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CaptureError("cannot read " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    // When fstat fails, st stays zero-filled and is not a directory, so errno from fstat is the
    // one reported.
    throw CaptureError("cannot read " + path + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno));
  }
  textio::RecordReader reader(fd);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string broken = read_records<N>(reader, size, path, store);
  ::close(fd);
  return broken;
}

template <std::size_t N, class Store>
std::string parse_text(std::string_view text, const std::string& name, Store&& store) {
  textio::RecordReader reader(text);
  return read_records<N>(reader, text.size(), name, store);
}

}  // namespace

struct MassTable::Impl : Index<2, double> {};

// A default table has an empty index and no broken message, so every lookup returns nullopt.
MassTable::MassTable() : impl_(std::make_shared<const Impl>()) {}

namespace {
template <class Load>
std::shared_ptr<const MassTable::Impl> load_masses(Load&& load) {
  auto impl = std::make_shared<MassTable::Impl>();
  impl->broken = load([&](std::size_t index, const nucdata::MassRecord& r) {
    // The key is the first two fields, A and Z; the stored value is whatever mass_excess_of
    // derives from the whole record.
    impl->add(index, Key<2>{{r[0], r[1]}}, nucdata::mass_excess_of(r));
  });
  return impl;
}
}  // namespace

MassTable MassTable::read(const std::string& path) {
  MassTable table;
  table.impl_ = load_masses([&](auto&& store) { return read_file<4>(path, store); });
  return table;
}

MassTable MassTable::parse(std::string_view text, std::string name) {
  MassTable table;
  table.impl_ = load_masses([&](auto&& store) { return parse_text<4>(text, name, store); });
  return table;
}

std::optional<double> MassTable::mass_excess(double A, double Z) const {
  if (const auto* found = impl_->find(Key<2>{{A, Z}})) return found->second;
  // A key read before a break is found above; only a miss in a broken table throws the saved
  // message.
  if (!impl_->broken.empty()) throw CaptureError(impl_->broken);
  return std::nullopt;
}

struct BarrierTable::Impl : Index<4, BarrierParameters> {};

BarrierTable::BarrierTable(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

namespace {
template <class Load>
std::shared_ptr<const BarrierTable::Impl> load_barriers(Load&& load) {
  auto impl = std::make_shared<BarrierTable::Impl>();
  impl->broken = load([&](std::size_t index, const nucdata::BarrierRecord& T) {
    impl->add(index, Key<4>{{T[0], T[1], T[2], T[3]}}, nucdata::barrier_of(T));
  });
  return impl;
}
}  // namespace

BarrierTable BarrierTable::read(const std::string& path) {
  return BarrierTable(load_barriers([&](auto&& store) { return read_file<9>(path, store); }));
}

BarrierTable BarrierTable::parse(std::string_view text, std::string name) {
  return BarrierTable(load_barriers([&](auto&& store) { return parse_text<9>(text, name, store); }));
}

BarrierTable::Lookup BarrierTable::find(const Reaction& reaction) const {
  const auto* forward = impl_->find(Key<4>{{reaction.A1, reaction.Z1, reaction.A2, reaction.Z2}});
  const auto* backward = impl_->find(Key<4>{{reaction.A2, reaction.Z2, reaction.A1, reaction.Z1}});
  // When both orders are present, the record with the smaller index wins. A symmetric reaction
  // finds the same entry both ways.
  const auto* first = !forward                            ? backward
                      : !backward                         ? forward
                      : forward->first <= backward->first ? forward
                                                          : backward;
  if (first == nullptr) {
    if (!impl_->broken.empty()) throw CaptureError(impl_->broken);
    return {Status::unavailable, {}};
  }
  const BarrierParameters& p = first->second;
  // The shallow-pocket test comes before the missing-parameters test, so a record can be reported
  // as shallow even if other parameters are missing.
  if (nucdata::pocket_too_shallow(p)) return {Status::shallow, p};
  if (nucdata::parameters_missing(p)) return {Status::unavailable, p};
  return {Status::found, p};
}

BarrierParameters BarrierTable::lookup(const Reaction& reaction) const {
  const Lookup found = find(reaction);
  switch (found.status) {
    case Status::found: return found.parameters;
    case Status::shallow: {
      std::string text(nucdata::kShallowMessage);
      text += "(Bcap = ";
      textio::edit_shortest(text, found.parameters.Bcap);
      text += " MeV; give R0, B0, hw0 and Bcap)";
      throw CaptureError(text);
    }
    case Status::unavailable: break;
  }
  throw CaptureError(std::string(nucdata::kUnavailableMessage));
}

}  // namespace quenrik4
