// File: WSDDDiagnosticsTest.cpp
// What the descriptor reader says about a descriptor: a malformed one by line,
// column and the parser's reason; what it skips or cannot serve as warnings
// naming the place; and at start-up the same on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WsddTestSupport.h"
#include "wsdd/WSDDDocument.h"

using wsddtest::ScratchDir;

namespace {

// Stands where a file's quoted path would stand in a message. The cases store only what follows
// it, and the test puts the two together before comparing.
const char kText[] = "the deployment text";

// One descriptor text and the whole outcome expected of it. Warnings alone do not fail an update:
// the cases that list them expect result 0, while the malformed ones expect -1 and an error.
struct DiagnosticCase {
  // Becomes the last part of the generated test's name, so it must be unique in the table and hold
  // only letters, digits and underscores, as GoogleTest requires.
  const char* pcName;
  const char* pcText;
  int iResult;
  // Must not be null, because the test reads its first character to tell whether an error is
  // expected.
  const char* pcError;                // after "the deployment text", "" for none
  std::vector<std::string> warnings;  // each after "the deployment text"
};

// A service that serves, for the cases that need one around what they test.
#define GOOD_SERVICE                               \
  "<service name=\"Calc\" provider=\"CPP:RPC\">\n" \
  "  <parameter name=\"className\" value=\"libcalc.so\"/>\n"

const DiagnosticCase kCases[] = {
    {"WellFormedAndComplete", "<deployment>\n" GOOD_SERVICE "</service>\n</deployment>", 0, "", {}},
    {"MismatchedTag",
     "<deployment>\n  <service name=\"s\">\n  </deployment>",
     -1,
     " line 3, column 5: mismatched tag",
     {}},
    {"CutOff", "<deployment>\n<service name=\"s\">", -1, " line 2, column 19: no element found", {}},
    {"NotXml", "deployment", -1, " line 1, column 1: syntax error", {}},
    {"DocumentType",
     "<!DOCTYPE deployment []>\n<deployment/>",
     -1,
     " line 1, column 22: document type declarations are not accepted",
     {}},
    // Taken silently before: a misspelt parameter leaves the service without
    // its library.
    {"MisspeltParameter",
     "<deployment>\n<service name=\"Calc\" provider=\"CPP:RPC\">\n  <paramter name=\"className\" value=\"x.so\"/>\n"
     "</service>\n</deployment>",
     0,
     "",
     {" line 3, column 3: unknown element 'paramter' in service 'Calc'; it is ignored with its content",
      " line 2, column 1: service 'Calc' names no library (no parameter 'className'); its requests cannot be "
      "served"}},
    {"UnknownProvider",
     "<deployment>\n<service name=\"Calc\" provider=\"CPP:RCP\">\n"
     "  <parameter name=\"className\" value=\"libcalc.so\"/>\n</service>\n</deployment>",
     0,
     "",
     {" line 2, column 1: service 'Calc': unknown provider 'CPP:RCP' (known: C:RPC, C:DOCUMENT, CPP:RPC, "
      "CPP:DOCUMENT, MS:COM); its requests cannot be served"}},
    {"NoProvider",
     "<deployment>\n<service name=\"Calc\">\n  <parameter name=\"className\" value=\"libcalc.so\"/>\n</service>\n"
     "</deployment>",
     0,
     "",
     {" line 2, column 1: service 'Calc' names no provider; its requests cannot be served"}},
    {"UnknownAttributes",
     "<deployment>\n<service name=\"Calc\" provider=\"CPP:RPC\" scope=\"x\" xml:lang=\"en\">\n"
     "  <parameter name=\"className\" value=\"libcalc.so\" valeu=\"y\"/>\n</service>\n</deployment>",
     0,
     "",
     {" line 2, column 1: unknown attribute 'scope' of service 'Calc'; it is ignored",
      " line 3, column 3: unknown attribute 'valeu' of a parameter in service 'Calc'; it is ignored"}},
    {"MisplacedElements",
     "<deployment>\n" GOOD_SERVICE "  <service name=\"inner\"/>\n  <requestFlow><transport name=\"http\"/>"
     "</requestFlow>\n</service>\n</deployment>",
     0,
     "",
     {" line 4, column 3: element 'service' has no place in service 'Calc'; it is ignored with its content",
      " line 5, column 16: element 'transport' has no place in the request flow of service 'Calc'; it is "
      "ignored with its content"}},
    {"WrongRoot",
     "<deploy>\n<service name=\"s\"/>\n</deploy>",
     0,
     "",
     {" line 1, column 1: the root element 'deploy' is neither 'deployment' nor 'undeployment'; nothing in it is "
      "read"}},
    {"HandlersThatCannotServe",
     "<deployment>\n<handler name=\"alone\" type=\"liba.so\"/>\n<globalConfiguration>\n"
     "  <parameter name=\"p\" value=\"1\"/>\n"
     "  <requestFlow><handler name=\"untyped\"><parameter name=\"v\"/></handler></requestFlow>\n"
     "</globalConfiguration>\n<transport name=\"ftp\"/>\n</deployment>",
     0,
     "",
     {" line 2, column 1: handler 'alone' stands outside any flow and has no effect",
      " line 4, column 3: parameter 'p' has no effect in the global configuration",
      " line 5, column 40: a parameter without a value attribute in handler 'untyped' in the request flow of the "
      "global configuration is ignored",
      " line 5, column 16: handler 'untyped' names no library (no attribute 'type'); the requests that need it "
      "cannot be served",
      " line 7, column 1: transport 'ftp' is neither 'http' nor 'smtp'; its handlers are filed under http"}},
    // Undeploying needs names only.
    {"UndeploymentNeedsNames", "<undeployment>\n<service name=\"Calc\"/>\n</undeployment>", 0, "", {}},
};

// Holds no state of its own; each case builds a fresh deployment and document in the test body.
class DiagnosticsTable : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(DiagnosticsTable, NamesLineColumnAndReason) {
  const DiagnosticCase& c = GetParam();
  WSDDDeployment deployment;
  WSDDDocument document(nullptr);
  // The log is shared by the tests of this program, so its length is noted first and only what
  // this case adds is searched.
  const size_t iLogBefore = wsddtest::ParserEnvironment::log().size();
  EXPECT_EQ(document.updateDeployment(c.pcText, &deployment), c.iResult);
  // Without an expected error the string must be empty, not the bare prefix.
  EXPECT_EQ(document.getError(), *c.pcError ? std::string(kText) + c.pcError : std::string());
  std::vector<std::string> expected;
  for (const std::string& s : c.warnings) expected.push_back(kText + s);
  // Compares the whole list, so a missing, extra or reordered warning fails. The log searches
  // below only show that expected messages are present.
  EXPECT_EQ(document.getWarnings(), expected);

