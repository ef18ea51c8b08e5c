/*
 * File: TeskCodecs.h
 * Base64 (the standard alphabet "A"-"Z", "a"-"z", "0"-"9", "+", "/", with "="
 * as fill, no line breaks) and upper-case hex, between bytes and text. The
 * caller provides every output buffer; size it with the _len functions.
 * Negative lengths are taken as 0. Usable from C.
 */
#ifndef TESK_CODECS_H
#define TESK_CODECS_H

#include "TeskGDefine.h"

TESK_BEGIN_C

/* Room needed to Base64-encode iLength bytes: (iLength + 2) / 3 * 4 + 1, the
 * text length plus its terminating zero; -1 when that exceeds the range of
 * int. */
TESK_API int kel_base64_encode_len(int iLength);

/* Writes the Base64 text of the iLength bytes at pBytes and a terminating zero
 * into pcOut (kel_base64_encode_len(iLength) bytes). Returns the number of
 * characters written, the zero included. */
TESK_API int kel_base64_encode_binary(char* pcOut, const unsigned char* pBytes, int iLength);

/* The same as kel_base64_encode_binary. */
TESK_API int kel_base64_encode(char* pcOut, const char* pcBytes, int iLength);

/* Upper bound of the decoded length of pcText plus one: with n the number of
 * leading Base64 digits, ((n + 3) / 4) * 3 + 1. A null text gives 1. */
TESK_API int kel_base64_decode_len(const char* pcText);

/* Decodes the leading Base64 digits of pcText into pOut (room:
 * kel_base64_decode_len(pcText) - 1 bytes); decoding stops at the first
 * character that is no Base64 digit ("=", white space, the terminating zero,
 * ...) and ignores everything after it. Returns the exact number of bytes. */
TESK_API int kel_base64_decode_binary(unsigned char* pOut, const char* pcText);

/* As kel_base64_decode_binary, then a zero byte after the data (room:
 * kel_base64_decode_len(pcText) bytes). Returns the number of bytes, the zero
 * not counted. */
TESK_API int kel_base64_decode(char* pcOut, const char* pcText);

/* Writes two upper-case hex digits per byte, high half first, into pcOut
 * (2 * iLength bytes); no terminating zero. Returns 0. */
TESK_API int Hex_Encode(char* pcOut, const unsigned char* pBytes, int iLength);

/* Writes one byte per pair of digits of pcText (first digit the high half)
 * into pOut (room: strlen(pcText) / 2 bytes). Both cases are accepted; any
 * other character counts as the digit 0; a last unpaired digit is ignored.
 * Returns the number of bytes written. */
TESK_API int Hex_Decode(unsigned char* pOut, const char* pcText);

TESK_END_C

#endif
