/*
 * Turns a message's full name into its index path by walking the raw protobuf bytes of a
 * gzip-compressed file descriptor. MessagePath inflates the file, reads its package and strips
 * that from the name; Find then descends one message level at a time, and both read fields through
 * EachDelimited. Names are views into the inflated buffer, which MessagePath keeps alive until the
 * search ends.
 */
#include "api/wire/descriptor_path.h"

#include <zlib.h>

#include <string>

#include "api/wire/wire.h"

namespace trevalon::api::wire {
namespace {

// The field numbers of descriptor.proto that the search reads.
constexpr std::uint64_t kFilePackage = 2;      // FileDescriptorProto.package
constexpr std::uint64_t kFileMessageType = 4;  // FileDescriptorProto.message_type
constexpr std::uint64_t kMessageName = 1;      // DescriptorProto.name
constexpr std::uint64_t kMessageNested = 3;    // DescriptorProto.nested_type

bool Gunzip(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::uint8_t buf[16384];
  int rc = Z_OK;
  // Truncated or empty input ends the loop with Z_BUF_ERROR; only Z_STREAM_END counts as success.
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Calls fn(number, bytes) for every length-delimited field of `data`; false when it does not parse.
template <class Fn>
bool EachDelimited(std::span<const std::uint8_t> data, Fn&& fn) {
  static const Error kBad = Error::New("bad descriptor");
  const Package any{&kBad, &kBad, {}, {}};
  Reader r(data);
  while (!r.AtEnd()) {
    const std::uint8_t* field = r.Position();
    std::uint64_t key = 0;
    if (r.ReadVarint(key) != Status::kOk) return false;
    // The low three bits of a key are the wire type, the rest the field number: 0x22 is field 4,
    // length-delimited. Other wire types are skipped but must still parse.
    if ((key & 7U) != kBytes) {
      if (r.SkipField(field, key, any)) return false;
      continue;
    }
    std::span<const std::uint8_t> bytes;
    if (r.ReadBytes(bytes) != Status::kOk) return false;
    if (!fn(key >> 3, bytes)) return false;
  }
  return true;
}

// Searches the messages `number` fields of `data` (a file or a message) for `rest`, the name below
// `data`'s scope ("PrefixesResponse.PrefixMapping"); appends the path when found.
bool Find(std::span<const std::uint8_t> data,
          std::uint64_t number,
          std::string_view rest,
          std::vector<int>& path) {
  int index = 0;
  bool found = false;
  const bool parsed = EachDelimited(data, [&](std::uint64_t n, std::span<const std::uint8_t> msg) {
    // Returning true after a match keeps the parse going, so damage later in the data still fails
    // the search.
    if (found || n != number) return true;
    std::string_view name;
    if (!EachDelimited(msg, [&](std::uint64_t m, std::span<const std::uint8_t> v) {
          if (m == kMessageName) name = AsText(v);
          return true;
        })) {
      return false;
    }
    // For "A.C", message A matches up to the dot and the search goes on in its nested messages
    // with "C"; without the dot check, "AB" would also descend into A.
    if (rest == name) {
      path.push_back(index);
      found = true;
    } else if (rest.size() > name.size() && rest.substr(0, name.size()) == name &&
               rest[name.size()] == '.') {
      path.push_back(index);
      found = Find(msg, kMessageNested, rest.substr(name.size() + 1), path);
      if (!found) path.pop_back();
    }
    ++index;
    return true;
  });
  return parsed && found;
}

}  // namespace

std::vector<int> MessagePath(std::span<const std::uint8_t> compressed, std::string_view full_name) {
  std::vector<std::uint8_t> file;
  if (!Gunzip(compressed, file)) return {};
  std::string_view package;
  if (!EachDelimited(file, [&](std::uint64_t n, std::span<const std::uint8_t> v) {
        if (n == kFilePackage) package = AsText(v);
        return true;
      })) {
    return {};
  }
  std::string_view rest = full_name;
  // The package must be followed by a dot: package "p" takes "p.A" but not "pq.A".
  if (!package.empty()) {
    if (rest.size() <= package.size() || rest.substr(0, package.size()) != package ||
        rest[package.size()] != '.') {
      return {};
    }
    rest.remove_prefix(package.size() + 1);
  }
  std::vector<int> path;
  if (!Find(file, kFileMessageType, rest, path)) return {};
  return path;
}

}  // namespace trevalon::api::wire
