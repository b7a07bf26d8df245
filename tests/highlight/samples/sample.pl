#!/usr/bin/perl
use strict;
use warnings;

my @items = qw(alpha beta gamma);
my %count = (a => 1, b => 2);

sub greet {
    my ($name) = @_;
    return "Hello, $name!\n";
}

foreach my $item (@items) {
    print greet($item) if $item =~ /^a/;
}
my $text = <<"END";
heredoc $items[0]
END
$text =~ s/heredoc/HEREDOC/g;
print scalar(keys %count), "\n";
