// File: ConnectionAuthTest.cpp
// tesk-server's HTTP Basic check of one connection: loopback addresses, one
// verification per connection, another header refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "BasicAuth.h"

using namespace teskhost;

TEST(ConnectionAuth, LoopbackAddresses) {
  struct Case {
    const char* address;
    bool loopback;
  } const kCases[] = {
      {"127.0.0.1", true}, {"127.255.0.9", true},       {"::1", true}, {"128.0.0.1", false}, {"10.0.0.1", false},
      {"::2", false},      {"::ffff:127.0.0.1", false},  // given as v4
      {"", false},         {"localhost", false}};
  for (const Case& c : kCases) EXPECT_EQ(isLoopback(c.address), c.loopback) << c.address;
}

TEST(ConnectionAuth, OneVerificationPerConnection) {
  const std::string sPath = ::testing::TempDir() + "/conn_auth_users_" + std::to_string(::getpid());
  std::string sError;
  ASSERT_TRUE(tesk_auth::Credentials::writeUser(sPath, {"alice", tesk_auth::hashPassword("pw"), {"calc"}}, &sError));
  tesk_auth::CredentialsFile users(sPath);
  const std::string sGood = "Basic " + tesk_auth::base64Encode("alice:pw");
  const std::string sBad = "Basic " + tesk_auth::base64Encode("alice:wrong");
  {
    ConnectionAuth conn;
    EXPECT_EQ(authenticate(&users, conn, "", "127.0.0.1").outcome, AuthResult::kNoCredentials);
    const AuthResult first = authenticate(&users, conn, sGood, "127.0.0.1");
    ASSERT_EQ(first.outcome, AuthResult::kUser);
    EXPECT_EQ(first.sUser, "alice");
    EXPECT_EQ(first.sRoles, "calc");
    // The file changes; this connection keeps its answer for the same header.
    std::remove(sPath.c_str());
    EXPECT_EQ(authenticate(&users, conn, sGood, "127.0.0.1").outcome, AuthResult::kUser);
    EXPECT_EQ(authenticate(&users, conn, sBad, "127.0.0.1").outcome, AuthResult::kRefused);
  }
  {
    ConnectionAuth conn;
    ASSERT_TRUE(tesk_auth::Credentials::writeUser(sPath, {"alice", tesk_auth::hashPassword("pw"), {}}, &sError));
    EXPECT_EQ(authenticate(&users, conn, sBad, "127.0.0.1").outcome, AuthResult::kRefused);
    // A refused connection stays refused, also for the right password.
    EXPECT_EQ(authenticate(&users, conn, sGood, "127.0.0.1").outcome, AuthResult::kRefused);
  }
  {
    ConnectionAuth conn;
    EXPECT_EQ(authenticate(&users, conn, sGood, "192.0.2.7").outcome, AuthResult::kNotOverTls);
    EXPECT_EQ(authenticate(nullptr, conn, sGood, "::1").outcome, AuthResult::kRefused);  // no users file
  }
  std::remove(sPath.c_str());
}
