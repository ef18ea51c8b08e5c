// File: Credentials.cpp
// The users file, the digest secret store and the checks built on them.
#include "TeskCredentials.h"

#include <fcntl.h>
#include <nettle/sha1.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TeskConfigFile.h"

namespace tesk_auth {

namespace {

// Loads users and digest secrets from text files, checks passwords against them, and parses Basic
// authorization, base64 and timestamp values. File text goes from readWhole through forEachLine
// into the tables, and a line that does not qualify is left out without failing the load.
// CredentialsFile hands out shared snapshots and loads a new one when the file's stamp changes,
// while writeUser replaces the file by rename, so a reader opens either the old or the new text.
// Hashing, verifying and base64 first ask sodiumReady and give their failure result if it says no.
bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '@' || c == '-';
}

// The static runs sodium_init once, and concurrent first callers wait for it. It returns 1 when
// the library was already initialised, so just a negative value is a failure, which is then
// remembered.
bool sodiumReady() {
  static const bool bReady = sodium_init() >= 0;
  return bReady;
}

bool readWhole(const std::string& sPath, std::string* pText, std::string* pError, struct stat* pInfo) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; links in the
  // directories above it are still followed.
  const int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (pError) *pError = "cannot open " + sPath + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  // fstat looks at the open descriptor, so the type, mode and owner belong to the very file being
  // read, even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (pError) *pError = sPath + " is not a regular file";
    ::close(fd);
    return false;
  }
  if (pInfo) *pInfo = info;
  pText->clear();
  char acBuffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, acBuffer, sizeof acBuffer);
    // A signal can interrupt read before any byte arrives, which is no error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (pError) *pError = "cannot read " + sPath + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    pText->append(acBuffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Calls onLine(number, line) for each line that is neither empty nor a comment.
template <class F>
void forEachLine(std::string_view text, F onLine) {
  int iNumber = 0;
  while (!text.empty()) {
    const std::size_t iEnd = text.find('\n');
    std::string_view line = text.substr(0, iEnd);
    // A last line without a newline gives npos and empties text, which ends the loop. Text ending
    // in a newline yields no extra empty line.
    text = iEnd == std::string_view::npos ? std::string_view() : text.substr(iEnd + 1);
    // Counted before the skips, so that numbers match the file: in "#x\n\nann" the line ann is
    // number 3.
    ++iNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    onLine(iNumber, line);
  }
}

// A hash that verifies no password, for the time an unknown user costs.
const std::string& decoyHash() {
  // Hashed once, on first use, with the same cost settings as real users' hashes. It is empty if
  // hashing failed, which verify checks.
  static const std::string sHash = hashPassword("decoy password that is never accepted");
  return sHash;
}

}  // namespace

// Serves for roles as well as users. Since ':', ',', '#' and line breaks are refused, a valid name
// cannot break up a line of the users file or turn it into a comment.
bool validName(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    if (!nameChar(c)) return false;
  }
  return true;
}

std::string joinRoles(const std::vector<std::string>& roles) {
  std::string s;
  for (const std::string& r : roles) {
    if (!s.empty()) s += ',';
    s += r;
  }
  return s;
}

// Empty pieces are dropped, so ",a,,b" gives a and b, and empty text succeeds with no roles. On
// false, pRoles may hold the roles before the bad one.
bool splitRoles(std::string_view text, std::vector<std::string>* pRoles) {
  pRoles->clear();
  while (!text.empty()) {
    const std::size_t iComma = text.find(',');
    const std::string_view piece = text.substr(0, iComma);
    text = iComma == std::string_view::npos ? std::string_view() : text.substr(iComma + 1);
    if (piece.empty()) continue;
    if (!validName(piece)) return false;
    pRoles->emplace_back(piece);
  }
  return true;
}

// One malformed role in userRoles denies access even if allowed holds kAnyRole, because parsing
// comes first. An empty allowed list admits nobody.
bool rolesAllow(std::string_view userRoles, const std::vector<std::string>& allowed) {
  std::vector<std::string> mine;
  if (!splitRoles(userRoles, &mine)) return false;
  for (const std::string& a : allowed) {
    if (a == kAnyRole) return true;
    for (const std::string& m : mine) {
      if (m == a) return true;
    }
  }
  return false;
}

