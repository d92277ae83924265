// Values and the lines they make, for checking what is written.
#pragma once

#include "reference.h" // refline, refvalue: the plain line and reading

#include <cstddef>
#include <string>
#include <vector>

using values = std::vector<int>;

// The line for v sorted: what merge must write for those arguments.
std::string sortedline(values v);

// n values drawn evenly from the whole range of int.
values randomvalues(std::size_t n, unsigned seed);

// n values of the widest text, ten digits and a sign, drawn evenly.
values fullwidth(std::size_t n, unsigned seed);

// Values whose line has exactly bytes bytes before its newline: a lead value
// of the odd length, then full-width ones.
values linelength(std::size_t bytes);

// The argument vector that gives merge these values: its name, then each in
// decimal.
std::vector<std::string> arguments(const values& v);
