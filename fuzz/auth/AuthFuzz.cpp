// File: AuthFuzz.cpp
// The readers of credentials from outside: a users file's text, a token's
// creation time, an HTTP Basic Authorization value and Base64. The first
// byte picks the reader; the contract is checked, not only survival.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TeskCredentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string sText(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      tesk_auth::Credentials c;
      c.loadText(sText);
      // Every user read has a valid name and valid roles.
      for (const char* pc : {"alice", "admin", "a"}) {
        if (const tesk_auth::User* p = c.find(pc)) {
          if (!tesk_auth::validName(p->sName)) std::abort();
          for (const std::string& r : p->roles) {
            if (!tesk_auth::validName(r)) std::abort();
          }
        }
      }
      break;
    }
    case 1: {
      const long long t = tesk_auth::parseDateTime(sText);
      if (t < -1 - 14 * 3600) std::abort();
      break;
    }
    case 2: {
      std::string u, p;
      if (tesk_auth::parseBasicAuthorization(sText, &u, &p) && !tesk_auth::validName(u)) std::abort();
      if (!u.empty() && p.find('\0') != std::string::npos) std::abort();
      break;
    }
    default: {
      std::string bytes;
      // Whatever decodes encodes back to the canonical form of the same bytes.
      if (tesk_auth::base64Decode(sText, &bytes)) {
        std::string again;
        if (!tesk_auth::base64Decode(tesk_auth::base64Encode(bytes), &again) || again != bytes) std::abort();
      }
      break;
    }
  }
  return 0;
}
