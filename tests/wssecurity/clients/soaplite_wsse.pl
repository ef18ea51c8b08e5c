#!/usr/bin/perl
# Calls Calculator.add through Perl SOAP::Lite with a WS-Security Security
# header written by hand (SOAP::Lite has no UsernameToken of its own): text
# and digest passwords, a replayed nonce, a stale creation time.
#
#   soaplite_wsse.pl http://127.0.0.1:PORT ALICE_PASSWORD BOB_PASSWORD
#
# Prints one line per case and exits 1 when any case fails.
use strict;
use warnings;
use SOAP::Lite;
use Digest::SHA qw(sha1);
use MIME::Base64 qw(encode_base64);
use POSIX qw(strftime);

my ($base, $alice, $bob) = @ARGV;
die "usage: $0 http://127.0.0.1:PORT ALICE_PASSWORD BOB_PASSWORD\n" unless defined $bob;
$base =~ s{/+$}{};
my $wsse = 'http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd';
my $wsu = 'http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd';
my $profile = 'http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0';
my $ns = 'http://tesk.example.org/Calculator';
my @results;

sub security {
  my (%t) = @_;
  my $created = strftime('%Y-%m-%dT%H:%M:%SZ', gmtime($t{created} // time));
  my $nonce = $t{nonce} // join('', map { chr(int(rand(256))) } 1 .. 16);
  my ($type, $password) = $t{digest}
      ? ('PasswordDigest', encode_base64(sha1($nonce . $created . $t{password}), ''))
      : ('PasswordText', $t{password});
  my $xml = qq{<wsse:Security xmlns:wsse="$wsse" xmlns:wsu="$wsu" soap:mustUnderstand="1">}
          . qq{<wsse:UsernameToken><wsse:Username>$t{user}</wsse:Username>}
          . qq{<wsse:Password Type="$profile#$type">$password</wsse:Password>}
          . '<wsse:Nonce>' . encode_base64($nonce, '') . '</wsse:Nonce>'
          . qq{<wsu:Created>$created</wsu:Created></wsse:UsernameToken></wsse:Security>};
  return SOAP::Header->type(xml => $xml);
}

sub case {
  my ($name, $header, $want) = @_;
  my $client = SOAP::Lite->proxy("$base/tesk/Calculator", timeout => 30)->ns($ns, 'ns1')
                         ->on_action(sub { "$ns#add" })->on_fault(sub { $_[1] });
  my $som = eval {
    $client->call('add', SOAP::Data->name(a => 2)->type('int'), SOAP::Data->name(b => 3)->type('int'), $header)
  };
  my $got = $@ ? "died: $@" : !ref $som ? 'no reply' : $som->fault ? $som->faultstring : $som->result;
  push @results, [$name, defined $got && $got eq $want, $got];
}

case('text', security(user => 'alice', password => $alice), '5');
case('digest', security(user => 'alice', password => $alice, digest => 1), '5');
case('text, wrong password', security(user => 'alice', password => $bob), 'wsse:FailedAuthentication');
case('digest, wrong password', security(user => 'alice', password => $bob, digest => 1), 'wsse:FailedAuthentication');
case('text, user without the role', security(user => 'bob', password => $bob), 'Not authorized');
case('digest, stale Created', security(user => 'alice', password => $alice, digest => 1, created => time - 3600),
     'wsse:FailedAuthentication');
my %fixed = (user => 'alice', password => $alice, digest => 1, nonce => "perl-nonce-$$-" . time, created => time);
case('digest, first use of a nonce', security(%fixed), '5');
case('digest, the same nonce again', security(%fixed), 'wsse:FailedAuthentication');

my $passed = 0;
for my $r (@results) {
  my ($name, $ok, $got) = @$r;
  $passed++ if $ok;
  print $ok ? "ok   $name\n" : "FAIL $name: got " . (defined $got ? "'$got'" : 'undef') . "\n";
}
print "SOAP::Lite: $passed of " . scalar(@results) . " cases passed\n";
exit($passed == @results ? 0 : 1);
