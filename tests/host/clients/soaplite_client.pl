#!/usr/bin/perl
# Calls every operation of the sample services through Perl SOAP::Lite and
# checks that each value comes back as it was sent. The calculators are called
# through stubs made from their WSDL documents (SOAP::Lite->service); the
# others by name with typed values, as SOAP::Lite clients usually are.
#
#   soaplite_client.pl http://127.0.0.1:PORT
#
# Prints one line per case ("ok" or "FAIL" with what came back) and exits 1
# when any case fails.
use strict;
use warnings;
use SOAP::Lite;
use File::Temp ();
use LWP::UserAgent ();

my $base = shift or die "usage: $0 http://127.0.0.1:PORT\n";
$base =~ s{/+$}{};
my @results;

sub record { my ($name, $ok, $detail) = @_; push @results, [$name, $ok, $detail]; }

sub show {
  my ($v) = @_;
  return 'undef' unless defined $v;
  return '[' . join(', ', map { show($_) } @$v) . ']' if ref $v eq 'ARRAY';
  return '{' . join(', ', map { "$_=" . show($v->{$_}) } sort keys %$v) . '}' if ref $v eq 'HASH';
  return "'$v'";
}

# Runs one call; $want is a value to compare with or a code reference.
sub check {
  my ($name, $call, $want) = @_;
  my $got = eval { $call->() };
  if ($@) { record($name, 0, "died: $@"); return; }
  my $ok = ref $want eq 'CODE' ? $want->($got) : (defined $got && $got eq $want);
  record($name, $ok, show($got));
}

# A client for one service namespace, calling operations by name.
sub rpc_client {
  my ($service, $ns) = @_;
  return SOAP::Lite->proxy("$base/tesk/$service", timeout => 30)->ns($ns, 'ns1')
                   ->on_action(sub { "$ns#$_[1]" })->on_fault(sub { $_[1] });
}

sub result_of {
  my ($som) = @_;
  die "no reply\n" unless ref $som;
  die 'fault: ' . $som->faultstring . "\n" if $som->fault;
  return $som->result;
}

sub fault_of {
  my ($som) = @_;
  return ref $som && $som->fault ? $som->faultstring : '(no fault)';
}

