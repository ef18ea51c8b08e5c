// File: Compression.cpp
#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace teskhost {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and must not outlive it; a text of blanks alone
// comes back empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds just A to Z, so the locale has no influence; other bytes must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The quality of one Accept-Encoding element ("gzip;q=0.5"): 1 when none is
// given, 0 for an unreadable one.
double quality(std::string_view params) {
  std::size_t pos = 0;
  // Each round finds a ';' and cuts out the parameter behind it. For ";level=1;q=0.5" the first
  // round passes over "level=1" and the second returns 0.5.
  while ((pos = params.find(';', pos)) != std::string_view::npos) {
    ++pos;
    std::size_t end = params.find(';', pos);
    std::string_view p = trim(params.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      // strtod needs a terminated string, which a view does not provide, hence the copy.
      std::string v(trim(p.substr(2)));
      char* stop = nullptr;
      double q = std::strtod(v.c_str(), &stop);
      // Refuses an empty value and trailing text. Written as !(q >= 0) so that a NaN is refused
      // along with negative numbers.
      if (stop == v.c_str() || *stop != '\0' || !(q >= 0)) return 0;
      return q;
    }
  }
  return 1;
}

// Inflates text with the given window bits into out, at most limit bytes.
DecodeResult inflateText(std::string_view text, int windowBits, std::size_t limit, std::string* out) {
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) return DecodeResult::Corrupt;
  out->clear();
  // Set once: inflate moves next_in forward itself, and the loop refills just avail_in. The
  // const_cast serves zlib's interface; inflate does not write to its input.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  std::size_t left = text.size();
  DecodeResult result = DecodeResult::Corrupt;
  char buf[64 * 1024];
  for (;;) {
    // avail_in is a uInt, which can be narrower than size_t, so a very long text goes in by
    // portions; left counts the bytes zlib has not consumed yet.
    const uInt feed = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
    z.avail_in = feed;
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof(buf);
    const int rc = inflate(&z, Z_NO_FLUSH);
    left -= feed - z.avail_in;
    const std::size_t produced = sizeof(buf) - z.avail_out;
    // Tested before the append, so out never grows past limit, while a text of exactly limit bytes
    // still passes.
    if (out->size() + produced > limit) {
      result = DecodeResult::TooLarge;
      break;
    }
    out->append(buf, produced);
    if (rc == Z_STREAM_END) {
      // A gzip body may hold several members one after the other.
      if (windowBits > 15 && left > 0 && inflateReset(&z) == Z_OK) continue;
      // Bytes left after a zlib or raw deflate stream make the body corrupt. After a gzip member
      // they are read as a further member, and a bad header there ends in the error branch below.
      result = left == 0 ? DecodeResult::Ok : DecodeResult::Corrupt;
      break;
    }
    // Z_BUF_ERROR means no progress was possible with the present buffers and is not fatal; other
    // error codes leave result at Corrupt.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && left == 0 && produced == 0) break;  // the data ends early
  }
  inflateEnd(&z);
  return result;
}

}  // namespace

bool parseContentEncoding(std::string_view value, std::vector<Coding>* codings) {
  codings->clear();
  std::size_t pos = 0;
  // With "<=" an empty value still gets one round, whose empty element is skipped: the answer is
  // true with no codings.
  while (pos <= value.size()) {
    std::size_t end = value.find(',', pos);
    if (end == std::string_view::npos) end = value.size();
    std::string_view c = trim(value.substr(pos, end - pos));
    pos = end + 1;
    if (c.empty() || equalsIgnoreCase(c, "identity")) continue;
    if (equalsIgnoreCase(c, "gzip") || equalsIgnoreCase(c, "x-gzip")) {
      codings->push_back(Coding::Gzip);
    } else if (equalsIgnoreCase(c, "deflate")) {
      codings->push_back(Coding::Deflate);
    } else {
      return false;
    }
  }
  return true;
}

DecodeResult decodeBody(std::string* body, const std::vector<Coding>& codings, std::size_t limit) {
  std::string out;
  // The limit applies to the output of each stage, so a large intermediate text is refused even if
  // the final one would be small. After a failure body holds what the last successful stage
  // produced.
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    DecodeResult r;
    if (*it == Coding::Gzip) {
      // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
      r = inflateText(*body, 16 + MAX_WBITS, limit, &out);
    } else {
      // zlib data begins with a header whose check makes it a multiple of 31.
      const bool bZlib =
          body->size() >= 2 && (static_cast<unsigned char>((*body)[0]) & 0x0f) == 8 &&
          ((static_cast<unsigned char>((*body)[0]) << 8) | static_cast<unsigned char>((*body)[1])) % 31 == 0;
      // Bytes 0x78 0x9c give 30876 = 31 * 996 with a low nibble of 8, so they are taken as zlib
      // data. Negative window bits select raw deflate.
      r = inflateText(*body, bZlib ? MAX_WBITS : -MAX_WBITS, limit, &out);
    }
    if (r != DecodeResult::Ok) return r;
    body->swap(out);
  }
  return DecodeResult::Ok;
}

bool acceptsGzip(std::string_view acceptEncoding) {
  // -1 stands for "not named", which differs from a quality of 0: "gzip;q=0, *" ends with gzip 0
  // and is refused, "br, *;q=0.5" leaves gzip at -1 and star decides.
  double gzip = -1, star = -1;
  std::size_t pos = 0;
  while (pos <= acceptEncoding.size()) {
    std::size_t end = acceptEncoding.find(',', pos);
    if (end == std::string_view::npos) end = acceptEncoding.size();
    std::string_view element = trim(acceptEncoding.substr(pos, end - pos));
    pos = end + 1;
    std::size_t semi = element.find(';');
    std::string_view name = trim(element.substr(0, semi));
    const double q = semi == std::string_view::npos ? 1 : quality(element.substr(semi));
    if (equalsIgnoreCase(name, "gzip") || equalsIgnoreCase(name, "x-gzip")) {
      gzip = std::max(gzip, q);
    } else if (name == "*") {
      star = std::max(star, q);
    }
  }
  if (gzip >= 0) return gzip > 0;
  return star > 0;
}

bool gzipPieces(const TextPiece* pieces, std::size_t count, int level, std::string* out) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += pieces[i].size;
  // Room for the worst case of the whole input, so that the single Z_FINISH call below can end the
  // stream.
  out->resize(deflateBound(&z, static_cast<uLong>(total)) + 32);
  z.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
  z.avail_out = static_cast<uInt>(out->size());
  bool bOk = true;
  for (std::size_t i = 0; i < count && bOk; ++i) {
    if (pieces[i].size == 0) continue;  // deflate makes no progress on nothing and says so
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].data));
    z.avail_in = static_cast<uInt>(pieces[i].size);
    // Input left over would mean that the output room ran out, so it counts as a failure.
    bOk = deflate(&z, Z_NO_FLUSH) == Z_OK && z.avail_in == 0;
  }
  bOk = bOk && deflate(&z, Z_FINISH) == Z_STREAM_END;
  // Cuts the buffer down to the bytes written; after a failure out is empty.
  out->resize(bOk ? out->size() - z.avail_out : 0);
  deflateEnd(&z);
  return bOk;
}

}  // namespace teskhost
