// File: WSSecurityHandler.cpp
// libwssecurity.so, a request-flow handler that authenticates the caller by a
// WS-Security UsernameToken in the request's wsse:Security header block:
//
//   <wsse:Security><wsse:UsernameToken>
//     <wsse:Username>NAME</wsse:Username>
//     <wsse:Password Type="...#PasswordText">PASSWORD</wsse:Password>
//       or Type="...#PasswordDigest": Base64(SHA-1(nonce + created + password))
//     <wsse:Nonce>BASE64</wsse:Nonce> <wsu:Created>2025-01-05T10:20:30Z</wsu:Created>
//   </wsse:UsernameToken></wsse:Security>
//
// A text password is checked against the users file (UsersFile in tesk.conf);
// a digest against the digest secret store (DigestSecretsFile), which must
// belong to the server's user and be readable by it alone. Created must lie
// within the freshness window (parameter "freshnessSeconds", default 300) of
// the server's clock, and a nonce is remembered until its token's window
// closes, so a token sent twice is refused. A digest needs both.
//
// The handler always takes the Security block out of the request: it is never
// echoed, and its mustUnderstand is satisfied. On success the user and roles
// are set exactly as for HTTP Basic: the message context's user name and the
// property "tesk.roles". On failure the handler sets the property
// "tesk.fault.client" to "wsse:FailedAuthentication" (the engine answers a
// Client fault with that text) and "tesk.auth.failure" to the reason for the
// trace log (no secret in it), and fails. A request without a Security block
// passes unchanged.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "BasicNode.h"
#include "HandlerBase.h"
#include "IHandlerSoapDeSerializer.h"
#include "IHeaderBlock.h"
#include "IMessageData.h"
#include "TeskConfigFile.h"
#include "TeskCredentials.h"
#include "TeskHandlerExport.h"

