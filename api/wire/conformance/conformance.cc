/*
 * Tests the wire engine's registered message types against libprotobuf, which reads the registered
 * descriptors and serves as the reference. CheckPackage drives the main sequence: it loads the
 * files, compares the field tables with the schema, sends random messages through both engines,
 * then feeds mutated and cut-off bytes to ours. Pool holds the descriptors and prototypes that the
 * checks share. Filler derives a message from the type and a seed alone, so a failing sample can
 * be repeated. Failures are reported through GoogleTest, so the checks have to be called from a
 * test.
 */
#include "api/wire/conformance/conformance.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <string>

#include "api/wire/wire.h"

namespace trevalon::api::wire::conformance {

namespace pb = google::protobuf;

namespace {

// Inflates a whole gzip stream. Damaged or cut-off input makes inflate stop with a code other than
// Z_STREAM_END, and the partial output is then dropped for an empty string.
std::string Gunzip(std::span<const std::uint8_t> in) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the space inflate left unused, so the difference is what it wrote in this
    // round.
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

// A pool of the registered files, with the files they import from outside (the well-known types,
// the HTTP annotations) taken from libprotobuf's generated pool.
class Pool {
 public:
  // One pool lives until the process ends, so descriptors and prototypes obtained in one check
  // stay valid in the next, and a file is built only once.
  static Pool& Get() {
    static Pool pool;
    return pool;
  }

  // Returns the file, building it on first use, or nullptr if it or one of its imports can not be
  // had. Registered bytes take precedence over the generated pool. Imports are loaded first, by
  // recursion, because BuildFile refuses a file whose dependencies are not in the pool.
  const pb::FileDescriptor* Load(const std::string& name) {
    if (const pb::FileDescriptor* f = pool_.FindFileByName(name)) return f;
    pb::FileDescriptorProto proto;
    auto compressed = FileDescriptor(name);
    if (!compressed.empty()) {
      if (!proto.ParseFromString(Gunzip(compressed))) return nullptr;
      // Also catches a failed Gunzip: its empty string parses as a proto without a name, which
      // differs from the one asked for.
      if (proto.name() != name) return nullptr;
    } else if (const pb::FileDescriptor* generated =
                   pb::DescriptorPool::generated_pool()->FindFileByName(name)) {
      generated->CopyTo(&proto);
    } else {
      return nullptr;
    }
    for (const std::string& dep : proto.dependency()) {
      if (Load(dep) == nullptr) return nullptr;
    }
    return pool_.BuildFile(proto);
  }

  const pb::Descriptor* Message(std::string_view full_name) {
    // The message name does not tell its file, so all registered files are loaded before the
    // lookup; later calls find them built. A file that does not load is passed over here and
    // reported by CheckRegisteredFilesLoad.
    for (std::string_view file : RegisteredFiles()) Load(std::string(file));
    return pool_.FindMessageTypeByName(std::string(full_name));
  }

  pb::DynamicMessageFactory& Factory() { return factory_; }

