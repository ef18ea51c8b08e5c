// The Greeter service: the one line of logic is the author's, the rest is
// generated from Greeter.yaml.
#include "GreeterService.h"

class Greeter : public GreeterService {
  std::string greet(const std::string& name) override { return "Hello, " + name; }
};

TESK_EXPORT_OBJECT_HANDLER(Greeter)
