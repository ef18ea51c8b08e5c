// File: TempHome.h
// A temporary home directory for one test: made fresh, removed afterwards.
#ifndef TESK_TESTS_TEMPHOME_H
#define TESK_TESTS_TEMPHOME_H

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

// Gives a test its own directory under /tmp and deletes it with all its content when the object
// goes out of scope. File names are relative to that directory, and setEnv points TESK_HOME at it.
class TempHome {
 public:
  TempHome() {
    char acTemplate[] = "/tmp/tesk-home-XXXXXX";
    // mkdtemp fills in the X characters and returns null on failure, which leaves m_sDir empty.
    const char* pcDir = mkdtemp(acTemplate);
    m_sDir = pcDir ? pcDir : "";
  }
  ~TempHome() {
    const std::string sCmd = "rm -rf '" + m_sDir + "'";
    if (!m_sDir.empty() && std::system(sCmd.c_str()) != 0) std::perror("rm");
  }
  // A copy would delete the same directory a second time.
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& dir() const { return m_sDir; }
  std::string path(const std::string& sName) const { return m_sDir + "/" + sName; }

  // Writes the bytes to a file below the home, making one folder level if needed.
  void write(const std::string& sName, const std::string& sBytes) const {
    const size_t slash = sName.rfind('/');
    // For "a/b/c.txt" this creates "a/b".
    if (slash != std::string::npos) mkdir(sName.substr(0, slash));
    std::ofstream out(path(sName), std::ios::binary);
    out << sBytes;
  }
  void mkdir(const std::string& sName) const {
    const std::string sCmd = "mkdir -p '" + path(sName) + "'";
    if (std::system(sCmd.c_str()) != 0) std::perror("mkdir");
  }
  std::string read(const std::string& sName) const {
    std::ifstream in(path(sName), std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void setEnv() const { setenv("TESK_HOME", m_sDir.c_str(), 1); }

 private:
  std::string m_sDir;
};

#endif