  // Each also in the trace log: warnings as warnings, a refused text with its
  // reason.
  const std::string sLog = wsddtest::ParserEnvironment::log().substr(iLogBefore);
  if (!expected.empty()) {
    EXPECT_NE(sLog.find(" WARN [WSDDDocument.cpp:"), std::string::npos) << sLog;
  }
  // The closing newline pins the end of the message; a logged line that ran on after the expected
  // words would not match.
  for (const std::string& s : expected)
    EXPECT_NE(sLog.find("Deployment descriptor warning: " + s + "\n"), std::string::npos) << sLog;
  // The error already begins with the name of the text, so only the log's own lead-in is added.
  if (*c.pcError) {
    EXPECT_NE(sLog.find("Deployment update refused: " + document.getError() + "\n"), std::string::npos) << sLog;
  }
}

// Names each test after its case, as in
// Descriptors/DiagnosticsTable.NamesLineColumnAndReason/CutOff, so that one can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Descriptors, DiagnosticsTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiagnosticCase>& info) { return info.param.pcName; });

// At start-up the file's path is named, and what the trace log gets goes to
// standard error too.
TEST(Diagnostics, StartUpNamesTheFileOnStandardError) {
  ScratchDir dir;
  dir.write("bad.wsdd", "<deployment>\n  <service name=\"s\">\n  </deployment>\n");
  dir.write("odd.wsdd",
            "<deployment>\n<service name=\"s\" provider=\"CPP:RPC\">\n"
            "<parameter name=\"className\" value=\"l.so\"/><paramter/></service>\n</deployment>\n");
  // The expected standard error is complete, final newline included. The expected log part stops
  // after the source file's name and colon, so it does not depend on what follows there.
  struct Case {
    const char* pcFile;
    int iResult;
    std::string sStderr;
    std::string sLog;
  };
  const std::string sBad = "'" + dir.path("bad.wsdd") + "'";
  const std::string sOdd = "'" + dir.path("odd.wsdd") + "'";
  // This file is not written to the directory, so opening it fails and the message ends with the
  // system's own reason.
  const std::string sMissing = "'" + dir.path("missing.wsdd") + "'";
  const Case kCases[] = {
      {"bad.wsdd", -1, "Deployment descripter loading failed: " + sBad + " line 3, column 5: mismatched tag\n",
       " CRITICAL [WSDDDocument.cpp:"},
      {"missing.wsdd", -1,
       "Deployment descripter loading failed: " + sMissing + ": cannot be read: No such file or directory\n",
       " CRITICAL [WSDDDocument.cpp:"},
      {"odd.wsdd", 0,
       "Deployment descriptor warning: " + sOdd +
           " line 3, column 43: unknown element 'paramter' in service 's'; it is ignored with its content\n",
       " WARN [WSDDDocument.cpp:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcFile);
    WSDDDeployment deployment;
    const size_t iLogBefore = wsddtest::ParserEnvironment::log().size();
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Runs with both output streams captured. The checks are EXPECT, not ASSERT, so a failure
    // still reaches the calls that end the captures; GoogleTest allows only one capture of a
    // stream at a time.
    EXPECT_EQ(deployment.loadWSDD(dir.path(c.pcFile).c_str()), c.iResult);
    ::testing::internal::GetCapturedStdout();
    // An exact comparison, so each load must write its one message and nothing more.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.sStderr);
    const std::string sLog = wsddtest::ParserEnvironment::log().substr(iLogBefore);
    EXPECT_NE(sLog.find(c.sLog), std::string::npos) << sLog;
    // The same text, newline included, must appear unbroken in the log.
    EXPECT_NE(sLog.find(c.sStderr), std::string::npos) << sLog;
  }
}

}  // namespace
