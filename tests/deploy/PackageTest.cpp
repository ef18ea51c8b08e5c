// File: PackageTest.cpp
// The Debian package of this build, unpacked with dpkg -x into a temporary
// root (tests/deploy/BuildPackage.cmake): what it holds, its tesk-server
// serving its sample home with its own libraries, and its systemd unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

// Inspects an already unpacked package in three independent tests: its files, links and control
// data, then its server and client at work, then its systemd unit. Since the package is unpacked
// and not installed, paths inside it still name the install prefix; the tests put the temporary
// root before them, or rewrite them in copies, so the unpacked files themselves stay unchanged.
// Shell commands go through output(), which gives back their text and exit status.
const std::string kWork = TESK_PACKAGE_WORK;
const std::string kRoot = kWork + "/root";
const std::string kPrefix = TESK_PACKAGE_PREFIX;  // where the package installs
// Plain concatenation, so the prefix has to be an absolute path starting with a slash.
const std::string kInRoot = kRoot + kPrefix;      // the same, unpacked
const std::string kBuild = TESK_BUILD_DIR;

// A command's standard output (and error); its exit status in *pStatus.
std::string output(const std::string& sCommand, int* pStatus = nullptr) {
  std::FILE* p = ::popen((sCommand + " 2>&1").c_str(), "r");
  std::string s;
  // *pStatus is left untouched here, so a status variable that started at -1 still reads as a
  // failure.
  if (p == nullptr) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
  const int iStatus = ::pclose(p);
  // A command ended by a signal has no exit status and is reported as -1.
  if (pStatus != nullptr) *pStatus = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
  return s;
}

std::string replaceAll(std::string s, const std::string& sFrom, const std::string& sTo) {
  // The search goes on behind the inserted text, because sTo may contain sFrom. With prefix /p and
  // root /r, "/p/bin" becomes "/r/p/bin", which holds "/p/" again; searching from the start would
  // never end. sFrom must not be empty, or the loop would not end either.
  for (size_t i = s.find(sFrom); i != std::string::npos; i = s.find(sFrom, i + sTo.size())) {
    s.replace(i, sFrom.size(), sTo);
  }
  return s;
}