# The stubs that SOAP::Lite makes from a WSDL always call the address the WSDL
# names, so the document is read from the server and given to SOAP::Lite with
# the address of this server, as a client of a server elsewhere would do.
sub wsdl_here {
  my ($name) = @_;
  my $reply = LWP::UserAgent->new(timeout => 30)->get("$base/tesk/$name?wsdl");
  die 'GET of the WSDL: ' . $reply->status_line . "\n" unless $reply->is_success;
  (my $text = $reply->decoded_content) =~ s{(<(?:\w+:)?address\s+location=")[^"]*(")}{$1$base/tesk/$name$2}g;
  my $file = File::Temp->new(SUFFIX => '.wsdl');
  print $file $text;
  close $file;
  return $file;
}

# ---- Calculator and CCalculator, through their WSDL ----------------------------
for my $name (qw(Calculator CCalculator)) {
  my $wsdl;
  my $stub = eval { $wsdl = wsdl_here($name); SOAP::Lite->service('file://' . $wsdl->filename) };
  if (!$stub) { record("$name WSDL", 0, "died: $@"); next; }
  $stub->on_fault(sub { my ($s, $r) = @_; die(ref $r ? 'fault: ' . $r->faultstring . "\n" : "transport: $r\n") });
  check("$name add", sub { $stub->add(2, 3) }, 5);
  check("$name sub", sub { $stub->sub(2, 3) }, -1);
  check("$name mul", sub { $stub->mul(6, 7) }, 42);
  check("$name div", sub { $stub->div(7, 2) }, 3);
  for my $f ([div => [1, 0], 'Division by zero'], [add => [2147483647, 1], 'Integer overflow']) {
    my ($op, $args, $text) = @$f;
    my $r = eval { $stub->$op(@$args); '(no fault)' };
    $r = $@ if $@;
    record("$name $op fault", $r =~ /\Q$text\E/ ? 1 : 0, $r);
  }
}

# ---- InteropBase ---------------------------------------------------------------
{
  my $ns = 'http://soapinterop.org/';
  my $xsd = 'http://soapinterop.org/xsd';
  my $c = rpc_client('InteropBase', $ns);
  my $call = sub { my ($op, @params) = @_; result_of($c->call($op => @params)) };
  my $struct = sub {
    my ($name) = @_;
    return SOAP::Data->name($name => \SOAP::Data->value(
        SOAP::Data->name(varString => 'struct <&>')->type('string'),
        SOAP::Data->name(varInt => 7)->type('int'),
        SOAP::Data->name(varFloat => 1.5)->type('float')))->type('ns2:SOAPStruct')
      ->attr({'xmlns:ns2' => $xsd});
  };
  my $same_struct = sub {
    my ($s) = @_;
    return ref $s eq 'HASH' && $s->{varString} eq 'struct <&>' && $s->{varInt} == 7 && $s->{varFloat} == 1.5;
  };
  check('InteropBase echoString',
        sub { $call->(echoString => SOAP::Data->name(inputString => "Hello <&> w\x{f6}rld")->type('string')) },
        "Hello <&> w\x{f6}rld");
  check('InteropBase echoStringArray',
        sub { $call->(echoStringArray => SOAP::Data->name(inputStringArray => ['a', 'b c', 'd'])) },
        sub { show($_[0]) eq show(['a', 'b c', 'd']) });
  check('InteropBase echoInteger',
        sub { $call->(echoInteger => SOAP::Data->name(inputInteger => -42)->type('int')) }, -42);
  check('InteropBase echoIntegerArray',
        sub { $call->(echoIntegerArray => SOAP::Data->name(inputIntegerArray =>
                [map { SOAP::Data->type(int => $_) } (1, -2, 3)])) },
        sub { show($_[0]) eq show([1, -2, 3]) });
  check('InteropBase echoFloat',
        sub { $call->(echoFloat => SOAP::Data->name(inputFloat => 1.5)->type('float')) },
        sub { defined $_[0] && $_[0] == 1.5 });
  check('InteropBase echoFloatArray',
        sub { $call->(echoFloatArray => SOAP::Data->name(inputFloatArray =>
                [map { SOAP::Data->type(float => $_) } (1.5, -2.25)])) },
        sub { ref $_[0] eq 'ARRAY' && @{$_[0]} == 2 && $_[0][0] == 1.5 && $_[0][1] == -2.25 });
  check('InteropBase echoStruct', sub { $call->(echoStruct => $struct->('inputStruct')) }, $same_struct);
  check('InteropBase echoStructArray',
        sub { $call->(echoStructArray => SOAP::Data->name(inputStructArray =>
                [map { $struct->('item') } (1, 2)])) },
        sub { ref $_[0] eq 'ARRAY' && @{$_[0]} == 2 && !grep { !$same_struct->($_) } @{$_[0]} });
  check('InteropBase echoVoid', sub { my $r = $c->call('echoVoid'); die fault_of($r) if $r->fault; 'void' },
        'void');
  check('InteropBase echoBase64',
        sub { $call->(echoBase64 => SOAP::Data->name(inputBase64 => "\x00\x01binary\xff")->type('base64')) },
        "\x00\x01binary\xff");
  check('InteropBase echoDate',
        sub { $call->(echoDate => SOAP::Data->name(inputDate => '2026-12-20T10:11:12Z')->type('dateTime')) },
        sub { defined $_[0] && $_[0] =~ /^2026-12-20T10:11:12(\.0+)?(Z|\+00:00)?$/ });
  check('InteropBase echoHexBinary',
        sub { $call->(echoHexBinary => SOAP::Data->name(inputHexBinary => 'DEADBEEF')->type('hexBinary')) },
        sub { defined $_[0] && uc($_[0]) eq 'DEADBEEF' });
  check('InteropBase echoDecimal',
        sub { $call->(echoDecimal => SOAP::Data->name(inputDecimal => '123.456')->type('decimal')) },
        sub { defined $_[0] && $_[0] == 123.456 });
  check('InteropBase echoBoolean',
        sub { $call->(echoBoolean => SOAP::Data->name(inputBoolean => 'true')->type('boolean')) },
        sub { defined $_[0] && ($_[0] eq 'true' || $_[0] eq '1') });
  # An empty array, a nil string, line ends and tabs come back as they went.
  check('InteropBase echoStringArray empty',
        sub { $call->(echoStringArray => SOAP::Data->name(inputStringArray => [])) },
        sub { ref $_[0] eq 'ARRAY' && @{$_[0]} == 0 });
  check('InteropBase echoString nil',
        sub { my $r = $c->call(echoString => SOAP::Data->name('inputString')->type('string')->value(undef));
              die fault_of($r) . "\n" if $r->fault; [$r->result] },
        sub { ref $_[0] eq 'ARRAY' && !defined $_[0][0] });
  check('InteropBase echoString CR LF TAB',
        sub { $call->(echoString => SOAP::Data->name(inputString => "a\r\nb\tc\r")->type('string')) },
        "a\r\nb\tc\r");
  # A value that is not of its type: a Client fault naming the element.
  my $r = $c->call(echoInteger => SOAP::Data->name(inputInteger => '12abc')->type('int'));
  record('InteropBase echoInteger type mismatch',
         (ref $r && $r->fault && $r->faultcode =~ /:Client$/ &&
          $r->faultstring eq "type mismatch: xsd:int expected in element 'inputInteger'") ? 1 : 0,
         ref $r && $r->fault ? $r->faultcode . ' ' . $r->faultstring : '(no fault)');
}

# ---- EchoDoc: document/literal, children qualified -----------------------------
# The method element carries the service's namespace as its default namespace,
# which the children inherit; the struct's fields are in the struct's own
# namespace, as the WSDL's schema says.
{
  my $ns = 'http://tesk.example.org/EchoDoc';
  my $xsd = 'http://soapinterop.org/xsd';
  my $c = SOAP::Lite->proxy("$base/tesk/EchoDoc", timeout => 30)->default_ns($ns)
                    ->on_action(sub { "$ns#$_[1]" })->on_fault(sub { $_[1] });
  my $field = sub { my ($name, $value, $type) = @_; SOAP::Data->name("s:$name" => $value)->type($type)
                                                               ->attr({'xmlns:s' => $xsd}) };
  check('EchoDoc echoString',
        sub { result_of($c->call(echoString => SOAP::Data->name(input => 'literal <&>')->type('string'))) },
        'literal <&>');
  check('EchoDoc echoStruct',
        sub { result_of($c->call(echoStruct => SOAP::Data->name(input => \SOAP::Data->value(
                $field->(varString => 'doc <&>', 'string'), $field->(varInt => -3, 'int'),
                $field->(varFloat => 0.25, 'float'))))) },
        sub { ref $_[0] eq 'HASH' && $_[0]{varString} eq 'doc <&>' && $_[0]{varInt} == -3 && $_[0]{varFloat} == 0.25 });
  # Nil comes back as nil, line ends and tabs as they went.
  check('EchoDoc echoString nil',
        sub { my $r = $c->call(echoString => SOAP::Data->name('input')->type('string')->value(undef));
              die 'fault: ' . $r->faultstring . "\n" if $r->fault; [$r->result] },
        sub { ref $_[0] eq 'ARRAY' && !defined $_[0][0] });
  check('EchoDoc echoString CR LF TAB',
        sub { result_of($c->call(echoString => SOAP::Data->name(input => "a\r\nb\tc\r")->type('string'))) },
        "a\r\nb\tc\r");
  # A field of the wrong type: a Client fault naming it.
  my $r = $c->call(echoStruct => SOAP::Data->name(input => \SOAP::Data->value(
            $field->(varString => 'x', 'string'), $field->(varInt => 'abc', 'string'),
            $field->(varFloat => 1, 'float'))));
  record('EchoDoc echoStruct type mismatch',
         (ref $r && $r->fault && $r->faultcode =~ /:Client$/ &&
          $r->faultstring eq "type mismatch: xsd:int expected in element 'varInt'") ? 1 : 0,
         ref $r && $r->fault ? $r->faultcode . ' ' . $r->faultstring . ' detail ' . show($r->faultdetail) : '(no fault)');
}

my $failed = 0;
for my $r (@results) {
  my ($name, $ok, $detail) = @$r;
  $failed++ unless $ok;
  binmode STDOUT, ':encoding(UTF-8)';
  printf "%-4s %s%s\n", $ok ? 'ok' : 'FAIL', $name, $ok ? '' : ": $detail";
}
printf "SOAP::Lite: %d of %d cases passed\n", @results - $failed, scalar @results;
exit($failed || !@results ? 1 : 0);
