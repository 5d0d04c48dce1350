// The codec's named errors. Each is one value made once and compared by identity, so a caller can
// tell which check refused a frame; their texts are plain (no source field).
#pragma once

#include "utils/errors/error.h"

namespace trevalon::phy {

// Decoding.
const Error& ErrPHYPayloadTooShort();  // "lorawan: at least 5 bytes needed to decode PHYPayload"
const Error& ErrFHDRTooShort();        // "lorawan: at least 7 bytes needed to decode FHDR"
const Error& ErrFOptsTooShort();       // "lorawan: FOptsLen exceeds the bytes of the frame"
const Error& ErrMACCommandTooShort();  // "lorawan: not enough bytes to decode MAC command"
const Error& ErrJoinRequestLength();   // "lorawan: 18 bytes needed to decode JoinRequestPayload"
const Error& ErrJoinAcceptLength();  // "lorawan: 12 or 28 bytes needed to decode JoinAcceptPayload"

// Encoding: a value that does not fit its air field.
const Error& ErrNoPayload();     // "lorawan: MACPayload should not be nil"
const Error& ErrMTypeRange();    // "lorawan: MType must be at most 7"
const Error& ErrMajorRange();    // "lorawan: Major must be at most 3"
const Error& ErrPayloadKind();   // "lorawan: payload kind does not match MType"
const Error& ErrFOptsTooLong();  // "lorawan: FOpts must be at most 15 bytes"
const Error&
ErrFRMPayloadWithoutFPort();          // "lorawan: FPort must be set when FRMPayload is not empty"
const Error& ErrMACCommandSize();     // "lorawan: MAC command payload does not match its size"
const Error& ErrMACCommandNotLast();  // "lorawan: MAC command of unknown size must be the last"
const Error& ErrRx1DROffsetRange();   // "lorawan: Rx1DROffset must be at most 7"
const Error& ErrRx2DRRange();         // "lorawan: Rx2DR must be at most 15"
const Error& ErrCFListLength();       // "lorawan: CFList must hold 5 frequencies"
// "lorawan: CFList frequency must be a multiple of 100 Hz below 1677721600 Hz"
const Error& ErrCFListFrequency();

// MIC and ciphering.
const Error& ErrMICOfRawPayload();        // "lorawan: no MIC can be computed for a raw payload"
const Error& ErrMICLength();              // "lorawan: MIC must be exactly 4 bytes"
const Error& ErrFrameTooLongForMIC();     // "lorawan: frame too long for its MIC"
const Error& ErrCipherNeedsMACPayload();  // "lorawan: FRMPayload ciphering needs a MACPayload"
const Error& ErrFRMPayloadTooLong();      // "lorawan: FRMPayload too long to cipher"
const Error&
ErrJoinAcceptNotEnciphered();          // "lorawan: deciphering needs an enciphered join-accept"
const Error& ErrJoinAcceptNotClear();  // "lorawan: enciphering needs a join-accept in clear"
// "lorawan: an enciphered join-accept holds 16 or 32 bytes with its MIC"
const Error& ErrEncipheredJoinAcceptLength();
const Error& ErrCrypto();  // "lorawan: AES operation failed"

}  // namespace trevalon::phy
