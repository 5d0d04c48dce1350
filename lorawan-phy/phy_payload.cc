/*
 * Encodes and decodes a whole frame: header byte, payload, MIC. Encoding checks that the payload
 * suits the message type, then visits it twice, once to measure and once to write into a buffer of
 * the exact size. Decoding takes the type from the first byte, sets the MIC apart and gives the
 * bytes between to the decoder of that type; join accepts and proprietary frames stay raw. The MIC
 * is only carried here, neither computed nor compared.
 */
#include "lorawan-phy/phy_payload.h"

#include <utility>

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

namespace {

// The size of the bytes between the MAC header and the MIC, with the checks of Marshal.
struct PayloadSizer {
  // Matters to data frames only, where it sets the sizes of the FOpts commands.
  Direction direction;
  Result<std::size_t> operator()(std::monostate) const { return Err(ErrorCode::kNoPayload); }
  Result<std::size_t> operator()(const MACPayload& p) const {
    std::size_t size = 0;
    if (auto code = internal::MACPayloadSize(RefOf(p), direction, size)) return Err(*code);
    return size;
  }
  Result<std::size_t> operator()(const JoinRequestPayload&) const {
    return JoinRequestPayload::kSize;
  }
  Result<std::size_t> operator()(const JoinAcceptPayload& p) const {
    return internal::JoinAcceptSize(p);
  }
  Result<std::size_t> operator()(const RawPayload& p) const { return p.Bytes.size(); }
};

struct PayloadWriter {
  internal::Writer& w;
  // std::visit needs an overload for every alternative; Marshal has already failed on an empty
  // payload by then.
  void operator()(std::monostate) const {}
  void operator()(const MACPayload& p) const { internal::WriteMACPayload(RefOf(p), w); }
  void operator()(const JoinRequestPayload& p) const { internal::WriteJoinRequest(p, w); }
  void operator()(const JoinAcceptPayload& p) const { internal::WriteJoinAccept(p, w); }
  void operator()(const RawPayload& p) const { w.Bytes(p.Bytes); }
};

// Decodes `data` as a payload of type T into `slot`, reusing the one already there.
template <class T, class... Args>
Error DecodeInto(Payload& slot, std::span<const std::uint8_t> data, Args... args) {
  // Decoding in place lets FRMPayload reuse its storage when one frame object reads many frames.
  // It relies on each Unmarshal keeping the old value on failure.
  if (T* held = std::get_if<T>(&slot)) return held->Unmarshal(data, args...);
  // A payload of another kind is decoded aside and moved in only on success, so a failure does not
  // lose the one held.
  T fresh;
  TREVALON_RETURN_IF_ERROR(fresh.Unmarshal(data, args...));
  slot = std::move(fresh);
  return Error();
}

}  // namespace

Result<std::vector<std::uint8_t>> PHYPayload::Marshal() const {
  TREVALON_ASSIGN_OR_RETURN(auto header, MHDR.Marshal());
  TREVALON_RETURN_IF_ERROR(internal::CheckPayloadKind(*this));
  const Direction direction = DirectionOf(MHDR.MType);
  TREVALON_ASSIGN_OR_RETURN(auto size, std::visit(PayloadSizer{direction}, Payload));
  std::vector<std::uint8_t> out(1 + size + MIC.size());
  internal::Writer w(out);
  w.Byte(header);
  std::visit(PayloadWriter{w}, Payload);
  w.Bytes(MIC);
  return out;
}

Error PHYPayload::Unmarshal(std::span<const std::uint8_t> data) {
  if (data.size() < kMinSize) return Err(ErrorCode::kPHYPayloadTooShort);
  phy::MHDR header;
  header.Unmarshal(data[0]);
  // Leaves out the header byte and the MIC: of a 23-byte join request, the 18 bytes from index 1
  // on.
  const auto inner = data.subspan(1, data.size() - kMinSize);
  Error err;
  if (header.MType == MType::kJoinRequest) {
    err = DecodeInto<JoinRequestPayload>(Payload, inner);
  } else if (IsDataMType(header.MType)) {
    err = DecodeInto<MACPayload>(Payload, inner, DirectionOf(header.MType));
  } else if (RawPayload* raw = std::get_if<RawPayload>(&Payload)) {
    raw->Bytes.assign(inner.begin(), inner.end());
  } else {
    Payload = RawPayload{.Bytes = {inner.begin(), inner.end()}};
  }
  if (err) return err;
  // Header and MIC are stored only once the payload is decoded, so a failed decode cannot leave a
  // new header beside an old payload.
  MHDR = header;
  const auto mic = data.last(MIC.size());
  for (std::size_t i = 0; i < MIC.size(); ++i) MIC[i] = mic[i];
  return Error();
}

namespace internal {

Error CheckPayloadKind(const PHYPayload& p) {
  const MType m_type = p.MHDR.MType;
  // Raw bytes match none of the tests below and so fit any type, which lets an enciphered join
  // accept be written as it stands.
  bool fits = true;
  if (std::holds_alternative<std::monostate>(p.Payload)) return Err(ErrorCode::kNoPayload);
  if (std::holds_alternative<MACPayload>(p.Payload)) fits = IsDataMType(m_type);
  if (std::holds_alternative<JoinRequestPayload>(p.Payload)) fits = m_type == MType::kJoinRequest;
  if (std::holds_alternative<JoinAcceptPayload>(p.Payload)) fits = m_type == MType::kJoinAccept;
  return fits ? Error() : Err(ErrorCode::kPayloadKind);
}

}  // namespace internal

}  // namespace trevalon::phy