TEST(Package, HoldsTheServerLibrariesHeadersServicesHomeAndManualPages) {
  const char* const kFiles[] = {
      "/bin/tesk-server",
      "/bin/tesk-call",
      "/Tesk/libs/libserver_engine.so.0",
      "/Tesk/libs/libtesk_xmlparser.so",
      "/Tesk/libs/libtesk_transport.so",
      "/include/tesk/SOAPTransport.h",
      "/include/tesk/BasicHandler.h",
      "/include/tesk/TeskXsdTypes.def",
      "/lib/cmake/Tesk/TeskConfig.cmake",
      "/lib/pkgconfig/tesk.pc",
      "/Tesk/services/libcalculator.so",
      "/Tesk/services/libcounter.so",
      "/Tesk/handlers/libprocessingtime_request.so",
      "/Tesk/home/tesk.conf",
      "/Tesk/home/server.wsdd",
      "/Tesk/home/logs",
      "/Tesk/home/wsdls/Calculator.wsdl",
      "/Tesk/home/wsdls/Counter.wsdl",
      "/share/man/man1/tesk-server.1.gz",
      "/share/man/man1/tesk-call.1.gz",
      "/bin/tesk-admin",
      "/share/man/man1/tesk-admin.1.gz",
      "/Tesk/services/libadminservice.so",
      "/Tesk/handlers/libwssecurity.so",
  };
  for (const char* pc : kFiles) EXPECT_TRUE(fileExists(kInRoot + pc)) << pc;
  // Outside the prefix: the unit, and links from the usual places.
  EXPECT_TRUE(fileExists(kRoot + "/usr/lib/systemd/system/tesk-server.service"));
  for (const char* pc : {"/usr/bin/tesk-server", "/usr/share/man/man1/tesk-call.1.gz"}) {
    // readlink writes no terminator. The zeroed buffer and the size less one make sure that there
    // is one.
    char target[512] = {};
    ASSERT_GT(::readlink((kRoot + pc).c_str(), target, sizeof target - 1), 0) << pc;
    // The comparison includes the slash after the prefix, so a sibling folder whose name merely
    // begins like the prefix does not pass.
    EXPECT_EQ(std::string(target).compare(0, kPrefix.size() + 1, kPrefix + "/"), 0) << target;
  }

#ifdef TESK_PACKAGE_HAS_MODULE
  // The Apache module, and its a2enmod files where a2enmod looks.
  EXPECT_TRUE(fileExists(kInRoot + "/lib/apache2/modules/mod_tesk.so"));
  for (const char* pc : {"/etc/apache2/mods-available/tesk.load", "/etc/apache2/mods-available/tesk.conf"}) {
    char target[512] = {};
    ASSERT_GT(::readlink((kRoot + pc).c_str(), target, sizeof target - 1), 0) << pc;
    EXPECT_EQ(std::string(target).compare(0, kPrefix.size() + 1, kPrefix + "/"), 0) << target;
    // The link's target is an absolute path of the installed system, so the root goes before it to
    // find the file in the unpacked tree.
    EXPECT_TRUE(fileExists(kRoot + target)) << target;
  }
  EXPECT_NE(
      readFile(kInRoot + "/etc/apache2/mods-available/tesk.load").find(kPrefix + "/lib/apache2/modules/mod_tesk.so"),
      std::string::npos);
#endif

  // The manual pages are the programs' --help.
  EXPECT_NE(output("zcat '" + kInRoot + "/share/man/man1/tesk-server.1.gz'").find("\\-\\-home"), std::string::npos);
  EXPECT_NE(output("zcat '" + kInRoot + "/share/man/man1/tesk-call.1.gz'").find("\\-\\-cacert"), std::string::npos);

  // Control data: the libraries it runs on, the maintainer scripts, and the
  // home's configuration and descriptor kept across upgrades.
  const std::string sControl = readFile(kWork + "/control/control");
  // The newline ends the name, so a longer package name starting with tesk does not match.
  EXPECT_NE(sControl.find("Package: tesk\n"), std::string::npos) << sControl;
  for (const char* pc : {"libgnutls30", "zlib1g", "libexpat1", "adduser"}) {
    EXPECT_NE(sControl.find(pc), std::string::npos) << pc << "\n" << sControl;
  }
  // Compared as a whole: a further file, a missing one or another order fails too.
  EXPECT_EQ(readFile(kWork + "/control/conffiles"),
            kPrefix + "/Tesk/home/tesk.conf\n" + kPrefix + "/Tesk/home/server.wsdd\n");
  const std::string sPostinst = readFile(kWork + "/control/postinst");
  EXPECT_NE(sPostinst.find("adduser --system"), std::string::npos);
  EXPECT_NE(sPostinst.find(kPrefix + "/Tesk/home"), std::string::npos);
  int iStatus = -1;
  // sh -n only parses the scripts and runs nothing. With && the status is 0 only if both parse.
  output("sh -n '" + kWork + "/control/postinst' && sh -n '" + kWork + "/control/postrm'", &iStatus);
  EXPECT_EQ(iStatus, 0);

  // Nothing names the build folder: not the text files, not a run path.
  for (const char* pc : {"/Tesk/home/tesk.conf", "/Tesk/home/server.wsdd", "/lib/pkgconfig/tesk.pc",
                         "/lib/cmake/Tesk/TeskConfig.cmake"}) {
    EXPECT_EQ(readFile(kInRoot + pc).find(kBuild), std::string::npos) << pc;
  }
  // Takes shared libraries by name and programs by their execute bit. Empty output, when no file
  // has a run path, passes as well.
  const std::string sPaths = output("find '" + kRoot +
                                    "' -type f \\( -name '*.so*' -o -perm -u+x \\) "
                                    "-exec readelf -d {} + | grep -E 'RPATH|RUNPATH'");
  EXPECT_EQ(sPaths.find(kBuild), std::string::npos) << sPaths;
}