 private:
  // Declared before the factory, which refers to it, so that it is destroyed after the factory.
  pb::DescriptorPool pool_;
  pb::DynamicMessageFactory factory_{&pool_};
};

// Brings both naming styles to one form: "dev_id" and "DevID" both become "devid".
std::string Normalized(std::string_view name) {
  std::string out;
  for (char c : name) {
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    if (c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

struct Expected {
  pb::FieldDescriptor::Type type;
  bool repeated;
};

// The schema type and label that a field of this kind must have. Fixed and optional kinds collapse
// to plain bytes or message, because the descriptor records neither a fixed length nor how our
// side holds the value.
Expected ExpectedOf(FieldKind kind) {
  using F = pb::FieldDescriptor;
  switch (kind) {
    case FieldKind::kUint32:
      return {F::TYPE_UINT32, false};
    case FieldKind::kInt32:
      return {F::TYPE_INT32, false};
    case FieldKind::kUint64:
      return {F::TYPE_UINT64, false};
    case FieldKind::kInt64:
      return {F::TYPE_INT64, false};
    case FieldKind::kBool:
      return {F::TYPE_BOOL, false};
    case FieldKind::kEnum:
      return {F::TYPE_ENUM, false};
    case FieldKind::kFloat:
      return {F::TYPE_FLOAT, false};
    case FieldKind::kString:
      return {F::TYPE_STRING, false};
    case FieldKind::kBytes:
    case FieldKind::kOptionalBytes:
    case FieldKind::kFixed:
    case FieldKind::kOptionalFixed:
      return {F::TYPE_BYTES, false};
    case FieldKind::kRepeatedFixed:
      return {F::TYPE_BYTES, true};
    case FieldKind::kEmbedded:
    case FieldKind::kOptionalMessage:
      return {F::TYPE_MESSAGE, false};
    case FieldKind::kRepeatedMessage:
    // To a descriptor a map is a repeated message of key and value entries, the same answer as for
    // kRepeatedMessage; CheckTableMatchesDescriptor separates the two with is_map.
    case FieldKind::kStringMap:
      return {F::TYPE_MESSAGE, true};
    case FieldKind::kRepeatedString:
      return {F::TYPE_STRING, true};
    case FieldKind::kPackedUint32:
      return {F::TYPE_UINT32, true};
  }
  return {F::TYPE_BYTES, false};
}

const MessageType* TypeByName(std::string_view name) { return FindType(name); }

// Random values for a DynamicMessage, shaped so that our engine writes the same bytes back.
class Filler {
 public:
  // Equal seeds give equal draws, so SampleEncoding returns the same bytes each time it is called
  // with the same type and seed.
  explicit Filler(unsigned seed) : rng_(seed) {}

  // Walks our field table in order and draws from rng_ on the way, so reordering fields or draws
  // changes what a seed yields. msg must be a message of the schema type that `type` describes.
  // Nested messages come back here with depth + 1.
  void Fill(const MessageType& type, pb::Message& msg, int depth) {
    const pb::Descriptor* d = msg.GetDescriptor();
    const pb::Reflection* r = msg.GetReflection();
    const std::vector<FieldInfo> fields = type.fields();
    // Choices: pick one member or none.
    std::vector<std::string_view> choices;
    for (const FieldInfo& f : fields) {
      if (!f.oneof.empty() && std::find(choices.begin(), choices.end(), f.oneof) == choices.end()) {
        choices.push_back(f.oneof);
      }
    }
    std::vector<std::uint32_t> chosen;
    for (std::string_view choice : choices) {
      std::vector<std::uint32_t> members;
      for (const FieldInfo& f : fields) {
        if (f.oneof == choice) members.push_back(f.number);
      }
      // With three members the draw is 0 to 3, and 3 leaves the choice unset.
      const auto pick = Below(members.size() + 1);
      if (pick < members.size()) chosen.push_back(members[pick]);
    }
    for (const FieldInfo& f : fields) {
      // A number the schema lacks is skipped here; CheckTableMatchesDescriptor reports it.
      const pb::FieldDescriptor* fd = d->FindFieldByNumber(static_cast<int>(f.number));
      if (fd == nullptr) continue;
      if (!f.oneof.empty()) {
        if (std::find(chosen.begin(), chosen.end(), f.number) == chosen.end()) continue;
        SetOne(f, fd, msg, r, depth);
        continue;
      }
      SetField(f, fd, msg, r, depth);
    }
  }

 private:
  // Uniform in 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size_t.
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool Coin() { return Below(2) == 0; }
  // Zero to four lower-case letters, so the text is valid UTF-8, as a protobuf string has to be.
  std::string Text() {
    std::string s;
    const std::size_t n = Below(5);
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + Below(26)));
    return s;
  }
  std::string Bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(Below(256)));
    return s;
  }

