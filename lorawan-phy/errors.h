// The codec's named errors. Each is one value made once and compared by identity, so a caller can
// tell which check refused a frame; their texts are plain (no source field).
#pragma once

#include "utils/errors/error.h"

namespace trevalon::phy {

// Decoding.
// "lorawan: at least 5 bytes needed to decode PHYPayload"
const Error& ErrPHYPayloadTooShort();
// "lorawan: at least 7 bytes needed to decode FHDR"
const Error& ErrFHDRTooShort();
// "lorawan: FOptsLen exceeds the bytes of the frame"
const Error& ErrFOptsTooShort();
// "lorawan: not enough bytes to decode MAC command"
const Error& ErrMACCommandTooShort();
// "lorawan: 18 bytes needed to decode JoinRequestPayload"
const Error& ErrJoinRequestLength();
// "lorawan: 12 or 28 bytes needed to decode JoinAcceptPayload"
const Error& ErrJoinAcceptLength();

// Encoding: a value that does not fit its air field.
// "lorawan: MACPayload should not be nil"
const Error& ErrNoPayload();
// "lorawan: MType must be at most 7"
const Error& ErrMTypeRange();
// "lorawan: Major must be at most 3"
const Error& ErrMajorRange();
// "lorawan: payload kind does not match MType"
const Error& ErrPayloadKind();
// "lorawan: FOpts must be at most 15 bytes"
const Error& ErrFOptsTooLong();
// "lorawan: FPort must be set when FRMPayload is not empty"
const Error& ErrFRMPayloadWithoutFPort();
// "lorawan: MAC command payload does not match its size"
const Error& ErrMACCommandSize();
// "lorawan: MAC command of unknown size must be the last"
const Error& ErrMACCommandNotLast();
// "lorawan: Rx1DROffset must be at most 7"
const Error& ErrRx1DROffsetRange();
// "lorawan: Rx2DR must be at most 15"
const Error& ErrRx2DRRange();
// "lorawan: CFList must hold 5 frequencies"
const Error& ErrCFListLength();
// "lorawan: CFList frequency must be a multiple of 100 Hz below 1677721600 Hz"
const Error& ErrCFListFrequency();

// MIC and ciphering.
// "lorawan: no MIC can be computed for a raw payload"
const Error& ErrMICOfRawPayload();
// "lorawan: MIC must be exactly 4 bytes"
const Error& ErrMICLength();
// "lorawan: frame too long for its MIC"
const Error& ErrFrameTooLongForMIC();
// "lorawan: FRMPayload ciphering needs a MACPayload"
const Error& ErrCipherNeedsMACPayload();
// "lorawan: FRMPayload too long to cipher"
const Error& ErrFRMPayloadTooLong();
// "lorawan: deciphering needs an enciphered join-accept"
const Error& ErrJoinAcceptNotEnciphered();
// "lorawan: enciphering needs a join-accept in clear"
const Error& ErrJoinAcceptNotClear();
// "lorawan: an enciphered join-accept holds 16 or 32 bytes with its MIC"
const Error& ErrEncipheredJoinAcceptLength();
// "lorawan: AES operation failed"
const Error& ErrCrypto();

}  // namespace trevalon::phy
