/*
 * Makes random identifiers, radio metadata and fixed-size keys and addresses, all from one
 * underlying random source. Each method reduces to Intn or FillBytes on that source, so a seeded
 * source gives a repeatable series as long as the calls come in the same order. The methods take
 * no lock themselves: New supplies a pseudorandom source that locks each operation, which is what
 * lets threads share the global generator. String draws from that generator, which is made on
 * first use if Init has not run.
 */
#include "shared-utils/randomvalues/randomvalues.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/init.h"
#include "shared-utils/pseudorandom/pseudorandom.h"
#include "utils/startup/startup.h"

namespace trevalon::randomvalues {

namespace {

// Freq draws its index with Intn(18), so the bound there must change with the number of entries
// here.
constexpr float kFreqs[] = {868.1f,
                            868.3f,
                            868.5f,
                            868.8f,
                            867.1f,
                            867.3f,
                            867.5f,
                            867.7f,
                            867.9f,
                            903.9f,
                            904.1f,
                            904.3f,
                            904.5f,
                            904.7f,
                            904.9f,
                            905.1f,
                            905.3f,
                            904.6f};

std::atomic<VKLRandom*> global{nullptr};

VKLRandom& Global() {
  VKLRandom* generator = global.load(std::memory_order_acquire);
  // A call may come before start-up; Init then stores the generator and the second load picks it
  // up.
  if (generator == nullptr) {
    Init();
    generator = global.load(std::memory_order_acquire);
  }
  return *generator;
}

bool IsSeparator(char c) { return c == '-' || c == '_'; }

template <class T>
T Filled(VKLRandom& source) {
  // Left uninitialised, as FillBytes overwrites all kLength bytes.
  T value;
  source.FillBytes(std::span<std::uint8_t>(value.data(), T::kLength));
  return value;
}

}  // namespace

VKLRandom::VKLRandom(std::unique_ptr<trevalon::random::Interface> source)
    : source_(std::move(source)) {}

std::vector<std::uint8_t> VKLRandom::Bytes(std::size_t n) { return source_->Bytes(n); }
void VKLRandom::FillBytes(std::span<std::uint8_t> buffer) { source_->FillBytes(buffer); }
std::int64_t VKLRandom::Intn(std::int64_t n) { return source_->Intn(n); }
std::string VKLRandom::String(std::size_t n) { return source_->String(n); }

std::string VKLRandom::ID() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz1234567890";
  static constexpr char kSeparators[] = "-_";
  // Gives lengths from 2 to 36.
  const auto length = static_cast<std::size_t>(Intn(35) + 2);
  std::string id(length, ' ');
  // The bound 36 is the alphabet's 26 letters and 10 digits, and so leaves out the literal's
  // closing null.
  for (auto& c : id) c = kAlphabet[Intn(36)];
  // Separators go only between two non-separators, never at either end.
  for (std::size_t i = 0; i < length / 8; ++i) {
    // p runs from 0 to length - 3, so p + 1 is never the first or last character. Lengths below 8
    // make no rounds at all, which also keeps Intn from being called with 0 for length 2. The
    // longest identifier, 36, gets at most 4 separators.
    const auto p = static_cast<std::size_t>(Intn(static_cast<std::int64_t>(length) - 2));
    if (!IsSeparator(id[p]) && !IsSeparator(id[p + 2])) id[p + 1] = kSeparators[Intn(2)];
  }
  return id;
}

std::string VKLRandom::AppID() { return ID(); }
std::string VKLRandom::DevID() { return ID(); }
bool VKLRandom::Bool() { return Intn(2) == 0; }

// The exponential spreads an even draw from -1 down to -117, with values near zero the most
// frequent: the middle draw, k = 1073741823, gives -13.7, which the cast cuts to -13.
std::int32_t VKLRandom::RSSI() {
  const auto k = static_cast<double>(Intn(2147483647));
  return static_cast<std::int32_t>(-1.6 * std::exp(2e-9 * k));
}

float VKLRandom::Freq() { return kFreqs[Intn(18)]; }

std::string VKLRandom::Datr() {
  // Draws 0 to 5 give SF12 down to SF7 at BW125, and 6 gives the one BW250 rate.
  const std::int64_t k = Intn(7);
  if (k == 6) return "SF7BW250";
  return "SF" + std::to_string(12 - k) + "BW125";
}

// Gives 4/5 to 4/8.
std::string VKLRandom::Codr() { return "4/" + std::to_string(Intn(4) + 5); }

// Falls from about 5.4 to -1.9 as k grows. Floor rounds to one decimal downwards, so the lowest
// value, -1.83, becomes -1.9.
float VKLRandom::LSNR() {
  const auto k = static_cast<double>(Intn(2147483647));
  return static_cast<float>(std::floor(10 * (5.5 - 0.1 * std::exp(2e-9 * k))) / 10);
}

core::DevNonce VKLRandom::DevNonce() { return Filled<core::DevNonce>(*this); }
core::AppNonce VKLRandom::AppNonce() { return Filled<core::AppNonce>(*this); }
core::NetID VKLRandom::NetID() { return Filled<core::NetID>(*this); }
core::DevAddr VKLRandom::DevAddr() { return Filled<core::DevAddr>(*this); }
core::EUI64 VKLRandom::EUI64() { return Filled<core::EUI64>(*this); }
// Both EUI kinds are drawn as a plain EUI64 and then converted.
core::DevEUI VKLRandom::DevEUI() { return core::DevEUI(EUI64()); }
core::AppEUI VKLRandom::AppEUI() { return core::AppEUI(EUI64()); }

std::unique_ptr<VKLRandom> New() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The clock's own tick differs between platforms, so the count is converted to nanoseconds
  // before it becomes the seed.
  const auto seed = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return std::make_unique<VKLRandom>(pseudorandom::New(static_cast<std::int64_t>(seed)));
}

std::string String(std::size_t n) { return Global().String(n); }

void Init() {
  static Startup startup;
  startup.Run("shared-utils/randomvalues", [] {
    // The packages that this one draws on are started before the generator is made and published.
    pseudorandom::Init();
    trevalon::random::Init();
    core::Init();
    // The generator lives until the process ends: any thread may draw from it at any time.
    global.store(New().release(), std::memory_order_release);
  });
}

}  // namespace trevalon::randomvalues
