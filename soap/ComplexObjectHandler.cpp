// File: ComplexObjectHandler.cpp
#include "soap/ComplexObjectHandler.h"

#include "soap/SoapSerializer.h"

// Ties a service object to the functions that handle it; init nulls the pointers, which the
// destructor tests before it releases anything.
ComplexObjectHandler::ComplexObjectHandler() { init(); }

ComplexObjectHandler::~ComplexObjectHandler() {
  if (SoapSerializer::ms_bServer && m_pObject && m_pDelFunct) m_pDelFunct(m_pObject, false, 0);
}

void ComplexObjectHandler::init() {
  m_pObject = nullptr;
  m_pSZFunct = nullptr;
  m_pDelFunct = nullptr;
  m_pDZFunct = nullptr;
  m_pSizeFunct = nullptr;
  m_sTypeName.clear();
  m_sURI.clear();
}