  // Sets a singular field according to the schema's C++ type, not our kind, so Fill can use it
  // directly for the members of a choice.
  void SetOne(const FieldInfo& f,
              const pb::FieldDescriptor* fd,
              pb::Message& msg,
              const pb::Reflection* r,
              int depth) {
    using F = pb::FieldDescriptor;
    switch (fd->cpp_type()) {
      case F::CPPTYPE_UINT32:
        r->SetUInt32(&msg, fd, static_cast<std::uint32_t>(rng_()));
        break;
      case F::CPPTYPE_INT32:
        // Shifting by 0 to 30 bits keeps the sign and varies the magnitude, so both small and
        // large numbers turn up.
        r->SetInt32(&msg, fd, static_cast<std::int32_t>(rng_()) >> Below(31));
        break;
      case F::CPPTYPE_UINT64:
        // The product wraps modulo 2^64. The two draws may be evaluated in either order without
        // changing it.
        r->SetUInt64(&msg, fd, rng_() * rng_());
        break;
      case F::CPPTYPE_INT64:
        r->SetInt64(&msg, fd, static_cast<std::int64_t>(rng_() * rng_()) >> Below(63));
        break;
      case F::CPPTYPE_BOOL:
        r->SetBool(&msg, fd, Coin());
        break;
      case F::CPPTYPE_FLOAT:
        // Steps of one eighth from -100 to 149.875, which a float holds exactly, so values can be
        // compared for equality after a round trip.
        r->SetFloat(&msg, fd, static_cast<float>(Below(2000)) / 8.0F - 100.0F);
        break;
      case F::CPPTYPE_DOUBLE:
        r->SetDouble(&msg, fd, static_cast<double>(Below(100)));
        break;
      case F::CPPTYPE_ENUM: {
        const pb::EnumDescriptor* e = fd->enum_type();
        // Draws an index and not a number, because the numbers of an enumeration may have gaps.
        r->SetEnumValue(
            &msg,
            fd,
            e->value(static_cast<int>(Below(static_cast<std::size_t>(e->value_count()))))
                ->number());
        break;
      }
      case F::CPPTYPE_STRING:
        // libprotobuf uses one C++ type for string and bytes fields; only the former needs valid
        // text. Fixed-length bytes get exactly their length, others zero to four bytes.
        if (fd->type() == F::TYPE_STRING) {
          r->SetString(&msg, fd, Text());
        } else if (f.fixed_length > 0) {
          r->SetString(&msg, fd, Bytes(f.fixed_length));
        } else {
          r->SetString(&msg, fd, Bytes(Below(5)));
        }
        break;
      case F::CPPTYPE_MESSAGE: {
        // MutableMessage makes the submessage present even if nothing in it gets set, so an empty
        // one is still written.
        pb::Message* sub = r->MutableMessage(&msg, fd);
        if (const MessageType* t = TypeByName(f.type_name)) Fill(*t, *sub, depth + 1);
        break;
      }
    }
  }

  void SetField(const FieldInfo& f,
                const pb::FieldDescriptor* fd,
                pb::Message& msg,
                const pb::Reflection* r,
                int depth) {
    // The outermost message has depth 0. From depth 3 on, optional fields, lists and maps are left
    // out, which ends the nesting of types that contain themselves through them.
    const bool deep = depth >= 3;
    switch (f.kind) {
      case FieldKind::kFixed:
      case FieldKind::kEmbedded:
        // Always written by our engine: always set here.
        SetOne(f, fd, msg, r, depth);
        return;
      case FieldKind::kOptionalFixed:
      case FieldKind::kOptionalMessage:
      case FieldKind::kOptionalBytes:
        if (!deep && Coin()) SetOne(f, fd, msg, r, depth);
        return;
      case FieldKind::kRepeatedFixed:
      case FieldKind::kRepeatedMessage:
      case FieldKind::kRepeatedString:
      case FieldKind::kPackedUint32: {
        if (deep) return;
        const std::size_t n = Below(4);
        for (std::size_t i = 0; i < n; ++i) AddOne(f, fd, msg, r, depth);
        return;
      }
      case FieldKind::kStringMap: {
        if (deep) return;
        const std::size_t n = Below(4);
        const pb::Descriptor* entry = fd->message_type();
        // At most three entries, so the one digit after "k" already tells the keys apart, whatever
        // Text adds: "k0ab", "k1".
        for (std::size_t i = 0; i < n; ++i) {
          pb::Message* e = r->AddMessage(&msg, fd);
          // Distinct keys, never empty: how libprotobuf writes an empty key or value of an entry is
          // its own matter.
          e->GetReflection()->SetString(
              e, entry->FindFieldByNumber(1), "k" + std::to_string(i) + Text());
          e->GetReflection()->SetString(e, entry->FindFieldByNumber(2), "v" + Text());
        }
        return;
      }
      // The plain kinds get a value in three draws out of four and otherwise keep their default,
      // so absent fields are covered too.
      default:
        if (Below(4) != 0) SetOne(f, fd, msg, r, depth);
        return;
    }
  }

