// File: serializer_ownership_test.cpp
