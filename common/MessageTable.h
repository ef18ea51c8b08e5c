// File: MessageTable.h
// The message text of every error code, shared by TeskMessage and the
// exception families (internal to common/).
#ifndef TESK_COMMON_MESSAGETABLE_H
#define TESK_COMMON_MESSAGETABLE_H

namespace tesk_messages {

// The text for codes the tables do not know.
extern const char* const kUnknown;

// The code's text, or null when the central table has no text of its own for
// the code (10, 11, 25, 28, 30, 31, 51, 53 and every value outside 0..54).
const char* knownText(int iCode);

}  // namespace tesk_messages

#endif
