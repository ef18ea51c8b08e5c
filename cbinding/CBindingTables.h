// File: CBindingTables.h
// The three function tables through which services written in C reach the
// message context, the serializer and the deserializer (TeskCBinding.h).
// Start-up fills them once, in this order, before the first request:
//   IWrapperSoapDeSerializer::s_Initialize();   // the deserializer's 52 entries
//   CBinding::initializeSerializerTable();      // the serializer's 18
//   CBinding::initializeMessageDataTable();     // the message context's 3
// Each also hands its table to the objects that give it to C code. Calling one
// again changes nothing.
#ifndef TESK_CBINDING_CBINDINGTABLES_H
#define TESK_CBINDING_CBINDINGTABLES_H

namespace CBinding {

void initializeSerializerTable();
void initializeMessageDataTable();

}  // namespace CBinding

#endif