  void AddOne(const FieldInfo& f,
              const pb::FieldDescriptor* fd,
              pb::Message& msg,
              const pb::Reflection* r,
              int depth) {
    using F = pb::FieldDescriptor;
    switch (fd->cpp_type()) {
      case F::CPPTYPE_UINT32:
        r->AddUInt32(&msg, fd, static_cast<std::uint32_t>(rng_() >> Below(32)));
        break;
      case F::CPPTYPE_STRING:
        r->AddString(&msg, fd, f.fixed_length > 0 ? Bytes(f.fixed_length) : Text());
        break;
      case F::CPPTYPE_MESSAGE: {
        pb::Message* sub = r->AddMessage(&msg, fd);
        if (const MessageType* t = TypeByName(f.type_name)) Fill(*t, *sub, depth + 1);
        break;
      }
      default:
        // A list type without a case of its own fails the test instead of going untested.
        ADD_FAILURE() << "no filler for the list " << fd->full_name();
    }
  }

  std::mt19937_64 rng_;
};

std::string Serialize(const pb::Message& msg) {
  std::string out;
  pb::io::StringOutputStream stream(&out);
  pb::io::CodedOutputStream coded(&stream);
  // Makes libprotobuf write map entries sorted by key; in hash order the bytes could not be
  // compared with ours.
  coded.SetSerializationDeterministic(true);
  msg.SerializeToCodedStream(&coded);
  // Gives the unused part of the buffer back to the stream, so that `out` has its final length
  // before it is returned.
  coded.Trim();
  return out;
}

std::vector<std::uint8_t> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Owns one message made through the type's untyped make and destroy functions, and frees it also
// when an ASSERT leaves the check early. A copy would destroy the same message twice, so copying
// is deleted. `type` is a reference and must outlive the instance.
struct Instance {
  const MessageType& type;
  void* m;
  explicit Instance(const MessageType& t) : type(t), m(t.make()) {}
  ~Instance() { type.destroy(m); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
};

std::string HexOf(std::span<const std::uint8_t> bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : bytes) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

}  // namespace

// Decompression is tested apart from loading, so the output tells a damaged stream from a
// descriptor that libprotobuf rejects.
void CheckRegisteredFilesLoad() {
  for (std::string_view file : RegisteredFiles()) {
    SCOPED_TRACE(std::string(file));
    EXPECT_FALSE(Gunzip(FileDescriptor(file)).empty()) << "the descriptor does not decompress";
    EXPECT_NE(Pool::Get().Load(std::string(file)), nullptr) << "the descriptor does not load";
  }
}

// Follows the type's index path through its file: {2, 0} is the first message nested in the file's
// third one. The name found at the end must be the type's own.
void CheckDescriptorResolves(const MessageType& type) {
  SCOPED_TRACE(std::string(type.full_name));
  const DescriptorRef ref = type.descriptor();
  ASSERT_FALSE(ref.index.empty()) << "the message is not found in its file's descriptor";
  std::string file_name;
  for (std::string_view file : RegisteredFiles()) {
    // Compares addresses, not contents: the type has to refer to the very bytes that are
    // registered for the file.
    if (FileDescriptor(file).data() == ref.file.data()) file_name = std::string(file);
  }
  ASSERT_FALSE(file_name.empty()) << "the descriptor is not one of a registered file";
  const pb::FileDescriptor* f = Pool::Get().Load(file_name);
  ASSERT_NE(f, nullptr);
  // libprotobuf's index accessors need an index in range, so each step of the path is tested
  // against the count first.
  ASSERT_LT(ref.index[0], f->message_type_count());
  const pb::Descriptor* d = f->message_type(ref.index[0]);
  for (std::size_t i = 1; i < ref.index.size(); ++i) {
    ASSERT_LT(ref.index[i], d->nested_type_count());
    d = d->nested_type(ref.index[i]);
  }
  EXPECT_EQ(d->full_name(), type.full_name) << "the index path leads to another message";
}

// Looks for schema messages without a registered type, nested ones included. `prefix` ends in a
// dot and must equal the whole package name plus that dot, so subpackages do not match.
void CheckFilesFullyRegistered(std::string_view prefix,
                               std::span<const std::string_view> not_yet_built) {
  std::vector<const pb::Descriptor*> messages;
  for (std::string_view file : RegisteredFiles()) {
    const pb::FileDescriptor* f = Pool::Get().Load(std::string(file));
    if (f == nullptr || f->package() + "." != prefix) continue;
    for (int i = 0; i < f->message_type_count(); ++i) messages.push_back(f->message_type(i));
  }
  // The vector grows while it is walked, as nested messages are appended to it. An index survives
  // the reallocation that would invalidate an iterator.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const pb::Descriptor* d = messages[i];
    for (int j = 0; j < d->nested_type_count(); ++j) messages.push_back(d->nested_type(j));
    if (d->options().map_entry()) continue;
    const std::string& name = d->full_name();
    // A listed message must still be missing, so the list can not keep entries that have since
    // been registered.
    if (std::find(not_yet_built.begin(), not_yet_built.end(), name) != not_yet_built.end()) {
      EXPECT_EQ(FindType(name), nullptr) << name << " is built: take it off the list";
      continue;
    }
    EXPECT_NE(FindType(name), nullptr) << name << " of a registered file is not registered";
  }
}

