#!/usr/bin/perl
# Calls the generated AllTypes services through Perl SOAP::Lite, by name with
# typed values as SOAP::Lite clients usually are, and checks that each value
# comes back exactly as it was sent: every basic type, arrays (also after
# other values and inside structs), nested structs, nil, several parameters,
# an operation without either and the declared fault with its detail.
#
#   soaplite_gen.pl http://127.0.0.1:PORT SERVICE...
#
# Prints one line per case ("ok", or "FAIL" with what came back) and exits 1
# when any case fails.
use strict;
use warnings;
use SOAP::Lite;

my $base = shift or die "usage: $0 http://127.0.0.1:PORT SERVICE...\n";
$base =~ s{/+$}{};
my @results;

sub show {
  my ($v) = @_;
  return 'undef' unless defined $v;
  return '[' . join(', ', map { show($_) } @$v) . ']' if ref $v eq 'ARRAY';
  return '{' . join(', ', map { "$_=" . show($v->{$_}) } sort keys %$v) . '}' if UNIVERSAL::isa($v, 'HASH');
  return "'$v'";
}

sub check {
  my ($svc, $name, $call, $want) = @_;
  my $got = eval { $call->() };
  my ($ok, $detail);
  if ($@) {
    ($ok, $detail) = (0, "died: $@");
  } else {
    $ok = ref $want eq 'CODE' ? $want->($got) : (defined $got && show($got) eq show($want));
    $detail = show($got);
  }
  push @results, ["$svc $name", $ok ? 1 : 0, $detail];
}

sub result_of {
  my ($som) = @_;
  die "no reply\n" unless ref $som;
  die 'fault: ' . $som->faultstring . "\n" if $som->fault;
  return $som->result;
}

my %types = (vInt => ['int', -2147483648], vBoolean => ['boolean', 'true'], vUnsignedInt => ['unsignedInt', 4294967295],
             vShort => ['short', -32768], vUnsignedShort => ['unsignedShort', 65535], vByte => ['byte', -128],
             vUnsignedByte => ['unsignedByte', 255], vLong => ['long', '-9223372036854775808'],
             vInteger => ['integer', '123456789012'], vUnsignedLong => ['unsignedLong', '18446744073709551615'],
             vFloat => ['float', '-0.15625'], vDouble => ['double', '1.25e+300'], vDecimal => ['decimal', '-123.5'],
             vString => ['string', "Hello <&> w\x{f6}rld \"'"], vAnyURI => ['anyURI', 'http://example.org/a?b=1&c=2'],
             vQName => ['QName', 'xsd:int'], vHexBinary => ['hexBinary', "\x00\xff\x10"],
             vBase64Binary => ['base64Binary', "\x00\x01bin\xff"], vDateTime => ['dateTime', '2026-12-20T10:11:12Z'],
             vDate => ['date', '2026-12-20'], vTime => ['time', '10:11:12Z'], vDuration => ['duration', 'P1DT1H2M3S']);
my @order = qw(vInt vBoolean vUnsignedInt vShort vUnsignedShort vByte vUnsignedByte vLong vInteger vUnsignedLong
               vFloat vDouble vDecimal vString vAnyURI vQName vHexBinary vBase64Binary vDateTime vDate vTime vDuration);

# The same value, as the server answers it (numbers compared as numbers,
# the forms the engine writes for the others).
sub same_value {
  my ($field, $got) = @_;
  my ($type, $want) = @{$types{$field}};
  return 0 unless defined $got;
  return ($got eq 'true' || $got eq '1') if $type eq 'boolean';
  return $got == $want if $type =~ /^(float|double|decimal)$/;
  # Decoded when the reply names its type (RPC style), else its text.
  return $got eq $want || uc($got) eq '00FF10' if $type eq 'hexBinary';
  return $got eq $want || $got eq 'AAFiaW7/' if $type eq 'base64Binary';  # document replies carry no xsi:type
  return $got =~ /^2026-12-20T10:11:12(\.0+)?(Z|\+00:00)?$/ if $type eq 'dateTime';
  return $got =~ /^2026-12-20(Z|\+00:00)?$/ if $type eq 'date';
  return $got =~ /^10:11:12(\.0+)?(Z|\+00:00)?$/ if $type eq 'time';
  return $got eq 'P1DT1H2M3S' || $got eq 'P0Y0M1DT1H2M3S' if $type eq 'duration';
  return $got eq $want;
}

