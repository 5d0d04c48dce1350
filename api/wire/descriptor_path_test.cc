/*
 * Checks MessagePath on a small descriptor built by hand: Delimited encodes the fields, Gzip
 * compresses them, and a table pairs names with expected paths.
 */
#include "api/wire/descriptor_path.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace trevalon::api::wire {
namespace {

// Key and length take one byte each, so the number must stay below 16 and the payload below 128
// bytes; field 4 gets the key 4 << 3 | 2 = 34.
std::string Delimited(int number, const std::string& payload) {
  return std::string(1, static_cast<char>(number << 3 | 2)) + static_cast<char>(payload.size()) +
         payload;
}

std::vector<std::uint8_t> Gzip(const std::string& in) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  // The 64 spare bytes hold the gzip wrapper, so one deflate call with Z_FINISH can end the
  // stream.
  std::vector<std::uint8_t> out(in.size() + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(MessagePath, FindsMessagesAndNestedMessagesByFullName) {
  // package "p"; messages A (with nested B, C) and D, as a FileDescriptorProto.
  const std::string a =
      Delimited(1, "A") + Delimited(3, Delimited(1, "B")) + Delimited(3, Delimited(1, "C"));
  const std::vector<std::uint8_t> file = Gzip(Delimited(1, "f.proto") + Delimited(2, "p") +
                                              Delimited(4, a) + Delimited(4, Delimited(1, "D")));
  struct Row {
    const char* name;
    std::vector<int> path;
  };
  // The empty paths cover a nested message named without its parent, a wrong package, a name that
  // only starts like A, and a missing package.
  const Row rows[] = {
      {"p.A", {0}},
      {"p.D", {1}},
      {"p.A.C", {0, 1}},
      {"p.A.B", {0, 0}},
      {"p.B", {}},
      {"q.A", {}},
      {"p.AB", {}},
      {"A", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MessagePath(file, row.name), row.path);
  }
  const std::vector<std::uint8_t> garbage = {1, 2, 3};
  EXPECT_TRUE(MessagePath(garbage, "p.A").empty());
}

}  // namespace
}  // namespace trevalon::api::wire