void CheckTableMatchesDescriptor(const MessageType& type) {
  SCOPED_TRACE(std::string(type.full_name));
  const pb::Descriptor* d = Pool::Get().Message(type.full_name);
  ASSERT_NE(d, nullptr) << "no descriptor of that name is registered";
  const std::vector<FieldInfo> fields = type.fields();
  // Together with the lookup of each number below, equal counts show that the table leaves out no
  // schema field, as long as its numbers are distinct.
  EXPECT_EQ(fields.size(), static_cast<std::size_t>(d->field_count())) << "number of fields";
  for (const FieldInfo& f : fields) {
    SCOPED_TRACE(std::string(f.name));
    const pb::FieldDescriptor* fd = d->FindFieldByNumber(static_cast<int>(f.number));
    ASSERT_NE(fd, nullptr) << "no field number " << f.number << " in the schema";
    EXPECT_EQ(Normalized(f.name), Normalized(fd->name())) << "field name";
    const Expected want = ExpectedOf(f.kind);
    EXPECT_EQ(fd->type(), want.type) << f.kind_name << " against " << fd->type_name();
    EXPECT_EQ(fd->is_repeated(), want.repeated) << f.kind_name << " label";
    EXPECT_EQ(fd->is_map(), f.kind == FieldKind::kStringMap) << "map";
    if (f.kind == FieldKind::kStringMap && fd->is_map()) {
      EXPECT_EQ(fd->message_type()->map_key()->type(), pb::FieldDescriptor::TYPE_STRING);
      EXPECT_EQ(fd->message_type()->map_value()->type(), pb::FieldDescriptor::TYPE_STRING);
    }
    // Map fields are left out because their message type is the generated entry type, not one the
    // table names.
    if (fd->type() == pb::FieldDescriptor::TYPE_MESSAGE && !fd->is_map()) {
      EXPECT_EQ(fd->message_type()->full_name(), f.type_name) << "message type";
    }
    if (fd->type() == pb::FieldDescriptor::TYPE_ENUM) {
      EXPECT_EQ(fd->enum_type()->full_name(), f.type_name) << "enumeration type";
    }
    if (fd->type() == pb::FieldDescriptor::TYPE_UINT32 && fd->is_repeated()) {
      EXPECT_TRUE(fd->is_packed()) << "packed";
    }
    // The "real" variant ignores the one-member oneof that protobuf creates for a proto3
    // `optional` field.
    const pb::OneofDescriptor* oneof = fd->real_containing_oneof();
    if (f.oneof.empty()) {
      EXPECT_EQ(oneof, nullptr) << "the schema has the field in a oneof";
    } else {
      ASSERT_NE(oneof, nullptr) << "the schema has the field outside any oneof";
      EXPECT_EQ(Normalized(f.oneof), Normalized(oneof->name())) << "oneof name";
    }
  }
}

