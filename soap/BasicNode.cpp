// File: BasicNode.cpp
#include "BasicNode.h"

#include <cstdlib>
#include <cstring>

// Holds the node kind and an owned text; copying duplicates the text and destruction frees it.
BasicNode::BasicNode(NODE_TYPE type) : m_iNodeType(type), m_pcValue(nullptr) {}

BasicNode::BasicNode(const BasicNode& other)
    : m_iNodeType(other.m_iNodeType), m_pcValue(other.m_pcValue ? strdup(other.m_pcValue) : nullptr) {}

BasicNode::~BasicNode() { free(m_pcValue); }
