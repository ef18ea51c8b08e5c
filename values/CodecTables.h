// File: CodecTables.h
// The constant tables of the Base64 and hex codecs (values/TeskCodecs.cpp).
#ifndef TESK_VALUES_CODECTABLES_H
#define TESK_VALUES_CODECTABLES_H

// The 64 Base64 digits in value order.
extern const char basis_64[65];
// The value 0 to 63 of each Base64 digit, 64 for every other byte.
extern const unsigned char pr2six[256];
// "0123456789ABCDEF".
extern const char s_NumToHexTable[17];
// The value of each hex digit of either case, 0 for every other 7-bit character.
extern const unsigned char s_HexToNumTable[128];

#endif