// Bytes of a random message as libprotobuf writes them. Empty without a descriptor, but also for a
// message with nothing set, so callers must accept empty input.
std::vector<std::uint8_t> SampleEncoding(const MessageType& type, unsigned seed) {
  const pb::Descriptor* d = Pool::Get().Message(type.full_name);
  if (d == nullptr) return {};
  std::unique_ptr<pb::Message> msg(Pool::Get().Factory().GetPrototype(d)->New());
  Filler(seed).Fill(type, *msg, 0);
  return ToBytes(Serialize(*msg));
}

// For each seed, sends libprotobuf's bytes through our engine and requires identical bytes back,
// then reads ours with libprotobuf and compares the values, and finally decodes ours again with
// our own engine. The byte comparison relies on Filler setting the fields that our engine always
// writes.
void CheckAgainstLibprotobuf(const MessageType& type, int samples) {
  SCOPED_TRACE(std::string(type.full_name));
  const pb::Descriptor* d = Pool::Get().Message(type.full_name);
  ASSERT_NE(d, nullptr);
  const pb::Message* prototype = Pool::Get().Factory().GetPrototype(d);
  for (int seed = 0; seed < samples; ++seed) {
    SCOPED_TRACE("sample " + std::to_string(seed));
    std::unique_ptr<pb::Message> theirs(prototype->New());
    Filler(static_cast<unsigned>(seed)).Fill(type, *theirs, 0);
    const std::string their_bytes = Serialize(*theirs);

    // libprotobuf's bytes decode in our engine and encode back to the same bytes.
    Instance ours(type);
    Error err = type.unmarshal(ours.m, ToBytes(their_bytes));
    ASSERT_FALSE(err) << err.Text() << " decoding " << HexOf(ToBytes(their_bytes));
    auto our_bytes = type.marshal(ours.m);
    ASSERT_TRUE(our_bytes.ok());
    EXPECT_EQ(HexOf(*our_bytes), HexOf(ToBytes(their_bytes)));
    // The size function is a separate computation and must agree with what marshal really
    // produced.
    EXPECT_EQ(type.size(ours.m), our_bytes->size());

    // Our bytes decode in libprotobuf to the same values.
    std::unique_ptr<pb::Message> back(prototype->New());
    ASSERT_TRUE(back->ParseFromArray(our_bytes->data(), static_cast<int>(our_bytes->size())));
    std::string diff;
    pb::util::MessageDifferencer differ;
    differ.ReportDifferencesToString(&diff);
    EXPECT_TRUE(differ.Compare(*theirs, *back)) << diff;

    // Decoding into a fresh message again gives an equal message.
    Instance again(type);
    ASSERT_FALSE(type.unmarshal(again.m, *our_bytes));
    Error diff_err = type.verbose_equal(again.m, ours.m);
    if (diff_err) {
      // Only NaN floats may compare unequal to themselves; the filler makes none.
      ADD_FAILURE() << diff_err.Text();
    }
  }
}