namespace {

const char kWsse[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char kWsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const char kProfile[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0";
const char kBase64Encoding[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
const char kFailedAuthentication[] = "wsse:FailedAuthentication";
const long kDefaultWindow = 300;
// Remembered nonces at most; beyond, tokens with nonces are refused until old
// ones expire (a full cache must not let a replay through).
const std::size_t kMaxNonces = 100000;

// ---------------------------------------------------------------------------
// Process-wide state: the users, the digest secrets and the nonces seen.

tesk_auth::CredentialsFile& users() {
  static tesk_auth::CredentialsFile file(tesk_auth::confValue(std::string(), CONF_USERS_FILE));
  return file;
}

// The digest secrets, read again when the file changes.
class SecretStore {
 public:
  // Null with *pError when there is no usable store.
  std::shared_ptr<const tesk_auth::DigestSecrets> current(std::string* pError) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bPathKnown) {
      m_sPath = tesk_auth::confValue(std::string(), CONF_DIGEST_SECRETS_FILE);
      m_bPathKnown = true;
    }
    if (m_sPath.empty()) {
      *pError = "no digest secret store (DigestSecretsFile in tesk.conf)";
      return nullptr;
    }
    struct stat info;
    long long stamp[3] = {-2, -2, -2};
    if (::stat(m_sPath.c_str(), &info) == 0) {
      stamp[0] = info.st_mtim.tv_sec;
      stamp[1] = info.st_mtim.tv_nsec;
      stamp[2] = static_cast<long long>(info.st_ino) ^ (static_cast<long long>(info.st_mode) << 40);
    }
    if (std::memcmp(stamp, m_Stamp, sizeof stamp) != 0) {
      std::memcpy(m_Stamp, stamp, sizeof stamp);
      auto pNew = std::make_shared<tesk_auth::DigestSecrets>();
      m_sError.clear();
      m_pCurrent = pNew->load(m_sPath, &m_sError) ? pNew : nullptr;
    }
    if (m_pCurrent == nullptr) *pError = m_sError;
    return m_pCurrent;
  }

 private:
  std::mutex m_Lock;
  bool m_bPathKnown = false;
  std::string m_sPath;
  std::string m_sError;
  long long m_Stamp[3] = {-1, -1, -1};
  std::shared_ptr<const tesk_auth::DigestSecrets> m_pCurrent;
};

SecretStore& secrets() {
  static SecretStore store;
  return store;
}

// Nonces seen, each until its token's freshness window closes.
class NonceCache {
 public:
  // Remembers user's nonce until expiry: false when it is remembered already
  // (a replay) or the cache is full.
  bool remember(const std::string& sUser, const std::string& sNonce, std::time_t expiry, std::time_t now,
                const char** ppcWhy) {
    std::lock_guard<std::mutex> lock(m_Lock);
    while (!m_ByExpiry.empty() && m_ByExpiry.begin()->first < now) {
      m_Seen.erase(m_ByExpiry.begin()->second);
      m_ByExpiry.erase(m_ByExpiry.begin());
    }
    std::string sKey = sUser;
    sKey += '\0';
    sKey += sNonce;
    if (m_Seen.count(sKey) != 0) {
      *ppcWhy = "the nonce was used before (a replay)";
      return false;
    }
    if (m_Seen.size() >= kMaxNonces) {
      *ppcWhy = "too many nonces to remember";
      return false;
    }
    m_Seen.emplace(sKey, expiry);
    m_ByExpiry.emplace(expiry, sKey);
    return true;
  }

 private:
  std::mutex m_Lock;
  std::map<std::string, std::time_t> m_Seen;
  std::multimap<std::time_t, std::string> m_ByExpiry;
};

NonceCache& nonces() {
  static NonceCache cache;
  return cache;
}

// ---------------------------------------------------------------------------
// Reading the token.

// Texts of the request come with entities in them; this gives the characters.
std::string unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t iEnd = s.find(';', i);
    if (iEnd == std::string::npos) {
      out += s[i];
      continue;
    }
    const std::string sName = s.substr(i + 1, iEnd - i - 1);
    static const struct {
      const char* name;
      char c;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool bDone = false;
    for (const auto& e : kEntities) {
      if (sName == e.name) {
        out += e.c;
        bDone = true;
      }
    }
    if (!bDone && sName.size() > 1 && sName[0] == '#') {
      const bool bHex = sName[1] == 'x';
      char* pcEnd = nullptr;
      const unsigned long code = std::strtoul(sName.c_str() + (bHex ? 2 : 1), &pcEnd, bHex ? 16 : 10);
      if (pcEnd != nullptr && *pcEnd == '\0' && code > 0 && code < 0x110000) {
        // UTF-8 of the character.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | (code >> 18));
          out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        bDone = true;
      }
    }
    if (!bDone) {
      out += s[i];
      continue;
    }
    i = iEnd;
  }
  return out;
}

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The text of an element: its text children joined, entities resolved.
std::string textOf(BasicNode* pElement) {
  std::string s;
  for (int i = 1; i <= pElement->getNoOfChildren(); ++i) {
    BasicNode* pChild = pElement->getChild(i);
    if (pChild != nullptr && pChild->getNodeType() == NODE_CHARACTER && pChild->getValue() != nullptr)
      s += pChild->getValue();
  }
  return unescaped(s);
}

bool isElement(BasicNode* pNode, const char* pcName, const char* pcUri) {
  return pNode != nullptr && pNode->getNodeType() == NODE_ELEMENT && pNode->getLocalName() != nullptr &&
         std::strcmp(pNode->getLocalName(), pcName) == 0 && std::strcmp(pNode->getURI(), pcUri) == 0;
}

struct Token {
  std::string sUser, sPassword, sType, sNonce, sNonceEncoding, sCreated;
  bool bPassword = false, bNonce = false, bCreated = false;
};

// Reads the one UsernameToken of the block; null when fine, else why not.
const char* readToken(IHeaderBlock* pBlock, Token* pToken) {
  BasicNode* pTokenNode = nullptr;
  for (int i = 1; i <= pBlock->getNoOfChildren(); ++i) {
    BasicNode* pChild = pBlock->getChild(i);
    if (!isElement(pChild, "UsernameToken", kWsse)) continue;
    if (pTokenNode != nullptr) return "more than one UsernameToken";
    pTokenNode = pChild;
  }
  if (pTokenNode == nullptr) return "no UsernameToken in the Security header";
  bool bUser = false;
  for (int i = 1; i <= pTokenNode->getNoOfChildren(); ++i) {
    BasicNode* p = pTokenNode->getChild(i);
    if (isElement(p, "Username", kWsse)) {
      if (bUser) return "more than one Username";
      pToken->sUser = trimmed(textOf(p));
      bUser = true;
    } else if (isElement(p, "Password", kWsse)) {
      if (pToken->bPassword) return "more than one Password";
      pToken->sPassword = textOf(p);
      const char* pcType = p->getAttributeValue("Type", "");
      pToken->sType = pcType != nullptr ? trimmed(unescaped(pcType)) : std::string();
      pToken->bPassword = true;
    } else if (isElement(p, "Nonce", kWsse)) {
      if (pToken->bNonce) return "more than one Nonce";
      pToken->sNonce = trimmed(textOf(p));
      const char* pcEncoding = p->getAttributeValue("EncodingType", "");
      pToken->sNonceEncoding = pcEncoding != nullptr ? trimmed(unescaped(pcEncoding)) : std::string();
      pToken->bNonce = true;
    } else if (isElement(p, "Created", kWsu)) {
      if (pToken->bCreated) return "more than one Created";
      pToken->sCreated = trimmed(textOf(p));
      pToken->bCreated = true;
    }
  }
  if (!bUser || pToken->sUser.empty()) return "no Username";
  if (!pToken->bPassword) return "no Password";
  return nullptr;
}

// ---------------------------------------------------------------------------

class WSSecurityHandler : public ConfiguredHandler {
 public:
  int invoke(void* pvMsg) override {
    IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);
    if (pMsg == nullptr || pMsg->isPastPivot()) return 0;
    IHandlerSoapDeSerializer* pDZ = nullptr;
    pMsg->getSoapDeSerializer(&pDZ);
    if (pDZ == nullptr) return -1;
    // Taken out of the request whatever follows: it is never echoed.
    std::unique_ptr<IHeaderBlock> pBlock(pDZ->getHeaderBlock("Security", kWsse));
    if (pBlock == nullptr) return 0;

