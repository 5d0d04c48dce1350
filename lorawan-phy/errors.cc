#include "lorawan-phy/errors.h"

namespace trevalon::phy {

const Error& ErrPHYPayloadTooShort() {
  static const Error kError = Error::Plain("lorawan: at least 5 bytes needed to decode PHYPayload");
  return kError;
}

const Error& ErrFHDRTooShort() {
  static const Error kError = Error::Plain("lorawan: at least 7 bytes needed to decode FHDR");
  return kError;
}

const Error& ErrFOptsTooShort() {
  static const Error kError = Error::Plain("lorawan: FOptsLen exceeds the bytes of the frame");
  return kError;
}

const Error& ErrMACCommandTooShort() {
  static const Error kError = Error::Plain("lorawan: not enough bytes to decode MAC command");
  return kError;
}

const Error& ErrJoinRequestLength() {
  static const Error kError = Error::Plain("lorawan: 18 bytes needed to decode JoinRequestPayload");
  return kError;
}

const Error& ErrJoinAcceptLength() {
  static const Error kError =
      Error::Plain("lorawan: 12 or 28 bytes needed to decode JoinAcceptPayload");
  return kError;
}

const Error& ErrNoPayload() {
  static const Error kError = Error::Plain("lorawan: MACPayload should not be nil");
  return kError;
}

const Error& ErrMTypeRange() {
  static const Error kError = Error::Plain("lorawan: MType must be at most 7");
  return kError;
}

const Error& ErrMajorRange() {
  static const Error kError = Error::Plain("lorawan: Major must be at most 3");
  return kError;
}

const Error& ErrPayloadKind() {
  static const Error kError = Error::Plain("lorawan: payload kind does not match MType");
  return kError;
}

const Error& ErrFOptsTooLong() {
  static const Error kError = Error::Plain("lorawan: FOpts must be at most 15 bytes");
  return kError;
}

const Error& ErrFRMPayloadWithoutFPort() {
  static const Error kError =
      Error::Plain("lorawan: FPort must be set when FRMPayload is not empty");
  return kError;
}

const Error& ErrMACCommandSize() {
  static const Error kError = Error::Plain("lorawan: MAC command payload does not match its size");
  return kError;
}

const Error& ErrMACCommandNotLast() {
  static const Error kError = Error::Plain("lorawan: MAC command of unknown size must be the last");
  return kError;
}

const Error& ErrRx1DROffsetRange() {
  static const Error kError = Error::Plain("lorawan: Rx1DROffset must be at most 7");
  return kError;
}

const Error& ErrRx2DRRange() {
  static const Error kError = Error::Plain("lorawan: Rx2DR must be at most 15");
  return kError;
}

const Error& ErrCFListLength() {
  static const Error kError = Error::Plain("lorawan: CFList must hold 5 frequencies");
  return kError;
}

const Error& ErrCFListFrequency() {
  static const Error kError =
      Error::Plain("lorawan: CFList frequency must be a multiple of 100 Hz below 1677721600 Hz");
  return kError;
}

const Error& ErrMICOfRawPayload() {
  static const Error kError = Error::Plain("lorawan: no MIC can be computed for a raw payload");
  return kError;
}

const Error& ErrMICLength() {
  static const Error kError = Error::Plain("lorawan: MIC must be exactly 4 bytes");
  return kError;
}

const Error& ErrFrameTooLongForMIC() {
  static const Error kError = Error::Plain("lorawan: frame too long for its MIC");
  return kError;
}

const Error& ErrCipherNeedsMACPayload() {
  static const Error kError = Error::Plain("lorawan: FRMPayload ciphering needs a MACPayload");
  return kError;
}

const Error& ErrFRMPayloadTooLong() {
  static const Error kError = Error::Plain("lorawan: FRMPayload too long to cipher");
  return kError;
}

const Error& ErrJoinAcceptNotEnciphered() {
  static const Error kError = Error::Plain("lorawan: deciphering needs an enciphered join-accept");
  return kError;
}

const Error& ErrJoinAcceptNotClear() {
  static const Error kError = Error::Plain("lorawan: enciphering needs a join-accept in clear");
  return kError;
}

const Error& ErrEncipheredJoinAcceptLength() {
  static const Error kError =
      Error::Plain("lorawan: an enciphered join-accept holds 16 or 32 bytes with its MIC");
  return kError;
}

const Error& ErrCrypto() {
  static const Error kError = Error::Plain("lorawan: AES operation failed");
  return kError;
}

}  // namespace trevalon::phy
