// File: SoapEnvVersions.cpp
// The SOAP version table.
#include "values/SoapEnvVersions.h"

#include "values/SoapNamespaces.h"

static_assert(sizeof(SoapEnvVersionsStruct) == 18 * sizeof(const char*), "a row is 18 strings");

const SoapEnvVersionsStruct gs_SoapEnvVersionsStruct[SOAP_VERSION_COUNT] = {
    // SOAPVER_11
    {SOAP11_ENVELOPE_URI,
     "SOAP-ENV",
     {"Envelope", "Header", "Body", "mustUnderstand", "actor", "encodingStyle", "Fault", "faultcode", "faultstring",
      "faultactor", "detail", "multiRef", "type", "arrayType", "href", "id"}},
    // SOAPVER_12
    {SOAP12_ENVELOPE_URI,
     "env",
     {"Envelope", "Header", "Body", "mustUnderstand", "actor", "encodingStyle", "Fault", "Code", "Reason", "Role",
      "Detail", "multiRef", "type", "arrayType", "href", "id"}},
};