// Whether `cut`, a field cut off by the end of the input, ends within the varint of a number or
// enumeration field of the type's own (outside a choice), after its whole key.
bool CutInNumber(const MessageType& type, std::span<const std::uint8_t> cut) {
  // The low three bits of a key are the wire type, the rest is the field number. For a uint32
  // field 1, the cut 08 96 gives true: key 08 is whole and 96 announces more. The cut 08 alone
  // gives false, as nothing follows the key.
  Reader r(cut);
  std::uint64_t key = 0;
  if (r.ReadVarint(key) != Status::kOk || (key & 7U) != kVarint || r.AtEnd()) return false;
  for (const FieldInfo& f : type.fields()) {
    if (f.number != (key >> 3) || !f.oneof.empty()) continue;
    return f.kind == FieldKind::kUint32 || f.kind == FieldKind::kInt32 ||
           f.kind == FieldKind::kUint64 || f.kind == FieldKind::kInt64 ||
           f.kind == FieldKind::kEnum;
  }
  return false;
}

// Decodes each proper prefix of a valid encoding. One that ends between top-level fields must
// succeed; the others must fail with the unexpected-EOF error and leave a well-defined message.
// For 08 01 12 01 61 the boundaries are 0, 2 and 5, so lengths 0 and 2 succeed while 1, 3 and 4
// fail.
void CheckTruncations(const MessageType& type, std::span<const std::uint8_t> encoding) {
  SCOPED_TRACE(std::string(type.full_name));
  static const Error kNone;
  // SkipField needs a package's errors to report with. The walk over a valid encoding expects
  // none, so one error serves for both.
  const Package any{
      .invalid_length = &ErrUnexpectedEOF(), .int_overflow = &ErrUnexpectedEOF(), .file = {}};
  std::vector<std::size_t> boundaries{0};
  Reader r(encoding);
  while (!r.AtEnd()) {
    // Taken before the key is read, because SkipField is given the start of the whole field.
    const std::uint8_t* field = r.Position();
    std::uint64_t key = 0;
    ASSERT_EQ(r.ReadVarint(key), Status::kOk);
    ASSERT_FALSE(r.SkipField(field, key, any));
    boundaries.push_back(static_cast<std::size_t>(r.Position() - encoding.data()));
  }
  std::size_t last_boundary = 0;
  for (std::size_t n = 0; n < encoding.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes of " + HexOf(encoding));
    Instance m(type);
    Error err = type.unmarshal(m.m, encoding.first(n));
    if (std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end()) {
      EXPECT_FALSE(err) << err.Text();
      last_boundary = n;
      continue;
    }
    EXPECT_EQ(err, ErrUnexpectedEOF()) << err.Text();
    // The state after the failure: what the complete fields before it set, nothing of the cut one;
    // but a number or enumeration cut within its varint holds the groups read up to there, which
    // is what the prefix decodes to with its last byte made the varint's last.
    Instance before(type);
    if (CutInNumber(type, encoding.subspan(last_boundary, n - last_boundary))) {
      // For a uint32 field cut to 08 96, clearing the top bit of the last byte gives 08 16, a
      // complete field of value 22, which is what the cut varint has accumulated. CutInNumber
      // guarantees a byte after the key, so back() is not the key.
      std::vector<std::uint8_t> ended(encoding.begin(), encoding.begin() + static_cast<long>(n));
      ended.back() &= 0x7FU;
      ASSERT_FALSE(type.unmarshal(before.m, ended));
    } else {
      ASSERT_FALSE(type.unmarshal(before.m, encoding.first(last_boundary)));
    }
    Error diff = type.verbose_equal(m.m, before.m);
    EXPECT_FALSE(diff) << diff.Text();
    // A message left behind by a failed decode must still be encodable.
    auto bytes = type.marshal(m.m);
    EXPECT_TRUE(bytes.ok());
  }
}

