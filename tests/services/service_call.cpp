// File: service_call.cpp
// One request through one service library with the harness:
//   service_call LIBRARY PROVIDER OPERATION [untyped] < request > reply
// PROVIDER is a descriptor's provider text (CPP:RPC, C:RPC, CPP:DOCUMENT,
// C:DOCUMENT); "untyped" accepts RPC parameters without xsi:type. Exit status
// 0 with the reply on standard output; 1 with the error code on standard error.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "ServiceHarness.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s LIBRARY PROVIDER OPERATION [untyped] < request\n", argv[0]);
    return 2;
  }
  struct {
    const char* text;
    PROVIDERTYPE provider;
  } const kProviders[] = {{"C:RPC", PROVIDER_C_RPC},
                          {"C:DOCUMENT", PROVIDER_C_DOCUMENT},
                          {"CPP:RPC", PROVIDER_CPP_RPC},
                          {"CPP:DOCUMENT", PROVIDER_CPP_DOCUMENT}};
  servicetest::Call call;
  call.provider = PROVIDER_UNKNOWN;
  for (const auto& p : kProviders)
    if (std::strcmp(p.text, argv[2]) == 0) call.provider = p.provider;
  if (call.provider == PROVIDER_UNKNOWN) {
    std::fprintf(stderr, "unknown provider %s\n", argv[2]);
    return 2;
  }
  call.library = argv[1];
  call.operation = argv[3];
  call.untyped = argc > 4 && std::strcmp(argv[4], "untyped") == 0;
  call.request.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

  servicetest::initializeEngineLayers(TESK_TEST_PARSER_LIB);
  servicetest::Outcome out = servicetest::run(call);
  if (out.code != 0) {
    std::fprintf(stderr, "error code %d %s\n", out.code, out.error.c_str());
    return 1;
  }
  std::fwrite(out.reply.data(), 1, out.reply.size(), stdout);
  return 0;
}
