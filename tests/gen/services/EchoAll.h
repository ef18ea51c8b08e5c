// File: EchoAll.h
// The operations of the AllTypes descriptions, echoing what they receive,
// for either generated base class (include its header first):
//   class AllTypes : public EchoAll<AllTypesService> {};
#ifndef TESK_TESTS_GEN_ECHOALL_H
#define TESK_TESTS_GEN_ECHOALL_H

#include <sstream>

// Supplies the bodies of the operations that the generated base declares, so one implementation
// serves each service class that derives from it. Nearly all return their argument unchanged,
// which lets a caller compare what went out with what came back; combine and check compute
// something instead. Names such as Basics, Outer and Invalid do not depend on Base, so the
// compiler looks them up where this template is defined, and the generated header must already
// have declared them. No state is kept between calls.
template <class Base>
class EchoAll : public Base {
 public:
  int echoInt(int v) override { return v; }
  bool echoBoolean(bool v) override { return v; }
  unsigned int echoUnsignedInt(unsigned int v) override { return v; }
  short echoShort(short v) override { return v; }
  unsigned short echoUnsignedShort(unsigned short v) override { return v; }
  signed char echoByte(signed char v) override { return v; }
  unsigned char echoUnsignedByte(unsigned char v) override { return v; }
  long echoLong(long v) override { return v; }
  long echoInteger(long v) override { return v; }
  unsigned long echoUnsignedLong(unsigned long v) override { return v; }
  float echoFloat(float v) override { return v; }
  double echoDouble(double v) override { return v; }
  double echoDecimal(double v) override { return v; }
  std::string echoString(const std::string& v) override { return v; }
  std::string echoAnyURI(const std::string& v) override { return v; }
  std::string echoQName(const std::string& v) override { return v; }
  std::vector<unsigned char> echoHexBinary(const std::vector<unsigned char>& v) override { return v; }
  std::vector<unsigned char> echoBase64Binary(const std::vector<unsigned char>& v) override { return v; }
  // The fields are copied as they stand; nothing here normalises them or applies a time zone.
  std::tm echoDateTime(const std::tm& v) override { return v; }
  std::tm echoDate(const std::tm& v) override { return v; }
  std::tm echoTime(const std::tm& v) override { return v; }
  long echoDuration(long v) override { return v; }
  Basics echoBasics(const Basics& v) override { return v; }
  std::vector<int> echoIntArray(const std::vector<int>& v) override { return v; }
  std::vector<std::string> echoStringArray(const std::vector<std::string>& v) override { return v; }
  Lists echoLists(const Lists& v) override { return v; }
  Outer echoOuter(const Outer& v) override { return v; }
  std::vector<Outer> echoOuterArray(const std::vector<Outer>& v) override { return v; }
  // An empty optional comes back empty, distinct from a present string of length zero.
  std::optional<std::string> echoOptString(const std::optional<std::string>& v) override { return v; }
  std::optional<Inner> echoOptInner(const std::optional<Inner>& v) override { return v; }
  std::optional<std::vector<int>> echoOptArray(const std::optional<std::vector<int>>& v) override { return v; }
  // Joins the arguments with bars, writing doubles at the stream's default six significant digits:
  // 1, "x" and {2.5, 3} give "1|x|2.5|3". An empty c adds nothing, leaving "1|x".
  std::string combine(int a, const std::string& b, const std::vector<double>& c) override {
    std::ostringstream out;
    out << a << "|" << b;
    for (double d : c) out << "|" << d;
    return out.str();
  }
  void ping() override {}
  int check(int v) override {
    // Zero passes; -5 throws Invalid with the message "negative: -5", the reason "below zero" and
    // the code -5.
    if (v < 0) throw Invalid("negative: " + std::to_string(v), "below zero", v);
    return v;
  }
};

#endif
