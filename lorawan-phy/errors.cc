/*
 * Holds the text of each error code and turns the table into the Error objects that callers
 * compare with. The table is indexed by the code's number, so its order must match the enum, which
 * a static_assert checks at compile time. Err() builds the errors on its first call and from then
 * on hands out references to the same objects.
 */
#include "lorawan-phy/errors.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace trevalon::phy {

namespace {

// The code is stored beside its text only so that InCodeOrder() can check the position; Err()
// doesn't read it.
struct Entry {
  ErrorCode code;
  std::string_view text;
};

// In the order of the codes.
constexpr Entry kTexts[] = {
    {ErrorCode::kPHYPayloadTooShort, "lorawan: at least 5 bytes needed to decode PHYPayload"},
    {ErrorCode::kFHDRTooShort, "lorawan: at least 7 bytes needed to decode FHDR"},
    {ErrorCode::kFOptsTooShort, "lorawan: FOptsLen exceeds the bytes of the frame"},
    {ErrorCode::kMACCommandTooShort, "lorawan: not enough bytes to decode MAC command"},
    {ErrorCode::kJoinRequestLength, "lorawan: 18 bytes needed to decode JoinRequestPayload"},
    {ErrorCode::kJoinAcceptLength, "lorawan: 12 or 28 bytes needed to decode JoinAcceptPayload"},
    {ErrorCode::kNoPayload, "lorawan: MACPayload should not be nil"},
    {ErrorCode::kMTypeRange, "lorawan: MType must be at most 7"},
    {ErrorCode::kMajorRange, "lorawan: Major must be at most 3"},
    {ErrorCode::kPayloadKind, "lorawan: payload kind does not match MType"},
    {ErrorCode::kFOptsTooLong, "lorawan: FOpts must be at most 15 bytes"},
    {ErrorCode::kFRMPayloadWithoutFPort, "lorawan: FPort must be set when FRMPayload is not empty"},
    {ErrorCode::kMACCommandSize, "lorawan: MAC command payload does not match its size"},
    {ErrorCode::kMACCommandNotLast, "lorawan: MAC command of unknown size must be the last"},
    {ErrorCode::kRx1DROffsetRange, "lorawan: Rx1DROffset must be at most 7"},
    {ErrorCode::kRx2DRRange, "lorawan: Rx2DR must be at most 15"},
    {ErrorCode::kCFListLength, "lorawan: CFList must hold 5 frequencies"},
    {ErrorCode::kCFListFrequency,
     "lorawan: CFList frequency must be a multiple of 100 Hz below 1677721600 Hz"},
    {ErrorCode::kMICOfRawPayload, "lorawan: no MIC can be computed for a raw payload"},
    {ErrorCode::kMICLength, "lorawan: MIC must be exactly 4 bytes"},
    {ErrorCode::kFrameTooLongForMIC, "lorawan: frame too long for its MIC"},
    {ErrorCode::kCipherNeedsMACPayload, "lorawan: FRMPayload ciphering needs a MACPayload"},
    {ErrorCode::kFRMPayloadTooLong, "lorawan: FRMPayload too long to cipher"},
    {ErrorCode::kJoinAcceptNotEnciphered, "lorawan: deciphering needs an enciphered join-accept"},
    {ErrorCode::kJoinAcceptNotClear, "lorawan: enciphering needs a join-accept in clear"},
    {ErrorCode::kEncipheredJoinAcceptLength,
     "lorawan: an enciphered join-accept holds 16 or 32 bytes with its MIC"},
    {ErrorCode::kCrypto, "lorawan: AES operation failed"},
};

// Sizes the array of errors too, so table and array can't differ in length.
constexpr std::size_t kCodes = std::size(kTexts);

// Each entry must stand at the index equal to its code: kFOptsTooShort is 2 and so must be the
// third entry.
constexpr bool InCodeOrder() {
  for (std::size_t i = 0; i < kCodes; ++i) {
    if (static_cast<std::size_t>(kTexts[i].code) != i) return false;
  }
  // Catches texts missing at the end, which the loop can't see. It takes kCrypto as the last code,
  // so new codes go before it.
  return static_cast<std::size_t>(ErrorCode::kCrypto) + 1 == kCodes;
}
static_assert(InCodeOrder(), "one text per error code, in the order of the codes");

}  // namespace

// The code is used as an index without a range check, so it must be one of the enumerators.
const Error& Err(ErrorCode code) {
  // The errors have to be kept, not made per call: comparison is by identity, so a fresh error
  // with the same text would not equal its code. Initialisation of a local static is also safe
  // when several threads make the first call.
  static const std::array<Error, kCodes> kErrors = [] {
    std::array<Error, kCodes> errors;
    for (std::size_t i = 0; i < kCodes; ++i) errors[i] = Error::Plain(std::string(kTexts[i].text));
    return errors;
  }();
  return kErrors[static_cast<std::size_t>(code)];
}

}  // namespace trevalon::phy
