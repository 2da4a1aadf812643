# Reads a table with XBase.pm and prints one canonical JSON line per row, in
# file order with the deleted mark. XBase.pm hands back raw bytes, numbers as
# Perl numbers and datetimes as seconds since 1970; this turns them into the
# canonical form. Usage: read_xbase.pl TABLE.DBF ENCODING
use strict;
use warnings;
use XBase;
use Encode qw(decode);
use JSON::PP;
use POSIX qw(strftime);

my ($path, $encoding) = @ARGV;
my $table = XBase->new(name => $path) or die XBase->errstr;
my @names = $table->field_names;
my @types = $table->field_types;
my @decimals = $table->field_decimals;
my $json = JSON::PP->new->canonical->utf8;
print $json->encode({fields => [map { {name => $names[$_], type => $types[$_]} } 0..$#names]}), "\n";
for my $i (0 .. $table->last_record) {
    my ($deleted, @vals) = $table->get_record($i);
    my @out;
    for my $j (0 .. $#names) {
        my ($t, $v) = ($types[$j], $vals[$j]);
        if (!defined $v) { push @out, ($t eq 'M' ? '' : undef); next; }
        if ($t eq 'C' || $t eq 'M') {
            my $s = decode($encoding, $v);
            $s =~ s/ +$// if $t eq 'C';
            push @out, $s;
        } elsif ($t eq 'N') {
            push @out, sprintf('%.*f', $decimals[$j], $v);
        } elsif ($t eq 'D') {
            push @out, ($v =~ /^(\d{4})(\d\d)(\d\d)$/ ? "$1-$2-$3" : undef);
        } elsif ($t eq 'T') {
            # XBase.pm turns a blank datetime (day number 0) into a date
            # before the common era instead of an empty value.
            if ($v < -2440000 * 86400) { push @out, undef; next; }
            push @out, strftime('%Y-%m-%dT%H:%M:%S', gmtime(int($v + 0.0005)));
        } elsif ($t eq 'L') {
            push @out, ($v ? JSON::PP::true : JSON::PP::false);
        } else {
            push @out, "$v";
        }
    }
    print $json->encode({deleted => ($deleted ? JSON::PP::true : JSON::PP::false), values => \@out}), "\n";
}
$table->close;
