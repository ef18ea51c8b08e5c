// File: CredentialsTest.cpp
// The users file and the digest secret store as hosts and handlers read them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "TeskConfigFile.h"
#include "TeskCredentials.h"
#include "WaitFor.h"

using namespace tesk_auth;

namespace {

// Checks the tesk_auth functions directly, without a server: password hashes, the users file and
// its reload, role matching, the digest secrets file, and the parsers for configuration values,
// token times and Basic headers. Most tests walk a table of inputs and expected results. Those
// that need a file make it under the test directory and remove it at the end; the process id in
// the name keeps parallel runs apart.
std::string tempPath(const char* pcName) {
  return ::testing::TempDir() + "/auth_" + std::to_string(::getpid()) + "_" + pcName;
}

std::string readFile(const std::string& sPath) {
  std::ifstream in(sPath);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One hash for the whole file: making one takes a tenth of a second.
const std::string& secretHash() {
  // Made on the first call and shared from then on. Since hashes are salted, a second call of
  // hashPassword would give another string, and the exact comparison of the file's text in the
  // writeUser test would fail.
  static const std::string s = hashPassword("s3cret pass");
  return s;
}

}  // namespace

TEST(Credentials, HashesAreSlowModernAndSalted) {
  const std::string a = secretHash();
  const std::string b = hashPassword("s3cret pass");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
  EXPECT_NE(a, b);  // salted
  EXPECT_EQ(a.find("s3cret"), std::string::npos);
}

TEST(Credentials, VerifyTable) {
  Credentials c;
  // The comment and the blank line are passed over without being reported as problems. Bob's line
  // ends in a colon with nothing after it, which is a valid user without roles.
  c.loadText("# users\n\nalice:" + secretHash() + ":admin,ops\nbob:" + secretHash() + ":\n");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(c.problems().empty());
  struct Case {
    const char* user;
    const char* password;
    Credentials::Result result;
  } const kCases[] = {
      {"alice", "s3cret pass", Credentials::kOk},
      {"alice", "s3cret pas", Credentials::kWrongPassword},
      {"alice", "", Credentials::kWrongPassword},
      {"Alice", "s3cret pass", Credentials::kUnknownUser},  // names are exact
      {"carol", "s3cret pass", Credentials::kUnknownUser},
      {"bob", "s3cret pass", Credentials::kOk},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.user) + "/" + k.password);
    User u;
    EXPECT_EQ(c.verify(k.user, k.password, &u), k.result);
    // The user is looked at only after kOk; the table makes no promise about it for a refused
    // login.
    if (k.result == Credentials::kOk) {
      EXPECT_EQ(u.sName, k.user);
    }
  }
  User u;
  ASSERT_EQ(c.verify("alice", "s3cret pass", &u), Credentials::kOk);
  EXPECT_EQ(joinRoles(u.roles), "admin,ops");
}

TEST(Credentials, LinesThatAreNoUsersAreSkippedAndNamed) {
  Credentials c;
  c.loadText(
      "plain:secret:admin\n"    // 1: a plain password
      "md5:$1$abc$def:admin\n"  // 2: a fast hash
      "bad name:" +
      secretHash() +
      ":admin\n"  // 3
      "roles:" +
      secretHash() +
      ":ad min\n"   // 4
      "nofields\n"  // 5
      "ok:" +
      secretHash() +
      ":x\r\n"  // 6: CRLF is fine
      "ok:" +
      secretHash() + ":admin\n");  // 7: the first line counts
  // Of the seven lines only the sixth becomes a user. The other six are each reported, and the bad
  // ones do not stop the reading of those that follow.
  ASSERT_EQ(c.size(), 1u);
  ASSERT_NE(c.find("ok"), nullptr);
  // "x" proves two things: the carriage return is not part of the role, and the later line for the
  // same name did not replace it with "admin".
  EXPECT_EQ(joinRoles(c.find("ok")->roles), "x");
  ASSERT_EQ(c.problems().size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.problems()[i].rfind("line " + std::to_string(i + 1) + ":", 0), 0u);
  EXPECT_EQ(c.problems()[5].rfind("line 7:", 0), 0u);
}

