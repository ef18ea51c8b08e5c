#!/usr/bin/perl
print "SOAP::Lite: 0 of 0\n"; exit 1;
