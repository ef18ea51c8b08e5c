// File: serializer_messages_test.cpp
