// File: Compression.h
// Content codings on both sides of a request, with zlib: a request body sent
// with Content-Encoding gzip or deflate is decoded before the engine reads it
// (never beyond the body limit, so a small "bomb" is refused), and a reply is
// sent gzip-encoded when the client accepts gzip and the reply is large
// enough to gain from it.
#ifndef TESK_HOST_MAPPING_COMPRESSION_H
#define TESK_HOST_MAPPING_COMPRESSION_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "HttpMapping.h"

namespace teskhost {

enum class Coding { Gzip, Deflate };

// The codings of a Content-Encoding value, in the order they were applied
// ("identity" is no coding; "x-gzip" is gzip). false for any other coding:
// the request is answered 415.
bool parseContentEncoding(std::string_view value, std::vector<Coding>* codings);

// What decodeBody found.
enum class DecodeResult { Ok, TooLarge, Corrupt };

// Undoes the codings (the last applied first), replacing body. Decoding stops
// as soon as the text would grow beyond limit bytes: TooLarge. A "deflate"
// body is read as zlib data, or as raw deflate data when it has no zlib
// header (both are sent under that name).
DecodeResult decodeBody(std::string* body, const std::vector<Coding>& codings, std::size_t limit);

// True when an Accept-Encoding value lets a gzip reply through: gzip, x-gzip
// or "*" with a quality above 0, and gzip not refused by "gzip;q=0".
bool acceptsGzip(std::string_view acceptEncoding);

// Whether a reply of size bytes goes out compressed: compression on
// (minimum not 0), accepted by the client and the reply larger than minimum.
inline bool shouldCompress(std::size_t size, std::size_t minimum, bool bAccepted) {
  return minimum != 0 && bAccepted && size > minimum;
}

// The gzip form of the text in pieces; false when zlib fails.
bool gzipPieces(const TextPiece* pieces, std::size_t count, int level, std::string* out);

// The compression level replies are sent with: zlib's fastest. On SOAP
// replies it keeps most of the gain of the default level at a fraction of
// the time (bench/README.md).
inline constexpr int kReplyCompressionLevel = 1;

}  // namespace teskhost

#endif