// Damages valid encodings with one to four random changes and checks that whatever our engine
// makes of them has a stable encoding. The generator's fixed seed repeats the same changes on each
// run.
void CheckMutations(const MessageType& type, int samples) {
  SCOPED_TRACE(std::string(type.full_name));
  std::mt19937_64 rng(42);
  for (int i = 0; i < samples; ++i) {
    std::vector<std::uint8_t> input = SampleEncoding(type, 5000 + static_cast<unsigned>(i));
    const std::size_t changes = 1 + rng() % 4;
    for (std::size_t c = 0; c < changes; ++c) {
      // An empty input, possible from the start or after a cut, takes position 0 and avoids a
      // remainder by zero; only the insertion then changes it.
      const std::size_t at = input.empty() ? 0 : rng() % input.size();
      switch (rng() % 3) {
        case 0:
          if (!input.empty())
            input[at] = static_cast<std::uint8_t>(input[at] ^ (1U << (rng() % 8)));
          break;
        case 1:
          // Keeps the first `at` bytes; `at` is below the size, so a non-empty input loses at
          // least one.
          input.resize(at);
          break;
        default:
          input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                       static_cast<std::uint8_t>(rng()));
          break;
      }
    }
    SCOPED_TRACE("input " + HexOf(input));
    // The decoding result is ignored, since damaged input may rightly be refused; the message it
    // leaves is what gets tested.
    Instance m(type);
    (void)type.unmarshal(m.m, input);
    auto first = type.marshal(m.m);
    ASSERT_TRUE(first.ok());
    // The comparison is with the first encoding and not the input, which may have been cut off or
    // written in another form. One decode and encode of our own output must reproduce it exactly.
    Instance again(type);
    Error err = type.unmarshal(again.m, *first);
    ASSERT_FALSE(err) << err.Text();
    auto second = type.marshal(again.m);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(HexOf(*second), HexOf(*first));
  }
}

// Runs the checks for the types whose full name starts with `prefix`. A failed ASSERT ends only
// the check it stands in, so the remaining checks and types still run. Truncation and mutation use
// seeds from 1000 and 5000 up, apart from the comparison's, which start at 0.
void CheckPackage(std::string_view prefix, const PackageOptions& options) {
  CheckRegisteredFilesLoad();
  CheckFilesFullyRegistered(prefix, options.not_yet_built);
  const int samples = options.samples;
  int checked = 0;
  for (const MessageType* type : RegisteredTypes()) {
    if (type->full_name.substr(0, prefix.size()) != prefix) continue;
    ++checked;
    CheckDescriptorResolves(*type);
    CheckTableMatchesDescriptor(*type);
    CheckAgainstLibprotobuf(*type, samples);
    CheckMutations(*type, samples * 4);
    for (unsigned seed = 0; seed < 5; ++seed) {
      CheckTruncations(*type, SampleEncoding(*type, 1000 + seed));
    }
  }
  // Without this a mistyped prefix would match no type and pass.
  EXPECT_GT(checked, 0) << "no registered message type starts with " << prefix;
}

namespace {

// Lists a message before its nested ones, depth first: A holding B and C, with D inside B, gives
// A, B, D, C. Map entries are generated by protobuf and have no registered type to match.
void AppendInSchemaOrder(const pb::Descriptor* d, std::vector<std::string>& names) {
  if (d->options().map_entry()) return;
  names.push_back(d->full_name());
  for (int i = 0; i < d->nested_type_count(); ++i) AppendInSchemaOrder(d->nested_type(i), names);
}

}  // namespace

// Requires the types to be registered in the order of the registered files and, within a file, of
// its declarations. Unlike CheckFilesFullyRegistered it has no list of exceptions, so a missing
// type fails too.
void CheckRegisteredInSchemaOrder(std::string_view prefix) {
  std::vector<std::string> registered;
  for (const MessageType* type : RegisteredTypes()) {
    if (type->full_name.starts_with(prefix)) registered.emplace_back(type->full_name);
  }
  std::vector<std::string> declared;
  for (std::string_view file : RegisteredFiles()) {
    const pb::FileDescriptor* f = Pool::Get().Load(std::string(file));
    ASSERT_NE(f, nullptr) << file;
    if (f->package() + "." != prefix) continue;
    for (int i = 0; i < f->message_type_count(); ++i) {
      AppendInSchemaOrder(f->message_type(i), declared);
    }
  }
  // Two empty lists would compare equal, so a prefix that matches no package has to fail here.
  EXPECT_FALSE(declared.empty()) << "no registered file of the package " << prefix;
  EXPECT_EQ(registered, declared);
}

}  // namespace trevalon::api::wire::conformance
