// Build-time tool: turns the descriptor sets that protoc writes (one schema file each, without its
// imports) into a C++ source holding each FileDescriptorProto gzip-compressed.
//
//   embed_descriptors OUT.cc FILE_NAME=DESCRIPTOR_SET ...
#include <google/protobuf/descriptor.pb.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return static_cast<bool>(in) || in.eof();
}

// A gzip stream (RFC 1952) without file name and with a zero time stamp, at the best compression,
// so the same schema always gives the same bytes.
bool Gzip(const std::string& in, std::string* out) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  out->resize(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(out->size());
  const int rc = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: embed_descriptors OUT.cc FILE_NAME=DESCRIPTOR_SET ...\n";
    return 2;
  }
  std::vector<std::string> names;
  std::ostringstream data;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::cerr << "embed_descriptors: argument without '=': " << arg << "\n";
      return 2;
    }
    const std::string name = arg.substr(0, eq);
    const std::string path = arg.substr(eq + 1);
    std::string raw;
    if (!ReadFile(path, &raw)) {
      std::cerr << "embed_descriptors: cannot read " << path << "\n";
      return 1;
    }
    google::protobuf::FileDescriptorSet set;
    if (!set.ParseFromString(raw) || set.file_size() != 1 || set.file(0).name() != name) {
      std::cerr << "embed_descriptors: " << path << " is not the descriptor set of " << name
                << " alone\n";
      return 1;
    }
    std::string proto;
    std::string gz;
    if (!set.file(0).SerializeToString(&proto) || !Gzip(proto, &gz)) {
      std::cerr << "embed_descriptors: cannot encode " << name << "\n";
      return 1;
    }
    data << "constexpr std::uint8_t kDescriptor" << names.size() << "[] = {";
    for (std::size_t j = 0; j < gz.size(); ++j) {
      if (j % 16 == 0) data << "\n   ";
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02x,", static_cast<unsigned char>(gz[j]));
      data << hex;
    }
    data << "\n};\n\n";
    names.push_back(name);
  }

  std::ostringstream out;
  out << "// Written by embed_descriptors from the schema files; do not edit.\n"
      << "#include \"api/schema/descriptor_data.h\"\n\n"
      << "namespace trevalon::api::schema::internal {\nnamespace {\n\n"
      << data.str() << "constexpr std::string_view kFileNames[] = {\n";
  for (const std::string& n : names) out << "    \"" << n << "\",\n";
  out << "};\n\nconstexpr EmbeddedDescriptor kDescriptors[] = {\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out << "    {kFileNames[" << i << "], kDescriptor" << i << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const EmbeddedDescriptor> EmbeddedDescriptors() { return kDescriptors; }\n"
      << "std::span<const std::string_view> EmbeddedFileNames() { return kFileNames; }\n\n"
      << "}  // namespace trevalon::api::schema::internal\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::cerr << "embed_descriptors: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