// The result carries its own salt and cost settings, so the same password hashes differently each
// time and verifying needs nothing else. An empty string means failure, for example when memory is
// short.
std::string hashPassword(std::string_view password) {
  if (!sodiumReady()) return std::string();
  char acHash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(acHash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::string();
  return acHash;
}

// The tables are cleared before reading, so a failed load leaves no users instead of the previous
// ones. Bad lines do not make it fail.
bool Credentials::load(const std::string& sPath, std::string* pError) {
  std::string sText;
  m_Users.clear();
  m_Problems.clear();
  if (!readWhole(sPath, &sText, pError, nullptr)) return false;
  loadText(sText);
  return true;
}

void Credentials::loadText(std::string_view text) {
  m_Users.clear();
  m_Problems.clear();
  forEachLine(text, [this](int iNumber, std::string_view line) {
    const std::size_t iFirst = line.find(':');
    // In "ann:HASH:a,b" the colons are at 3 and 8, so the hash is the 4 characters from 4. A third
    // colon falls into the roles, where splitRoles refuses it.
    const std::size_t iSecond = iFirst == std::string_view::npos ? iFirst : line.find(':', iFirst + 1);
    User user;
    const char* pcWhy = nullptr;
    if (iSecond == std::string_view::npos) {
      pcWhy = "not NAME:HASH:ROLES";
    } else {
      user.sName = std::string(line.substr(0, iFirst));
      // The prefix tested below fits both "$argon2i$" and "$argon2id$" strings, and the length
      // must leave room for the terminating zero that crypto_pwhash_STRBYTES includes.
      user.sHash = std::string(line.substr(iFirst + 1, iSecond - iFirst - 1));
      if (!validName(user.sName)) {
        pcWhy = "a user name of letters, digits and . _ @ - is expected";
      } else if (user.sHash.compare(0, 8, "$argon2i") != 0 || user.sHash.size() >= crypto_pwhash_STRBYTES) {
        // Only hashes that crypto_pwhash_str makes: never a plain or fast hash.
        pcWhy = "the hash is not a crypto_pwhash_str hash (tesk-admin passwd writes one)";
      } else if (!splitRoles(line.substr(iSecond + 1), &user.roles)) {
        pcWhy = "a role is not made of letters, digits and . _ @ -";
      } else if (m_Users.count(user.sName) != 0) {
        pcWhy = "the user is named twice (the first line counts)";
      }
    }
    if (pcWhy != nullptr) {
      m_Problems.push_back("line " + std::to_string(iNumber) + ": " + pcWhy);
      return;
    }
    // The key needs its own copy: moving user.sName into it would leave the stored User without a
    // dependable name.
    std::string sName = user.sName;
    m_Users.emplace(std::move(sName), std::move(user));
  });
}

// The pointer leads into m_Users and is valid until the next load or loadText, or the end of this
// object.
const User* Credentials::find(std::string_view name) const {
  auto it = m_Users.find(name);
  return it == m_Users.end() ? nullptr : &it->second;
}

Credentials::Result Credentials::verify(std::string_view name, std::string_view password, User* pUser) const {
  if (!sodiumReady()) return kWrongPassword;
  const User* pFound = find(name);
  const std::string& sHash = pFound != nullptr ? pFound->sHash : decoyHash();
  // The salt and cost come from the hash itself. An empty hash, as from a failed decoyHash, never
  // matches.
  const bool bMatch = !sHash.empty() && crypto_pwhash_str_verify(sHash.c_str(), password.data(), password.size()) == 0;
  // Decided after the hash has been verified; returning earlier would make unknown names answer
  // faster than wrong passwords.
  if (pFound == nullptr) return kUnknownUser;
  if (!bMatch) return kWrongPassword;
  if (pUser != nullptr) *pUser = *pFound;
  return kOk;
}

// Adds the user or replaces the existing line, keeping comments and other users in their order.
// The new text is written in full to a temporary file, which then takes the place of the old one.
bool Credentials::writeUser(const std::string& sPath, const User& user, std::string* pError) {
  if (!validName(user.sName)) {
    if (pError) *pError = "a user name of letters, digits and . _ @ - is expected";
    return false;
  }
  for (const std::string& r : user.roles) {
    if (!validName(r)) {
      if (pError) *pError = "a role of letters, digits and . _ @ - is expected: '" + r + "'";
      return false;
    }
  }
  std::string sOld;
  struct stat info;
  mode_t mode = 0600;
  if (readWhole(sPath, &sOld, nullptr, &info)) {
    // The mask drops the file type bits, so 0100640 becomes 0640 and the new file keeps the old
    // permissions.
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT && ::access(sPath.c_str(), F_OK) == 0) {
    // Going on here would replace an existing file with one that holds this user alone. A missing
    // file just counts as empty.
    if (pError) *pError = "cannot read " + sPath;
    return false;
  }
  const std::string sLine = user.sName + ":" + user.sHash + ":" + joinRoles(user.roles);
  std::string sNew;
  bool bReplaced = false;
  std::string_view rest = sOld;
  while (!rest.empty()) {
    const std::size_t iEnd = rest.find('\n');
    const std::string_view line = rest.substr(0, iEnd);
    rest = iEnd == std::string_view::npos ? std::string_view() : rest.substr(iEnd + 1);
    const std::size_t iColon = line.find(':');
    if (iColon != std::string_view::npos && line.substr(0, iColon) == user.sName && line[0] != '#') {
      // The first match is rewritten in place and later duplicates are dropped, in line with
      // loadText, where the first line counts.
      if (!bReplaced) sNew += sLine + "\n";
      bReplaced = true;
      continue;
    }
    sNew.append(line.data(), line.size());
    sNew += '\n';
  }
  if (!bReplaced) sNew += sLine + "\n";

  // It lies in the target's directory because rename cannot cross file systems.
  const std::string sTemp = sPath + ".tmp" + std::to_string(::getpid());
  // O_EXCL refuses a file or link that already has this name. The umask may remove bits from mode,
  // so fchmod sets them again.
  const int fd = ::open(sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (pError) *pError = "cannot write " + sTemp + ": " + std::strerror(errno);
    return false;
  }
  (void)::fchmod(fd, mode);
  std::size_t iDone = 0;
  bool bOk = true;
  while (iDone < sNew.size()) {
    // write may take fewer bytes than asked, so iDone marks where the next call goes on.
    const ssize_t n = ::write(fd, sNew.data() + iDone, sNew.size() - iDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bOk = false;
      break;
    }
    iDone += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  if (bOk && ::fsync(fd) != 0) bOk = false;
  if (::close(fd) != 0) bOk = false;
  if (!bOk || ::rename(sTemp.c_str(), sPath.c_str()) != 0) {
    if (pError) *pError = "cannot write " + sPath + ": " + std::strerror(errno);
    ::unlink(sTemp.c_str());
    return false;
  }
  return true;
}

CredentialsFile::CredentialsFile(std::string sPath)
    : m_sPath(std::move(sPath)), m_pCurrent(std::make_shared<Credentials>()) {}

// The caller can keep the result while another thread installs a newer one, as the shared pointer
// keeps it alive. The lock is held during a reload, so other callers wait for it.
std::shared_ptr<const Credentials> CredentialsFile::current() {
  std::lock_guard<std::mutex> lock(m_Lock);
  const std::time_t now = std::time(nullptr);
  // At most one stat is made per clock second. A first stamp of -1 forces the check; neither a
  // file size nor the -2 below equals it.
  if (m_Stamp[0] != -1 && now == m_LastCheck) return m_pCurrent;
  m_LastCheck = now;
  struct stat info;
  // These values stay when stat fails, so a missing file has a stamp of its own: its users are
  // dropped once, and its return is noticed.
  long long stamp[4] = {-2, -2, -2, -2};
  if (::stat(m_sPath.c_str(), &info) == 0) {
    stamp[0] = static_cast<long long>(info.st_size);
    stamp[1] = static_cast<long long>(info.st_mtim.tv_sec);
    stamp[2] = static_cast<long long>(info.st_mtim.tv_nsec);
    // The rename in writeUser brings a different inode, which reveals a new file even with equal
    // size and time.
    stamp[3] = static_cast<long long>(info.st_ino);
  }
  if (std::memcmp(stamp, m_Stamp, sizeof stamp) == 0) return m_pCurrent;
  std::memcpy(m_Stamp, stamp, sizeof stamp);
  // A new object is filled and then swapped in, because snapshots already handed out must not
  // change.
  auto pNew = std::make_shared<Credentials>();
  pNew->load(m_sPath, nullptr);  // an unreadable file: no users
  m_pCurrent = std::move(pNew);
  return m_pCurrent;
}

bool DigestSecrets::load(const std::string& sPath, std::string* pError) {
  m_Secrets.clear();
  std::string sText;
  struct stat info;
  if (!readWhole(sPath, &sText, pError, &info)) return false;
  // 077 selects the group and other bits: 0600 gives 0 and passes, 0640 gives 040 and is refused.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    if (pError) *pError = sPath + " must belong to the server's user and be readable by it alone (mode 0600)";
    sodium_memzero(&sText[0], sText.size());
    return false;
  }
  forEachLine(sText, [this](int, std::string_view line) {
    const std::size_t iColon = line.find(':');
    if (iColon == std::string_view::npos || !validName(line.substr(0, iColon))) return;
    // Everything after the first colon is the secret, so "ann:x:y" stores "x:y".
    m_Secrets.emplace(std::string(line.substr(0, iColon)), std::string(line.substr(iColon + 1)));
  });
  if (!sText.empty()) sodium_memzero(&sText[0], sText.size());
  return true;
}

const std::string* DigestSecrets::find(std::string_view name) const {
  auto it = m_Secrets.find(name);
  return it == m_Secrets.end() ? nullptr : &it->second;
}

// SHA-1 over the three values in this order without separators, as in the WS-Security password
// digest. The nonce is hashed as passed, with no decoding here.
std::string passwordDigest(std::string_view nonce, std::string_view created, std::string_view password) {
  struct sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, nonce.size(), reinterpret_cast<const uint8_t*>(nonce.data()));
  sha1_update(&ctx, created.size(), reinterpret_cast<const uint8_t*>(created.data()));
  sha1_update(&ctx, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&ctx, sizeof digest, digest);
  return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string base64Encode(std::string_view bytes) {
  if (!sodiumReady()) return std::string();
  // The length includes the terminating zero: 20 bytes need 29, and the resize below leaves 28.
  std::string s(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(&s[0], s.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  s.resize(std::strlen(s.c_str()));
  return s;
}

bool base64Decode(std::string_view text, std::string* pBytes) {
  if (!sodiumReady()) return false;
  pBytes->assign(text.size(), '\0');
  size_t iLength = 0;
  const char* pcEnd = nullptr;
  // Blanks and line breaks in the text are skipped. The pcEnd test refuses text that goes on after
  // the decoded part.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(&(*pBytes)[0]), pBytes->size(), text.data(), text.size(),
                        " \t\r\n", &iLength, &pcEnd, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      pcEnd != text.data() + text.size()) {
    pBytes->clear();
    return false;
  }
  pBytes->resize(iLength);
  return true;
}

bool sameSecret(std::string_view a, std::string_view b) {
  // A length difference shows at once; for equal lengths sodium_memcmp takes the same time
  // wherever the bytes differ.
  if (a.size() != b.size()) return false;
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Gives seconds since 1970 in UTC, or -1 for refused text. Fractions are dropped and a missing
// zone counts as UTC.
long long parseDateTime(std::string_view text) {
  const std::string s(text);
  int iYear, iMonth, iDay, iHour, iMinute, iSecond, iUsed = 0;
  if (s.size() < 19 ||
      std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &iYear, &iMonth, &iDay, &iHour, &iMinute, &iSecond, &iUsed) !=
          6 ||
      iUsed != 19)
    return -1;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (s[i] < '0' || s[i] > '9') return -1;  // sscanf would take blanks and signs
  }
  // Second 60 admits a leap second, which timegm carries into the next minute.
  if (iYear < 1970 || iMonth < 1 || iMonth > 12 || iDay < 1 || iDay > 31 || iHour > 23 || iMinute > 59 || iSecond > 60)
    return -1;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t iDigits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == iDigits) return -1;
  }
  long long offset = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s.size() != i + 6 || s[i + 3] != ':') return -1;
    for (std::size_t k : {1, 2, 4, 5}) {
      if (s[i + k] < '0' || s[i + k] > '9') return -1;
    }
    const int iOffHour = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
    const int iOffMinute = (s[i + 4] - '0') * 10 + (s[i + 5] - '0');
    if (iOffHour > 14 || iOffMinute > 59) return -1;
    // Local time ahead of UTC has a positive offset, subtracted at the end:
    // 1970-01-01T02:00:00+01:00 gives 7200 - 3600 = 3600.
    offset = (iOffHour * 3600LL + iOffMinute * 60LL) * (s[i] == '+' ? 1 : -1);
    i += 6;
  }
  if (i != s.size()) return -1;
  struct tm t = {};
  t.tm_year = iYear - 1900;
  t.tm_mon = iMonth - 1;
  t.tm_mday = iDay;
  t.tm_hour = iHour;
  t.tm_min = iMinute;
  t.tm_sec = iSecond;
  return static_cast<long long>(timegm(&t)) - offset;
}