// The packaged tesk-server on a copy of the packaged home whose paths lead
// to the copy and into the temporary root instead of the prefix.
TEST(Package, InstalledServerServesTheSampleHome) {
  TempHome home;
  for (const char* pc : {"tesk.conf", "server.wsdd"}) {
    // The home's paths must be replaced before the general prefix. The other way round,
    // /p/Tesk/home/ would first become /r/p/Tesk/home/, and the second replacement would then
    // leave /r in front of the copy's folder.
    const std::string sText =
        replaceAll(readFile(kInRoot + "/Tesk/home/" + pc), kPrefix + "/Tesk/home/", home.dir() + "/");
    writeFile(home.path(pc), replaceAll(sText, kPrefix + "/", kInRoot + "/"));
  }
  int iStatus = -1;
  // The * stands outside the quotes so that the shell expands it.
  output("cp '" + kInRoot + "/Tesk/home/wsdls/'*.wsdl '" + home.path("wsdls") + "'", &iStatus);
  ASSERT_EQ(iStatus, 0);

  ServerProcess server;
  // Port 0 lets the system choose a free port; the requests below ask server.port() for it.
  ASSERT_TRUE(
      server.start(kInRoot + "/bin/tesk-server", {"--home", home.dir(), "--port", "0"}, {{"LD_LIBRARY_PATH", "\x01"}}))
      << server.stderrText();

  const std::string kCalcNs = "http://tesk.example.org/Calculator";
  const std::string sAdd =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><ns1:add xmlns:ns1=\"" +
      kCalcNs +
      "\"><a xsi:type=\"xsd:int\">2</a><b xsi:type=\"xsd:int\">3</b></ns1:add></SOAP-ENV:Body>"
      "</SOAP-ENV:Envelope>";
  const std::string kFive = "<addReturn xsi:type=\"xsd:int\">5</addReturn>";
  const HttpResponse r = exchange(
      server.port(), request("POST", "/tesk/Calculator",
                             {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + kCalcNs + "#add\""}, sAdd));
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(kFive), std::string::npos) << r.body;

  // The session-scope sample counts per session.
  const std::string kCounterNs = "http://tesk.example.org/Counter";
  const auto increment = [&](const std::string& sCookie) {
    std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8",
                                        "SOAPAction: \"" + kCounterNs + "#increment\""};
    if (!sCookie.empty()) headers.push_back("Cookie: " + sCookie);
    return exchange(server.port(),
                    request("POST", "/tesk/Counter", headers,
                            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<SOAP-ENV:Body><ns1:increment xmlns:ns1=\"" +
                                kCounterNs + "\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>"));
  };
  const HttpResponse first = increment("");
  EXPECT_NE(first.body.find(">1</incrementReturn>"), std::string::npos) << first.body;
  // Keeps the name=value pair before the first semicolon and drops the cookie's attributes.
  // Without a cookie the next call would open a new session, and the check for 2 would fail.
  const std::string sCookie = first.header("set-cookie").substr(0, first.header("set-cookie").find(';'));
  EXPECT_NE(increment(sCookie).body.find(">2</incrementReturn>"), std::string::npos);

  EXPECT_NE(exchange(server.port(), request("GET", "/tesk/Counter?wsdl")).body.find("CounterBinding"),
            std::string::npos);

  // The packaged tesk-call, on the packaged transport library.
  writeFile(home.path("add.xml"), sAdd);
  // env -u removes any library path inherited from the test's environment, so the client has to
  // find its libraries without it.
  const std::string sCall = output("env -u LD_LIBRARY_PATH '" + kInRoot +
                                       "/bin/tesk-call' http://127.0.0.1:" + std::to_string(server.port()) +
                                       "/tesk/Calculator '" + kCalcNs + "#add' '" + home.path("add.xml") + "'",
                                   &iStatus);
  EXPECT_EQ(iStatus, 0) << sCall;
  EXPECT_NE(sCall.find(kFive), std::string::npos) << sCall;

  // Everything the server loaded of Tesk came from the package.
  const std::string sMaps = readFile("/proc/" + std::to_string(server.pid()) + "/maps");
  for (const char* pc : {"/Tesk/libs/libserver_engine.so.0", "/Tesk/libs/libtesk_xmlparser.so",
                         "/Tesk/services/libcalculator.so", "/Tesk/services/libcounter.so"}) {
    EXPECT_NE(sMaps.find(kInRoot + pc), std::string::npos) << pc;
  }
  // Names three subfolders and not the whole build folder, which would also match the unpacked
  // package if its work folder lies in there.
  for (const char* pc : {"/lib/", "/services/", "/handlers/"}) EXPECT_EQ(sMaps.find(kBuild + pc), std::string::npos);
  EXPECT_EQ(server.stop(), 0) << server.stderrText();
}

// systemd-analyze checks the unit (with its program's path leading into the
// temporary root) and rates its sandbox.
TEST(Package, SystemdUnitVerifies) {
  const std::string kAnalyze = "/usr/bin/systemd-analyze";
  if (!fileExists(kAnalyze)) GTEST_SKIP() << kAnalyze << " is not installed";
  TempHome dir;
  const std::string sUnit = dir.path("tesk-server.service");
  writeFile(sUnit,
            replaceAll(readFile(kRoot + "/usr/lib/systemd/system/tesk-server.service"), kPrefix + "/", kInRoot + "/"));
  int iStatus = -1;
  const std::string sVerify =
      output("cd '" + dir.dir() + "' && " + kAnalyze + " verify --man=no ./tesk-server.service", &iStatus);
  EXPECT_EQ(iStatus, 0) << sVerify;
  // verify can print warnings and still exit with 0, so its output must be empty as well.
  EXPECT_EQ(sVerify, "") << "warnings";
  // The offline mode rates the unit file given here, not a unit loaded on this machine.
  const std::string sSecurity = output(kAnalyze + " security --offline=yes --no-pager '" + sUnit + "'", &iStatus);
  const std::string kLevel = "Overall exposure level for tesk-server.service: ";
  const size_t iAt = sSecurity.find(kLevel);
  ASSERT_NE(iAt, std::string::npos) << sSecurity;
  // strtod reads the number right after the label and stops at the text behind it. The scale runs
  // from 0 to 10, and lower means less exposed.
  EXPECT_LE(std::strtod(sSecurity.c_str() + iAt + kLevel.size(), nullptr), 2.0) << sSecurity.substr(iAt);
}

}  // namespace