TEST(Credentials, RolesAllowTable) {
  // "mine" is the user's comma-separated list, "allowed" the service's. "*" admits even a user
  // without roles, while an empty allowed list admits nobody, not even admin.
  struct Case {
    const char* mine;
    std::vector<std::string> allowed;
    bool result;
  } const kCases[] = {
      {"admin", {"admin"}, true},
      {"ops,admin", {"admin"}, true},
      {"ops", {"admin"}, false},
      {"", {"admin"}, false},
      {"", {"*"}, true},
      {"ops", {"x", "ops"}, true},
      {"administrator", {"admin"}, false},  // whole names only
      {"admin", {}, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.mine);
    EXPECT_EQ(rolesAllow(k.mine, k.allowed), k.result);
  }
}

TEST(Credentials, WriteUserReplacesOnlyItsLineAndKeepsTheFilePrivate) {
  const std::string sPath = tempPath("users");
  // With no file left from before, the first writeUser has to create it, and the mode checked
  // below is the one it gives a new file.
  std::remove(sPath.c_str());
  std::string sError;
  ASSERT_TRUE(Credentials::writeUser(sPath, {"alice", secretHash(), {"admin"}}, &sError)) << sError;
  struct stat info;
  ASSERT_EQ(::stat(sPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    std::ofstream out(sPath, std::ios::app);
    out << "# a comment\nbob:" << secretHash() << ":ops\n";
  }
  ASSERT_TRUE(Credentials::writeUser(sPath, {"alice", secretHash(), {"ops", "x"}}, &sError)) << sError;
  // Alice's line changes in place, and the comment and bob's line keep their text and order.
  EXPECT_EQ(readFile(sPath), "alice:" + secretHash() + ":ops,x\n# a comment\nbob:" + secretHash() + ":ops\n");
  // A colon separates the fields of a line and a comma separates roles, so "a:b" or "r,s" would
  // read back as something else. Both are refused.
  EXPECT_FALSE(Credentials::writeUser(sPath, {"a:b", secretHash(), {}}, &sError));
  EXPECT_FALSE(Credentials::writeUser(sPath, {"a", secretHash(), {"r,s"}}, &sError));

  // A file that changes on disk is read again (looked at once a second).
  CredentialsFile file(sPath);
  EXPECT_EQ(file.current()->size(), 2u);
  ASSERT_TRUE(Credentials::writeUser(sPath, {"carol", secretHash(), {}}, &sError));
  // The same CredentialsFile object goes from two users to three without being reopened; current()
  // has to be called again to see the change.
  EXPECT_TRUE(tesk_test::waitFor([&] { return file.current()->size() == 3u; }, std::chrono::seconds(3)));
  std::remove(sPath.c_str());
}

TEST(DigestSecrets, OnlyAPrivateFileOfOurOwnIsRead) {
  const std::string sPath = tempPath("digest");
  {
    std::ofstream out(sPath);
    out << "alice:pass:with:colons\n";
  }
  // Any permission for group or others is enough to refuse the file, even read alone as in 0640
  // and 0604. The owner's write bit does not matter.
  struct Case {
    mode_t mode;
    bool loaded;
  } const kCases[] = {{0600, true}, {0400, true}, {0640, false}, {0604, false}, {0660, false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.mode);
    ASSERT_EQ(::chmod(sPath.c_str(), k.mode), 0);
    // A new object for each mode, so that alice from an earlier load cannot be found after a
    // refused one.
    DigestSecrets d;
    std::string sError;
    EXPECT_EQ(d.load(sPath, &sError), k.loaded) << sError;
    if (k.loaded) {
      ASSERT_NE(d.find("alice"), nullptr);
      // Only the first colon separates name and secret; the later ones belong to the secret.
      EXPECT_EQ(*d.find("alice"), "pass:with:colons");
      EXPECT_EQ(d.find("bob"), nullptr);
    }
  }
  const std::string sLink = sPath + ".link";
  ASSERT_EQ(::symlink(sPath.c_str(), sLink.c_str()), 0);
  // The loop left the file at 0660. Back at 0600 it would load by its own path, so the refusal
  // below is due to the link.
  ASSERT_EQ(::chmod(sPath.c_str(), 0600), 0);
  DigestSecrets d;
  EXPECT_FALSE(d.load(sLink, nullptr));  // never through a link
  std::remove(sLink.c_str());
  std::remove(sPath.c_str());
}

TEST(Digest, KnownVectorAndBase64) {
  std::string sNonce;
  ASSERT_TRUE(base64Decode("LKqI6G/AikKCQrN0zqZFlg==", &sNonce));
  // 24 characters with two of padding stand for 24 / 4 * 3 - 2 = 16 bytes.
  EXPECT_EQ(sNonce.size(), 16u);
  // Computed independently: base64(sha1(nonce + created + password)).
  EXPECT_EQ(passwordDigest(sNonce, "2010-09-16T07:50:45Z", "userpassword"), "tuPHnTkVsKCkmge1NLPppEcEAAD=");
  EXPECT_EQ(base64Encode(sNonce), "LKqI6G/AikKCQrN0zqZFlg==");
  std::string s;
  EXPECT_FALSE(base64Decode("not base64!", &s));
  // "YWJj" is already a complete group, so the extra "=" makes five characters, which is no
  // multiple of four.
  EXPECT_FALSE(base64Decode("YWJj=", &s));
  EXPECT_TRUE(sameSecret("abc", "abc"));
  EXPECT_FALSE(sameSecret("abc", "abd"));
  EXPECT_FALSE(sameSecret("abc", "ab"));
}

TEST(Credentials, ConfValueReadsTheHomesConfiguration) {
  const std::string sHome = tempPath("home");
  ::mkdir(sHome.c_str(), 0700);
  {
    std::ofstream out(sHome + "/tesk.conf");
    out << "# c\nUsersFile:/x/users\nLogPath:/x/log\n";
  }
  EXPECT_EQ(confValue(sHome, CONF_USERS_FILE), "/x/users");
  // A key that the file does not contain gives an empty string.
  EXPECT_EQ(confValue(sHome, CONF_DIGEST_SECRETS_FILE), "");
  std::remove((sHome + "/tesk.conf").c_str());
  ::rmdir(sHome.c_str());
}

TEST(Credentials, DateTimesOfTokens) {
  // The valid rows all name one moment: 11:20:30+01:00 is an hour less in UTC, 09:20:30-01:00 an
  // hour more, and both give 10:20:30. Fractions of a second are dropped. -1 stands for text that
  // is refused.
  struct Case {
    const char* text;
    long long seconds;
  } const kCases[] = {
      {"2025-01-05T10:20:30Z", 1736072430},
      {"2025-01-05T10:20:30.123456Z", 1736072430},
      {"2025-01-05T10:20:30", 1736072430},        // no zone: UTC
      {"2025-01-05T11:20:30+01:00", 1736072430},  // as Python's isoformat writes it
      {"2025-01-05T09:20:30-01:00", 1736072430},
      {"2025-01-05T10:20:30.Z", -1},
      {"2025-01-05 10:20:30Z", -1},
      {"2025-1-05T10:20:30Z", -1},
      {"2025-01-05T10:20:30+0100", -1},
      {"2025-01-05T10:20:30Zjunk", -1},
      {"2025-13-05T10:20:30Z", -1},
      {" 025-01-05T10:20:30Z", -1},
      {"", -1},
  };
  for (const Case& c : kCases) EXPECT_EQ(parseDateTime(c.text), c.seconds) << c.text;
}

TEST(Credentials, BasicAuthorizationValues) {
  // The scheme matches in any case and needs a space after it. An empty password is accepted, an
  // empty name is not. The row with the NUL passes its length of 9, as the string would otherwise
  // end at "alice:p".
  struct Case {
    std::string value;
    bool ok;
    const char* user;
    const char* password;
  } const kCases[] = {
      {"Basic " + base64Encode("alice:s3cret"), true, "alice", "s3cret"},
      {"basic   " + base64Encode("alice:a:b c") + " ", true, "alice", "a:b c"},  // the first colon splits
      {"Basic " + base64Encode("alice:"), true, "alice", ""},
      {"Basic " + base64Encode("alice"), false, "", ""},
      {"Basic " + base64Encode(":pw"), false, "", ""},
      {"Basic " + base64Encode("bad name:pw"), false, "", ""},
      {"Basic " + base64Encode(std::string("alice:p\0w", 9)), false, "", ""},
      {"Bearer abc", false, "", ""},
      {"Basic", false, "", ""},
      {"Basic !!!", false, "", ""},
      {"Basicx" + base64Encode("alice:pw"), false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    std::string u, p;
    EXPECT_EQ(parseBasicAuthorization(c.value, &u, &p), c.ok);
    // Both strings start empty, so for a refused value this checks that no half-parsed name or
    // password is handed out.
    EXPECT_EQ(u, c.user);
    EXPECT_EQ(p, c.password);
  }
}