bool parseBasicAuthorization(std::string_view value, std::string* pUser, std::string* pPassword) {
  pUser->clear();
  pPassword->clear();
  static const char kScheme[] = "basic";
  // Five letters and a blank are the minimum, so value[5] exists below.
  if (value.size() < 6) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    const char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] - 'A' + 'a') : value[i];
    if (c != kScheme[i]) return false;
  }
  std::size_t i = 5;
  if (value[i] != ' ') return false;
  while (i < value.size() && value[i] == ' ') ++i;
  std::size_t iEnd = value.size();
  while (iEnd > i && value[iEnd - 1] == ' ') --iEnd;
  std::string sDecoded;
  if (iEnd == i || !base64Decode(value.substr(i, iEnd - i), &sDecoded)) return false;
  // The first colon divides, so a password may contain colons: "ann:a:b" gives ann and "a:b".
  const std::size_t iColon = sDecoded.find(':');
  bool bOk = iColon != std::string::npos && validName(std::string_view(sDecoded).substr(0, iColon)) &&
             sDecoded.find('\0') == std::string::npos;
  if (bOk) {
    *pUser = sDecoded.substr(0, iColon);
    *pPassword = sDecoded.substr(iColon + 1);
  }
  if (!sDecoded.empty()) sodium_memzero(&sDecoded[0], sDecoded.size());
  return bOk;
}

std::string confValue(const std::string& sHome, int iKey) {
  std::string sDir = sHome;
  if (sDir.empty()) {
    const char* pcHome = std::getenv("TESK_HOME");
    if (pcHome == nullptr) return std::string();
    sDir = pcHome;
  }
  const char* pcName = TeskConfigFile::keyName(iKey);
  if (pcName == nullptr || *pcName == '\0') return std::string();
  std::FILE* pFile = std::fopen((sDir + "/tesk.conf").c_str(), "re");
  if (pFile == nullptr) return std::string();
  std::string sValue;
  TeskConfigFile::readFile(pFile, [&](std::string_view key, std::string_view value) {
    // If the key is reported more than once, the last value stays.
    if (key == pcName) sValue = std::string(value);
  });
  std::fclose(pFile);
  return sValue;
}

}  // namespace tesk_auth