for my $svc (@ARGV) {
  my $ns = "http://tesk.example.org/gen/$svc";
  my $types = "$ns/types";
  my $doc = $svc =~ /Doc$/;
  my $c = SOAP::Lite->proxy("$base/tesk/$svc", timeout => 30)->on_action(sub { "$ns#$_[1]" })->on_fault(sub { $_[1] });
  # Document style: the wrapper's children are in the service's namespace
  # (its default namespace here), the fields of structs in the types one.
  my $field = sub { my ($name) = @_; $doc ? "t:$name" : $name };
  if ($doc) { $c->default_ns($ns) } else { $c->ns($ns, 'ns1') }
  my $call = sub { my ($op, @params) = @_; result_of($c->call($op => @params)) };
  # Typed in both styles (SOAP::Lite would guess base64 for a text with
  # non-ASCII characters); a QName's type is named with its prefix, or
  # SOAP::Lite writes xsd:string.
  my $typed = sub {
    my ($name, $type, $value) = @_;
    my $d = SOAP::Data->name($name => $value);
    return $d->type($type eq 'QName' ? 'xsd:QName' : $type);
  };
  # An array: SOAP-encoded in RPC style, an element of items in document style.
  my $array = sub {
    my ($name, $type, @items) = @_;
    if ($doc) {
      return SOAP::Data->name($name => \SOAP::Data->value(map { SOAP::Data->name('t:item' => $_) } @items))
                       ->attr({'xmlns:t' => $types});
    }
    return SOAP::Data->name($name => [map { UNIVERSAL::isa($_, 'SOAP::Data') ? $_ : SOAP::Data->type($type => $_) } @items]);
  };
  my $struct = sub {
    my ($name, $type, @fields) = @_;
    my $d = SOAP::Data->name($name => \SOAP::Data->value(@fields))->attr({'xmlns:t' => $types});
    return $doc ? $d : $d->type("t:$type");
  };
  my $inner = sub {
    my ($name, $x, $label) = @_;
    return $struct->($name, 'Inner', $typed->($field->('x'), 'int', $x), $typed->($field->('label'), 'string', $label));
  };
  # An array as SOAP::Lite reads it: a list (RPC), a hash of items (document
  # style), or '' for a document-style element without items (SOAP::Lite
  # reads an element without children as an empty text).
  my $items = sub {
    my ($v) = @_;
    return [] if !defined $v || (!ref $v && $doc && $v eq '');
    return ref $v eq 'HASH' ? (ref $v->{item} eq 'ARRAY' ? $v->{item} : [$v->{item}]) : $v;
  };

  # ---- every basic type, alone and all in one struct
  for my $f (@order) {
    my ($type, $value) = @{$types{$f}};
    (my $op = $f) =~ s/^v/echo/;
    my $data = $type eq 'base64Binary' ? SOAP::Data->name(v => $value)->type('base64') : $typed->('v', $type, $value);
    check($svc, $op, sub { $call->($op => $data) }, sub { same_value($f, $_[0]) });
  }
  check($svc, 'echoBasics',
        sub { $call->(echoBasics => $struct->('v', 'Basics', map {
                my ($type, $value) = @{$types{$_}};
                $type eq 'base64Binary' ? SOAP::Data->name($field->($_) => $value)->type('base64')
                                        : $typed->($field->($_), $type, $value) } @order)) },
        sub { my ($g) = @_; UNIVERSAL::isa($g, 'HASH') && !grep { !same_value($_, $g->{$_}) } @order });

  # ---- arrays, structs, nil
  check($svc, 'echoIntArray', sub { $items->($call->(echoIntArray => $array->('v', 'int', 1, -2, 2147483647))) },
        [1, -2, 2147483647]);
  check($svc, 'echoIntArray empty', sub { $items->($call->(echoIntArray => $array->('v', 'int'))) }, []);
  check($svc, 'echoStringArray', sub { $items->($call->(echoStringArray => $array->('v', 'string', 'a', 'b <&>'))) },
        ['a', 'b <&>']);
  check($svc, 'echoOuter',
        sub { $call->(echoOuter => $struct->('v', 'Outer', $typed->($field->('name'), 'string', 'outer'),
                $inner->($field->('inner'), 7, 'seven'),
                $array->($field->('items'), 't:Inner', map { $inner->($doc ? 't:item' : 'item', $_, "n$_") } (1, 2)),
                $array->($field->('tags'), 'string', 't1', 't2'), $typed->($field->('note'), 'string', 'a note'),
                $inner->($field->('extra'), 3, 'three'))) },
        sub { my ($g) = @_; UNIVERSAL::isa($g, 'HASH') && $g->{name} eq 'outer' && $g->{inner}{x} == 7
              && show([map { $_->{label} } @{$items->($g->{items})}]) eq show(['n1', 'n2'])
              && show($items->($g->{tags})) eq show(['t1', 't2']) && $g->{note} eq 'a note' && $g->{extra}{x} == 3 });
  check($svc, 'echoOuter nil fields',
        sub { $call->(echoOuter => $struct->('v', 'Outer', $typed->($field->('name'), 'string', 'outer'),
                $inner->($field->('inner'), 7, 'seven'), $array->($field->('items'), 't:Inner'),
                SOAP::Data->name($field->('tags') => undef), SOAP::Data->name($field->('note') => undef),
                SOAP::Data->name($field->('extra') => undef))) },
        sub { my ($g) = @_; UNIVERSAL::isa($g, 'HASH') && $g->{name} eq 'outer' && !defined $g->{note} && !defined $g->{extra} });
  check($svc, 'echoOptString nil', sub { $call->(echoOptString => SOAP::Data->name(v => undef)) }, sub { !defined $_[0] });
  check($svc, 'echoOptString', sub { $call->(echoOptString => $typed->('v', 'string', 'x')) }, 'x');
  check($svc, 'echoOptInner nil', sub { $call->(echoOptInner => SOAP::Data->name(v => undef)) }, sub { !defined $_[0] });
  check($svc, 'echoOptArray nil', sub { $call->(echoOptArray => SOAP::Data->name(v => undef)) }, sub { !defined $_[0] });
  check($svc, 'combine', sub { $call->(combine => $typed->('a', 'int', 3), $typed->('b', 'string', 'x'),
                                       $array->('c', 'double', 1.5, 2)) }, '3|x|1.5|2');
  check($svc, 'ping', sub { my $r = $c->call('ping'); die 'fault: ' . $r->faultstring . "\n" if $r->fault; 'pong' },
        'pong');

  # ---- the declared fault
  check($svc, 'check', sub { $call->(check => $typed->('v', 'int', 5)) }, 5);
  my $r = $c->call(check => $typed->('v', 'int', -2));
  check($svc, 'check fault', sub { ref $r && $r->fault ? $r->faultstring : '(no fault)' }, 'negative: -2');
  check($svc, 'check detail', sub { ref $r && $r->fault ? $r->faultdetail : undef },
        sub { my ($d) = @_; UNIVERSAL::isa($d, 'HASH') && defined $d->{Invalid} && $d->{Invalid}{reason} eq 'below zero'
              && $d->{Invalid}{code} == -2 });
}

my $failed = 0;
binmode STDOUT, ':encoding(UTF-8)';
for my $res (@results) {
  my ($name, $ok, $detail) = @$res;
  if ($ok) {
    print "ok   $name\n";
  } else {
    $failed++;
    print "FAIL $name: $detail\n";
  }
}
printf "SOAP::Lite: %d of %d cases passed\n", scalar(grep { $_->[1] } @results), scalar @results;
exit($failed || !@results ? 1 : 0);
