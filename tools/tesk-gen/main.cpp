// File: main.cpp
// tesk-gen: from a service description to the WSDL, the typed skeleton in
// C++ or C, the server.wsdd entry and a CMake snippet; or from a WSDL back to
// a description.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Description.h"
#include "WsdlReader.h"
#include "Writers.h"

namespace {

// Runs one of two jobs that share the same generator and writer. A description is read and its
// files generated, or a WSDL is read back into a description, which is printed or, with --out,
// written beside the files generated from it. main collects the options in a loop and checks how
// they combine only afterwards. The exit status is 0 for success, 1 for a refused input or a
// failed write and 2 for a wrong command line.
const char kUsage[] =
    "Usage:\n"
    "  tesk-gen DESCRIPTION --out DIR [--library PATH]\n"
    "      Writes into DIR the service's WSDL (NAME.wsdl), its header and dispatch\n"
    "      source (NAMEService.h and NAMEService.cpp, or NAMEService.c for a service\n"
    "      in C), its server.wsdd entry (NAME.wsdd) and a CMake snippet (NAME.cmake).\n"
    "      PATH is the service library the server.wsdd entry names (default:\n"
    "      libNAME.so, NAME in lower case).\n"
    "  tesk-gen --outputs DESCRIPTION\n"
    "      Prints the names of the files the first form writes, one per line.\n"
    "  tesk-gen --from-wsdl WSDL [--language c++|c] [--out DIR [--library PATH]]\n"
    "      Prints the description of a WSDL document; with --out also writes it\n"
    "      (NAME.yaml) and the files of the first form into DIR.\n"
    "  tesk-gen --help\n"
    "\n"
    "A description is a YAML file:\n"
    "  service: Greeter\n"
    "  namespace: http://example.org/Greeter\n"
    "  style: rpc                # rpc (rpc/encoded) or document (document/literal wrapped)\n"
    "  language: c++             # c++ or c\n"
    "  types:                    # structs: name, then its fields in order\n"
    "    Point: [{x: int}, {y: int}]\n"
    "  faults:                   # declared faults: name, then the fields of the detail\n"
    "    NoSuchName: [{name: string}]\n"
    "  operations:\n"
    "    greet:\n"
    "      params: [{name: string}]\n"
    "      result: string\n"
    "      faults: [NoSuchName]\n"
    "Types: the XML Schema basic types by name (int, string, dateTime, ...), the\n"
    "structs, T[] for an array of T and a final ? for a value that may be nil.\n";

// Cuts after the last slash: "a/b/greeter.yaml" gives "greeter.yaml", and a path without a slash
// comes back whole.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the directory with its missing parents: for "a/b" first "a", then "a/b". A name that
// exists already counts as made, so a second run into the same DIR works.
bool makeDirs(const std::string& dir) {
  std::string partial;
  // The index runs one past the last character, because the last component has no slash after it
  // to trigger its mkdir.
  for (std::size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      // For an absolute path the prefix is still empty at the first slash, and mkdir of an empty
      // name would fail.
      if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (i < dir.size()) partial += dir[i];
  }
  return true;
}

// Stops at the first file that fails; those written before it stay on disk. Files of the same name
// are overwritten.
int writeAll(const std::string& dir, const std::vector<teskgen::GeneratedFile>& files) {
  if (!makeDirs(dir)) {
    std::cerr << "tesk-gen: cannot make " << dir << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  for (const teskgen::GeneratedFile& f : files) {
    const std::string path = dir + "/" + f.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << f.text;
    out.close();
    // Tested after close, since buffered text may reach the disk only then. A failed open leaves
    // the stream in the same failed state, so this one test covers opening, writing and closing.
    if (!out) {
      std::cerr << "tesk-gen: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}

// Without --library, a service named Greeter gets libgreeter.so.
teskgen::GenerateOptions optionsFor(const teskgen::Service& s, const std::string& source, const std::string& library) {
  teskgen::GenerateOptions o;
  o.sourceName = baseName(source);
  o.library = library.empty() ? "lib" + teskgen::lower(s.name) + ".so" : library;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string description, out, library, fromWsdl, language;
  bool outputs = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Captures i by reference, so taking a value also moves the loop past it. The next argument is
    // taken whatever it looks like: "--out --outputs" names a directory called "--outputs".
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        std::cerr << "tesk-gen: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      into = args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--out") {
      value(out);
    } else if (a == "--library") {
      value(library);
    } else if (a == "--from-wsdl") {
      value(fromWsdl);
    } else if (a == "--language") {
      value(language);
    } else if (a == "--outputs") {
      outputs = true;
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "tesk-gen: unknown option " << a << "\n" << kUsage;
      return 2;
    } else if (description.empty()) {
      description = a;
    } else {
      std::cerr << "tesk-gen: one description at a time (" << description << ", " << a << ")\n";
      return 2;
    }
  }
  try {
    // Presence is judged by the value not being empty, here and for the other options, so an
    // option given an empty string counts as not given.
    if (!fromWsdl.empty()) {
      if (!description.empty() || outputs) {
        std::cerr << "tesk-gen: --from-wsdl takes no description\n" << kUsage;
        return 2;
      }
      teskgen::Language lang = teskgen::Language::Cpp;
      if (language == "c") {
        lang = teskgen::Language::C;
      } else if (!language.empty() && language != "c++" && language != "cpp") {
        std::cerr << "tesk-gen: --language is c++ or c, not " << language << "\n";
        return 2;
      }
      teskgen::Service s = teskgen::readWsdl(fromWsdl, lang);
      const std::string yaml = teskgen::writeDescription(s);
      if (out.empty()) {
        std::cout << yaml;
        return 0;
      }
      // The generated files name this description as their source, not the WSDL, because it is
      // written into the same directory.
      const std::string source = s.name + ".yaml";
      std::vector<teskgen::GeneratedFile> files = {{source, yaml}};
      for (teskgen::GeneratedFile& f : teskgen::generate(s, optionsFor(s, source, library))) files.push_back(f);
      return writeAll(out, files);
    }
    if (description.empty()) {
      std::cerr << "tesk-gen: no description given\n" << kUsage;
      return 2;
    }
    if (!language.empty()) {
      std::cerr << "tesk-gen: --language is for --from-wsdl; a description names its language\n";
      return 2;
    }
    const teskgen::Service s = teskgen::readDescription(description);
    // Generated before --out is checked, because --outputs needs the names but no directory. A
    // refused description therefore exits with 1 even when --out is missing too.
    const std::vector<teskgen::GeneratedFile> files = teskgen::generate(s, optionsFor(s, description, library));
    if (outputs) {
      for (const teskgen::GeneratedFile& f : files) std::cout << f.name << "\n";
      return 0;
    }
    if (out.empty()) {
      std::cerr << "tesk-gen: --out DIR is needed\n" << kUsage;
      return 2;
    }
    return writeAll(out, files);
  } catch (const teskgen::Refusal& r) {
    // A refusal concerns the input and not the command line, hence status 1 and no usage text.
    std::cerr << r.what() << "\n";
    return 1;
  }
}