    std::string sRoles;
    const char* pcWhy = check(pBlock.get(), pMsg, &sRoles);
    if (pcWhy != nullptr) return fail(pMsg, pcWhy);
    return 0;
  }
  int onFault(void*) override { return 0; }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }

 private:
  long window() const {
    const char* pcValue = getOption("freshnessSeconds");
    if (pcValue == nullptr) return kDefaultWindow;
    char* pcEnd = nullptr;
    const long iValue = std::strtol(pcValue, &pcEnd, 10);
    return pcEnd != pcValue && *pcEnd == '\0' && iValue > 0 && iValue <= 86400 ? iValue : kDefaultWindow;
  }

  int fail(IMessageData* pMsg, const std::string& sWhy) {
    char acFault[] = "tesk.fault.client";
    char acReason[] = "tesk.auth.failure";
    pMsg->setProperty(acFault, kFailedAuthentication);
    pMsg->setProperty(acReason, ("WS-Security UsernameToken refused: " + sWhy).c_str());
    return -1;
  }

  // Null when the token authenticates its user (then set in the context).
  const char* check(IHeaderBlock* pBlock, IMessageData* pMsg, std::string* pRoles) {
    Token token;
    if (const char* pcWhy = readToken(pBlock, &token)) return pcWhy;

    const std::time_t now = std::time(nullptr);
    const long iWindow = window();
    long long created = -1;
    if (token.bCreated) {
      created = tesk_auth::parseDateTime(token.sCreated);
      if (created < 0) return "Created is not a date and time";
      if (created < now - iWindow || created > now + iWindow) return "Created is outside the freshness window";
    }
    std::string sNonce;
    if (token.bNonce) {
      if (!token.sNonceEncoding.empty() && token.sNonceEncoding != kBase64Encoding)
        return "the Nonce's EncodingType is not Base64Binary";
      if (!tesk_auth::base64Decode(token.sNonce, &sNonce) || sNonce.empty()) return "the Nonce is not Base64";
    }

    std::shared_ptr<const tesk_auth::Credentials> pUsers = users().current();
    if (users().path().empty()) return "no users are configured (UsersFile in tesk.conf)";
    const std::string sText = std::string(kProfile) + "#PasswordText";
    const std::string sDigest = std::string(kProfile) + "#PasswordDigest";
    const tesk_auth::User* pUser = nullptr;
    tesk_auth::User verified;
    if (token.sType.empty() || token.sType == sText) {
      if (pUsers->verify(token.sUser, token.sPassword, &verified) != tesk_auth::Credentials::kOk)
        return "wrong user name or password";
      pUser = &verified;
    } else if (token.sType == sDigest) {
      if (!token.bNonce || !token.bCreated) return "a digest needs a Nonce and a Created time";
      std::string sError;
      std::shared_ptr<const tesk_auth::DigestSecrets> pSecrets = secrets().current(&sError);
      if (pSecrets == nullptr) return "no usable digest secret store";
      const std::string* pSecret = pSecrets->find(token.sUser);
      pUser = pUsers->find(token.sUser);
      // The digest is computed in every case, so that an unknown name takes
      // the same time as a wrong password.
      const std::string sExpected =
          tesk_auth::passwordDigest(sNonce, token.sCreated, pSecret != nullptr ? *pSecret : std::string("\x01"));
      if (pSecret == nullptr || pUser == nullptr || !tesk_auth::sameSecret(sExpected, trimmed(token.sPassword)))
        return "wrong user name or password digest";
    } else {
      return "an unknown password type";
    }

    // Replays: the nonce is kept until its token could no longer be accepted.
    if (token.bNonce) {
      const std::time_t expiry = static_cast<std::time_t>((created >= 0 ? created : now) + iWindow);
      const char* pcWhy = nullptr;
      if (!nonces().remember(token.sUser, sNonce, expiry, now, &pcWhy)) return pcWhy;
    }

    // A user already authenticated by the transport must be the same one.
    std::string sKnown = pMsg->getUserName();
    if (!sKnown.empty() && sKnown != pUser->sName) return "the token names another user than the transport";
    std::string sName = pUser->sName;
    pMsg->setUserName(sName);
    *pRoles = tesk_auth::joinRoles(pUser->roles);
    char acRoles[] = "tesk.roles";
    pMsg->setProperty(acRoles, pRoles->c_str());
    return nullptr;
  }
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(WSSecurityHandler)
