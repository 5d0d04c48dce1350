// Reads arbitrary text as one of the records that come from outside as JSON: the input's first byte
// chooses the record (its place in kTypes, modulo their number), the rest is the text. Reading
// must stay within the input (the sanitizers watch); the whole text and the same text handed out
// in small pieces must read alike; and a record that reads without error writes a text that reads
// back to a record writing the same text. The seeds in corpus/json_records/ begin with the place
// of the record they were written for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "account-lib/bodies.h"
#include "account-lib/records.h"
#include "account-lib/util/http_error.h"
#include "app-sdk/device.h"
#include "core/event_data.h"
#include "core/json_fields.h"
#include "core/messages.h"

namespace json = trevalon::core::json;
using trevalon::Error;
using trevalon::Result;

namespace {

// The text in pieces of a few bytes, as an answer arrives.
class Pieces final : public json::Source {
 public:
  Pieces(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
  Result<std::string_view> Read() override {
    std::string_view next = text_.substr(at_, piece_);
    at_ += next.size();
    return next;
  }

 private:
  std::string_view text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The one writer's refusal of a time that RFC 3339 cannot write; a text may hold such a time (a
// zone offset carries it past year 9999 in UTC), and then the record has no JSON form.
bool Unwritable(const Error& err) {
  return err.Text() == "JSONTime: year outside of range [0,9999]";
}

// The text that a read record writes, and that the text reads back to a record writing it again.
template <class T, class Read, class Write>
void CheckRoundTrip(const T& record, Read read, Write write) {
  auto first = write(record);
  if (!first.ok()) {
    if (Unwritable(first.error())) return;
    std::abort();
  }
  T back{};
  if (read(*first, back)) std::abort();
  auto second = write(back);
  if (!second.ok() || *second != *first) std::abort();
}

// A record read from the whole text, as the MQTT client and the device manager read, and from the
// text in pieces, as the account client reads an answer.
template <class T>
void CheckRecord(std::string_view text, std::size_t piece) {
  auto read = [](std::string_view t, T& out) { return json::Unmarshal(t, out); };
  auto write = [](const T& r) { return json::Marshal(r); };
  T whole{};
  const Error err = read(text, whole);
  Pieces source(text, piece);
  json::JSONReader in(source);
  T pieces{};
  const Error pieces_err = json::ReadValue(in, pieces, json::Target{"", "", "value"});
  if (err.Text() != pieces_err.Text()) std::abort();
  if (err) return;
  auto a = write(whole);
  auto b = write(pieces);
  if (a.ok() != b.ok() || (a.ok() && *a != *b)) std::abort();
  CheckRoundTrip(whole, read, write);
}

// The device records, read from the whole text only.
template <class T>
void CheckDevice(std::string_view text, std::size_t /*piece*/) {
  auto read = [](std::string_view t, T& out) { return trevalon::sdk::UnmarshalJSON(t, out); };
  auto write = [](const T& r) { return trevalon::sdk::MarshalJSON(r); };
  T record{};
  if (read(text, record)) return;
  CheckRoundTrip(record, read, write);
}

// The account server's list of applications, element by element as the stream reads it: an
// element that fails is passed over and the next one read.
void CheckApplicationStream(std::string_view text, std::size_t piece) {
  using trevalon::account::Application;
  Pieces source(text, piece);
  json::JSONReader in(source, json::JSONReader::Check::kElements);
  auto kind = in.Peek();
  if (!kind.ok() || *kind != json::JSONReader::Kind::kArray || in.BeginArray()) return;
  for (;;) {
    auto more = in.NextElement();
    if (!more.ok() || !*more) return;
    const std::size_t depth = in.Depth();
    Application element;
    if (json::ReadValue(in, element, {Application::kRecord, "", Application::kRecord})) {
      if (in.SkipTo(depth)) return;
      continue;
    }
    CheckRoundTrip(
        element,
        [](std::string_view t, Application& out) { return json::Unmarshal(t, out); },
        [](const Application& r) { return json::Marshal(r); });
  }
}

using Check = void (*)(std::string_view text, std::size_t piece);

constexpr Check kTypes[] = {
    &CheckRecord<trevalon::core::UplinkMessage>,
    &CheckRecord<trevalon::core::DownlinkMessage>,
    &CheckRecord<trevalon::core::Activation>,
    &CheckRecord<trevalon::core::ErrorEventData>,
    &CheckRecord<trevalon::core::ActivationEventData>,
    &CheckRecord<trevalon::core::DownlinkEventData>,
    &CheckDevice<trevalon::sdk::SparseDevice>,
    &CheckDevice<trevalon::sdk::Device>,
    &CheckRecord<trevalon::account::Application>,
    &CheckRecord<std::vector<trevalon::account::Application>>,
    &CheckApplicationStream,
    &CheckRecord<trevalon::account::Gateway>,
    &CheckRecord<std::vector<trevalon::account::Gateway>>,
    &CheckRecord<trevalon::account::Component>,
    &CheckRecord<std::vector<trevalon::account::Component>>,
    &CheckRecord<std::map<std::string, trevalon::account::FrequencyPlan>>,
    &CheckRecord<trevalon::account::Profile>,
    &CheckRecord<trevalon::account::internal::GenEUIRes>,
    &CheckRecord<trevalon::account::internal::ComponentTokenRes>,
    &CheckRecord<trevalon::account::util::HTTPError>,
    &CheckRecord<trevalon::core::AccessKey>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kCount = sizeof(kTypes) / sizeof(kTypes[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Pieces of 1 to 7 bytes: every token is cut somewhere.
  kTypes[data[0] % kCount](text, 1 + size % 7);
  return 0;
}
